// TIFF through libtiff: the first directory. Grey, palette, RGB and CMYK pictures of unsigned
// samples, in strips or tiles, with the samples interleaved, or in separate planes at 8 and 16
// bits; JPEG-compressed YCbCr is converted to RGB by the library.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "vidkit/input/stills/codecs/native/native_codecs.h"
#include "vidkit/input/stills/codecs/picture_rows.h"
#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills::native {

namespace {

// The library's own buffers (strips, tiles, tag arrays) stay below this.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(1) << 30;

// libtiff I/O callbacks over the ByteInput passed as the handle. The file is opened for reading
// only, so write reports zero bytes, close and unmap do nothing, and map reports failure so every
// read goes through read_proc.
tmsize_t read_proc(thandle_t handle, void* data, tmsize_t count) {
  return tmsize_t(static_cast<ByteInput*>(handle)->read(data, size_t(count)));
}
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }
// Turns SEEK_CUR and SEEK_END into an absolute position with unsigned arithmetic. For example, a
// SEEK_END offset of -8 arrives as 2^64-8 and wraps to 92 on a 100-byte input. toff_t(-1) reports
// a failed seek.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<ByteInput*>(handle);
  uint64_t target = offset;
  if (whence == SEEK_CUR) target = input->position() + offset;
  if (whence == SEEK_END) target = input->size() + offset;
  if (!input->seek(target)) return toff_t(-1);
  return target;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<ByteInput*>(handle)->size(); }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// Swallows every libtiff error and warning message.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Open options used by both reading and saving: the allocation cap and the quiet handlers. If
// allocation fails, options stays null; open_tiff then reports KIT_NO_MEMORY, while tiff_save
// passes the null on.
struct TiffOptions {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TiffOptions() {
    if (!options) return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  }
  ~TiffOptions() { TIFFOpenOptionsFree(options); }
  // A copy would free the same options twice.
  TiffOptions(const TiffOptions&) = delete;
  TiffOptions& operator=(const TiffOptions&) = delete;
};

// Members are destroyed in reverse order, so the TIFF is closed before its open options are freed.
struct TiffFile {
  TiffOptions options;
  TIFF* tiff = nullptr;
  ~TiffFile() {
    if (tiff) TIFFClose(tiff);
  }
};

// These values remain wherever a tag is absent and the library supplies no default.
struct Tags {
  uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  uint16_t compression = COMPRESSION_NONE, extra = 0, inkset = INKSET_CMYK;
  bool tiled = false;
};

// Checks the byte-order mark and the version number, 42 for classic TIFF or 43 for BigTIFF, in the
// matching byte order. It then rewinds so libtiff reads from the start.
bool is_tiff(ByteInput& input) {
  uint8_t head[4] = {};
  if (input.read(head, 4) != 4) return false;
  input.seek(0);
  const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return little || big;
}

void read_tags(TIFF* tiff, Tags* tags) {
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &tags->bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &tags->samples);
  // A missing photometric tag is guessed from the sample count: 3 or more samples mean RGB, fewer
  // mean grey.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &tags->photometric)) {
    tags->photometric = tags->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &tags->planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &tags->format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &tags->compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &tags->inkset);
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  // Only the count of extra samples is kept, not their kinds, so describe treats any extra sample
  // as alpha.
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds)) tags->extra = count;
  tags->tiled = TIFFIsTiled(tiff);
}

int32_t describe(TIFF* tiff, Tags* tags, PictureShape* shape) {
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  // The size is refused before it is cast into the signed shape fields.
  if (width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide)) return KIT_TOO_LARGE;
  shape->width = int32_t(width);
  shape->height = int32_t(height);
  shape->bits = tags->bits;
  shape->samples = tags->samples;
  shape->big_endian = false;  // the library hands samples over in the machine's order
  if (tags->format != SAMPLEFORMAT_UINT && tags->format != SAMPLEFORMAT_VOID) return KIT_UNSUPPORTED;
  // Samples of up to 8 bits, or exactly 16, pass; 12 or 32 bits are refused.
  if (tags->bits > 8 && tags->bits != 16) return KIT_UNSUPPORTED;
  switch (tags->photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      set_grey_palette(*shape, tags->photometric == PHOTOMETRIC_MINISWHITE);
      // Grey with an extra sample marks sample 1 as alpha.
      if (tags->samples >= 2 && tags->extra >= 1) shape->alpha_sample = 1;
      break;
    case PHOTOMETRIC_PALETTE: {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (tags->bits > 8 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) return KIT_UNSUPPORTED;
      shape->model = SampleModel::index;
      // The colour map has 2^bits entries, for example 256 at 8 bits. Only the high byte of each
      // 16-bit map value is kept.
      shape->colors = 1 << tags->bits;
      for (int i = 0; i < shape->colors; ++i) {
        shape->palette[i][0] = uint8_t(blue[i] >> 8);
        shape->palette[i][1] = uint8_t(green[i] >> 8);
        shape->palette[i][2] = uint8_t(red[i] >> 8);
      }
      break;
    }
    case PHOTOMETRIC_RGB:
      shape->model = SampleModel::rgb;
      // RGB with an extra sample marks sample 3 as alpha.
      if (tags->samples >= 4 && tags->extra >= 1) shape->alpha_sample = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (tags->inkset != INKSET_CMYK) return KIT_UNSUPPORTED;
      shape->model = SampleModel::cmyk;
      break;
    case PHOTOMETRIC_YCBCR:
      if (tags->compression != COMPRESSION_JPEG || tags->samples != 3) return KIT_UNSUPPORTED;
      // With this pseudo-tag set before any rows are read, libtiff's JPEG codec hands the rows
      // over as RGB.
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      shape->model = SampleModel::rgb;
      break;
    default:
      return KIT_UNSUPPORTED;
  }
  // check_shape gives the final verdict on the assembled shape.
  return check_shape(*shape);
}

int32_t open_tiff(ByteInput& input, TiffFile* file, Tags* tags, PictureShape* shape) {
  if (!is_tiff(input)) return KIT_NOT_THIS_FORMAT;
  if (!file->options.options) return KIT_NO_MEMORY;
  // Mode "rm" opens read-only with memory mapping turned off.
  file->tiff = TIFFClientOpenExt("input", "rm", &input, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                 map_proc, unmap_proc, file->options.options);
  // A file that passed the magic check but that libtiff cannot open is a read error.
  if (!file->tiff) return KIT_READ_ERROR;
  read_tags(file->tiff, tags);
  return describe(file->tiff, tags, shape);
}

// Every row of the picture as interleaved samples, for tiles and separate planes. Rows stay
// zero where the file ends early. Returns whether every piece was read.
bool read_whole(TIFF* tiff, const Tags& tags, const PictureShape& shape, size_t row_bytes, std::vector<uint8_t>* rows) {
  const size_t height = size_t(shape.height);
  // Zero-filled first, so pieces that fail to read leave zero bytes behind.
  rows->assign(row_bytes * height, 0);
  if (tags.tiled) {
    uint32_t tile_width = 0, tile_height = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
    const tmsize_t tile_size = TIFFTileSize(tiff);
    if (tile_width == 0 || tile_height == 0 || tile_size <= 0) return false;
    // Bytes per tile row, rounded up to whole bytes. For example, 16 pixels × 3 samples × 8 bits
    // gives 48.
    const size_t tile_row_bytes = (size_t(tile_width) * shape.samples * shape.bits + 7) / 8;
    // Makes sure the copies below stay inside the tile buffer.
    if (size_t(tile_size) < tile_row_bytes * tile_height) return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
    bool complete = true;
    for (uint32_t ty = 0; ty < uint32_t(shape.height); ty += tile_height) {
      for (uint32_t tx = 0; tx < uint32_t(shape.width); tx += tile_width) {
        // A tile that fails to read is skipped, leaving its area zero, and the result is marked
        // incomplete.
        if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0) {
          complete = false;
          continue;
        }
        // Tile widths are multiples of 16 pixels, so tiles start on whole bytes.
        const size_t offset = size_t(tx) * shape.samples * shape.bits / 8;
        // The last tile across may run past the right edge, so the copy is trimmed to what remains
        // of the picture row. For example, a 300-byte row at offset 288 copies 12 of the tile's 48
        // bytes.
        const size_t bytes = std::min(tile_row_bytes, row_bytes - offset);
        // Also stops at the picture's bottom edge, where the last row of tiles is cut off.
        for (uint32_t y = 0; y < tile_height && ty + y < uint32_t(shape.height); ++y) {
          std::memcpy(rows->data() + (ty + y) * row_bytes + offset, tile.data() + y * tile_row_bytes, bytes);
        }
      }
    }
    return complete;
  }
  // Separate planes (8 and 16 bits): one plane's scanline at a time, spread over the samples.
  const size_t sample_bytes = size_t(shape.bits) / 8;
  // Sized from libtiff's scanline size with a floor of 1, then checked to hold one plane's row of
  // samples.
  std::vector<uint8_t> line(static_cast<size_t>(std::max<tmsize_t>(TIFFScanlineSize(tiff), 1)));
  if (line.size() < size_t(shape.width) * sample_bytes) return false;
  bool complete = true;
  for (uint16_t s = 0; s < tags.samples; ++s) {
    for (uint32_t y = 0; y < uint32_t(shape.height); ++y) {
      // A failed scanline ends this plane only; the later planes are still read.
      if (TIFFReadScanline(tiff, line.data(), y, s) < 0) {
        complete = false;
        break;
      }
      // Plane s lands at byte s × sample_bytes inside each pixel, and pixels are samples ×
      // sample_bytes apart. For example, with 3 planes at 16 bits, plane 2 fills bytes 4–5 of each
      // 6-byte pixel.
      uint8_t* out = rows->data() + y * row_bytes + s * sample_bytes;
      for (int32_t x = 0; x < shape.width; ++x) {
        std::memcpy(out + size_t(x) * tags.samples * sample_bytes, line.data() + size_t(x) * sample_bytes, sample_bytes);
      }
    }
  }
  return complete;
}

// Limited to 8 bits, the only depth tiff_load accepts with an alpha target.
bool is_grey_with_alpha(const Tags& tags) {
  return (tags.photometric == PHOTOMETRIC_MINISBLACK || tags.photometric == PHOTOMETRIC_MINISWHITE) &&
         tags.samples == 2 && tags.extra >= 1 && tags.bits == 8;
}

}  // namespace

int32_t tiff_info(ByteInput& input, KitImageInfo* info) {
  TiffFile file;
  Tags tags;
  PictureShape shape;
  const int32_t opened = open_tiff(input, &file, &tags, &shape);
  // Returns early only for other formats or when no TIFF handle was opened (no memory, or an open
  // failure). A refused shape still has its tags filled below.
  if (opened == KIT_NOT_THIS_FORMAT || !file.tiff) return opened;
  // The tags are reported even for pictures the loader refuses.
  info->tiff_bits_per_sample = tags.bits;
  info->tiff_samples_per_pixel = tags.samples;
  info->tiff_photometric = tags.photometric;
  info->tiff_extra_samples = tags.extra;
  // The error from describe is returned after the raw tags are recorded.
  if (opened != KIT_OK) return opened;
  fill_info(shape, info);
  if (is_grey_with_alpha(tags)) {
    // The alpha loader's picture: grey expanded to 24 bits beside the alpha image.
    info->bits = 24;
    info->colors_used = 0;
    std::memset(info->palette, 0, sizeof info->palette);
  }
  return KIT_OK;
}

int32_t tiff_load(ByteInput& input, KitImage* image, KitImage* alpha) {
  TiffFile file;
  Tags tags;
  PictureShape shape;
  if (int32_t opened = open_tiff(input, &file, &tags, &shape); opened != KIT_OK) return opened;
  // An alpha target is accepted only for 8-bit RGBA or 8-bit grey with alpha. Anything else is
  // refused before the writer allocates.
  if (alpha) {
    const bool rgba = tags.photometric == PHOTOMETRIC_RGB && tags.samples == 4;
    if (tags.bits != 8 || tags.extra < 1 || !(rgba || is_grey_with_alpha(tags))) return KIT_UNSUPPORTED;
  }
  // A single-sample file reads the same in either planar layout, so only multi-sample separate
  // files take the plane path.
  const bool separate = tags.planar == PLANARCONFIG_SEPARATE && tags.samples > 1;
  // Separate planes are read only as strips of whole-byte samples, so tiled or 1-bit separate
  // files are refused.
  if (separate && (tags.tiled || tags.bits % 8 != 0)) return KIT_UNSUPPORTED;
  PictureWriter writer;
  if (int32_t begun = writer.begin(shape, image, alpha); begun != KIT_OK) return begun;
  TIFF* tiff = file.tiff;
  // Tiles and planes do not map one-to-one onto picture rows, so the whole picture is assembled
  // first and then handed over row by row. A partial read still delivers every row.
  if (tags.tiled || separate) {
    std::vector<uint8_t> rows;
    const bool complete = read_whole(tiff, tags, shape, writer.row_bytes(), &rows);
    for (int32_t y = 0; y < shape.height; ++y) writer.put_row(y, rows.data() + size_t(y) * writer.row_bytes());
    return complete ? KIT_OK : KIT_READ_ERROR;
  }
  const tmsize_t scanline = TIFFScanlineSize(tiff);
  // A scanline shorter than the writer's row could not fill it, so the file is refused.
  if (scanline <= 0 || size_t(scanline) < writer.row_bytes()) return KIT_UNSUPPORTED;
  std::vector<uint8_t> scratch(static_cast<size_t>(scanline));
  for (int32_t y = 0; y < shape.height; ++y) {
    // Rows are decoded straight into the picture only when libtiff's scanline is exactly the
    // writer's row size. A longer scanline goes through scratch so it cannot run past the row.
    uint8_t* direct = size_t(scanline) == writer.row_bytes() ? writer.direct_row(y) : nullptr;
    uint8_t* row = direct ? direct : scratch.data();
    if (TIFFReadScanline(tiff, row, uint32_t(y), 0) < 0) {
      // Rows from the failed one on are cleared; the rows above keep their decoded data.
      writer.clear_rows_from(y);
      return KIT_READ_ERROR;
    }
    writer.put_row(y, row);
  }
  return KIT_OK;
}

int32_t tiff_save(const char* file_name, const KitImage& image, const SaveOptions& options) {
  TiffOptions tiff_options;
  // Reuses the quiet handlers and the allocation cap; a null options pointer is passed on as it
  // is.
  TIFF* tiff = TIFFOpenExt(file_name, "w", tiff_options.options);
  if (!tiff) return KIT_NO_FILE;
  // Pictures of 8 bits or fewer become 8-bit palette TIFFs; deeper ones become 8-bit RGB with
  // interleaved samples.
  const bool indexed = image.bits <= 8;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(indexed ? 1 : 3));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // option 1 selects LZW; any other value writes uncompressed.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.option == 1 ? COMPRESSION_LZW : COMPRESSION_NONE);
  // With 0 requested, libtiff picks the rows per strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  // The colour map is three 256-entry 16-bit arrays: red, green, then blue. Multiplying by 257
  // widens 8 bits exactly, so 255 becomes 65535. All 256 entries are written, whatever the picture
  // uses.
  std::vector<uint16_t> map(3 * 256, 0);
  if (indexed) {
    for (int i = 0; i < 256; ++i) {
      map[size_t(i)] = uint16_t(image.palette[i][2] * 257);
      map[size_t(256 + i)] = uint16_t(image.palette[i][1] * 257);
      map[size_t(512 + i)] = uint16_t(image.palette[i][0] * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  }
  // Sized for an RGB row; index rows use only the first width bytes.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  bool written = true;
  // Stops at the first scanline that fails to write.
  for (int32_t y = 0; written && y < image.height; ++y) {
    if (indexed) {
      read_index_row(image, y, row.data());
    } else {
      read_colour_row(image, y, row.data(), true);
    }
    written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
  }
  // The flush runs even after a failed row, and either failure gives KIT_WRITE_ERROR.
  written = TIFFFlush(tiff) == 1 && written;
  TIFFClose(tiff);
  return written ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills::native
