// PNG through libpng. libpng reports errors by longjmp to the setjmp of the call that failed:
// each setjmp sits in a function that owns nothing (decode_header, decode_rows, encode), and
// the structures and buffers belong to the caller around it, so a jump skips no destructor.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vidkit/input/stills/codecs/native/native_codecs.h"
#include "vidkit/input/stills/codecs/picture_rows.h"
#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills::native {

namespace {

// PNG signature length: open_header reads these bytes itself, and decode_header then tells libpng
// through png_set_sig_bytes that they are already consumed.
constexpr size_t kSignatureBytes = 8;

// Given to libpng as the io pointer. short_read lets open_header tell a truncated stream
// (KIT_READ_ERROR) from a malformed one (KIT_UNSUPPORTED).
struct ReadState {
  ByteInput* input;
  bool short_read;
};

// libpng's read callback. A read returning fewer than count bytes marks the state and raises a
// libpng error, which longjmps to whichever setjmp is active.
void read_bytes(png_structp png, png_bytep data, size_t count) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (state->input->read(data, count) != count) {
    state->short_read = true;
    png_error(png, "truncated");
  }
}

// Warnings are discarded.
void quiet_warning(png_structp, png_const_charp) {}
// libpng's own handler prints before it jumps.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Owns libpng's read structures.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadState state{};
  PngReader() {
    // Uses the quiet handlers. If either creation fails the pointer stays null, and open_header
    // reports KIT_NO_MEMORY.
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
  // A copy would destroy the same libpng structures twice.
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// passes comes from png_set_interlace_handling: 1 for sequential files, 7 for Adam7. row_bytes is
// the row size after the transforms.
struct Header {
  PictureShape shape;
  int passes;
  size_t row_bytes;
};

// Reads the header, sets the transforms to 8-bit samples (indices unpacked, alpha dropped, blue
// first) and describes the rows libpng will then deliver. False after a libpng error.
bool decode_header(PngReader& reader, Header* header) {
  png_structp png = reader.png;
  png_infop info = reader.info;
  // A libpng error raised by any call below comes back here as false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, int(kSignatureBytes));
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  PictureShape& shape = header->shape;
  shape.width = int32_t(width);
  shape.height = int32_t(height);
  shape.bits = 8;
  // These transforms make every delivered row one byte per sample: 16-bit samples are reduced,
  // sub-byte depths are unpacked one per byte, and alpha is removed. open_header checks the result
  // against row_bytes.
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    shape.model = SampleModel::index;
    shape.samples = 1;
    // More than 256 palette entries are capped at 256.
    shape.colors = count > 256 ? 256 : count;
    for (int i = 0; i < shape.colors; ++i) {
      shape.palette[i][0] = entries[i].blue;
      shape.palette[i][1] = entries[i].green;
      shape.palette[i][2] = entries[i].red;
    }
  } else if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    // The grey palette is built from the source depth clamped to 8, so a 4-bit file gives 4 and a
    // 16-bit file gives 8. bits is then reset to 8 because the unpacked rows carry one byte per
    // pixel.
    shape.bits = depth > 8 ? 8 : depth;
    set_grey_palette(shape, false);  // indices are the grey values libpng unpacks
    shape.bits = 8;
    shape.samples = 1;
  } else {
    // Colour rows are swapped to blue-green-red to match SampleModel::bgr, just as the palette
    // above is stored blue first.
    png_set_bgr(png);
    shape.model = SampleModel::bgr;
    shape.samples = 3;
  }
  // This is called before png_read_update_info, so the row size read afterwards reflects every
  // transform.
  header->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->row_bytes = png_get_rowbytes(png, info);
  return true;
}

struct RowJob {
  PngReader* reader;
  PictureWriter* writer;
  const Header* header;
  uint8_t* scratch;    // one row, or the whole picture for interlaced files
  int32_t rows_done;   // sequential files: rows delivered
};

// False after a libpng error; job->rows_done says how far a sequential file got.
bool decode_rows(RowJob* job) {
  png_structp png = job->reader->png;
  if (setjmp(png_jmpbuf(png))) return false;
  const int32_t height = job->header->shape.height;
  // Sequential file: each row is decoded straight into the writer's storage when direct_row offers
  // it, otherwise into scratch, and is then handed to put_row.
  if (job->header->passes == 1) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* direct = job->writer->direct_row(y);
      uint8_t* row = direct ? direct : job->scratch;
      png_read_row(png, row, nullptr);
      job->writer->put_row(y, row);
      // This is set only after put_row, so a longjmp partway through a row leaves rows_done at the
      // last complete row.
      job->rows_done = y + 1;
    }
  } else {
    for (int pass = 0; pass < job->header->passes; ++pass) {
      // Interlaced file: every pass reads every row into its slot of the whole-picture scratch,
      // and libpng adds that pass's pixels. png_load copies the rows out afterwards.
      for (int32_t y = 0; y < height; ++y) png_read_row(png, job->scratch + size_t(y) * job->header->row_bytes, nullptr);
    }
  }
  return true;
}

int32_t open_header(ByteInput& input, PngReader& reader, Header* header) {
  png_byte signature[kSignatureBytes];
  // A short or wrong signature means some other format. It is reported before the libpng
  // structures are checked.
  if (input.read(signature, kSignatureBytes) != kSignatureBytes || png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    return KIT_NOT_THIS_FORMAT;
  }
  // Checked after the signature, so non-PNG input still gets KIT_NOT_THIS_FORMAT when allocation
  // failed.
  if (!reader.png || !reader.info) return KIT_NO_MEMORY;
  reader.state.input = &input;
  png_set_read_fn(reader.png, &reader.state, read_bytes);
  if (!decode_header(reader, header)) {
    return reader.state.short_read ? KIT_READ_ERROR : KIT_UNSUPPORTED;
  }
  if (int32_t checked = check_shape(header->shape); checked != KIT_OK) return checked;
  // Only layouts whose transformed row holds exactly one byte per sample per pixel are accepted.
  // For example, a 100-pixel BGR picture must give 300 row bytes. The scratch buffers and the
  // writer's rows are sized on this.
  if (header->row_bytes != size_t(header->shape.width) * size_t(header->shape.samples)) return KIT_UNSUPPORTED;
  return KIT_OK;
}

struct WriteTarget {
  std::FILE* file;
};

struct EncodeJob {
  png_structp png;
  png_infop info;
  const KitImage* image;
  const SaveOptions* options;
  uint8_t* row;
};

bool encode(EncodeJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  if (setjmp(png_jmpbuf(png))) return false;
  const KitImage& image = *job->image;
  // Pictures of 8 bits or fewer are written as palette PNGs; deeper ones are written as 8-bit RGB.
  const bool indexed = image.bits <= 8;
  // option 1 selects Adam7 interlacing; any other value writes sequential rows.
  png_set_IHDR(png, info, uint32_t(image.width), uint32_t(image.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               job->options->option == 1 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color entries[256];
  if (indexed) {
    // The picture's blue-first palette entries are reordered into libpng's red, green, blue.
    const int32_t count = palette_entries_needed(image);
    for (int32_t i = 0; i < count; ++i) {
      entries[i].red = image.palette[i][2];
      entries[i].green = image.palette[i][1];
      entries[i].blue = image.palette[i][0];
    }
    png_set_PLTE(png, info, entries, count);
  }
  png_write_info(png, info);
  // For colour pictures libpng is told the rows arrive blue first, so it swaps them back to RGB as
  // it writes.
  if (!indexed) png_set_bgr(png);
  // Returns 7 for Adam7. libpng then expects the whole picture once per pass and picks each pass's
  // pixels itself, which is why the outer loop repeats every row.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < image.height; ++y) {
      if (indexed) {
        read_index_row(image, y, job->row);
        png_write_row(png, job->row);
      } else {
        // Colour rows go to libpng straight from the picture, without a copy.
        png_write_row(png, const_cast<uint8_t*>(image_top_row(image, y)));
      }
    }
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

int32_t png_info(ByteInput& input, KitImageInfo* info) {
  PngReader reader;
  Header header{};
  if (int32_t opened = open_header(input, reader, &header); opened != KIT_OK) return opened;
  fill_info(header.shape, info);
  return KIT_OK;
}

int32_t png_load(ByteInput& input, KitImage* image) {
  PngReader reader;
  Header header{};
  if (int32_t opened = open_header(input, reader, &header); opened != KIT_OK) return opened;
  PictureWriter writer;
  // The writer prepares the target picture from the shape. PNG has no alpha target.
  if (int32_t begun = writer.begin(header.shape, image, nullptr); begun != KIT_OK) return begun;
  const bool interlaced = header.passes > 1;
  std::vector<uint8_t> scratch;
  // An interlaced file needs the whole picture in memory because each pass revisits every row; a
  // sequential file needs one row.
  scratch.resize(interlaced ? header.row_bytes * size_t(header.shape.height) : header.row_bytes);
  RowJob job{&reader, &writer, &header, scratch.data(), 0};
  const bool complete = decode_rows(&job);
  if (interlaced) {
    // What the passes filled; the rest of a truncated file stays zero.
    for (int32_t y = 0; y < header.shape.height; ++y) writer.put_row(y, scratch.data() + size_t(y) * header.row_bytes);
  } else if (!complete) {
    // Rows from the first undelivered one are cleared, so a truncated file keeps its decoded top
    // part.
    writer.clear_rows_from(job.rows_done);
  }
  // A partial picture is still left in image, but the call reports KIT_READ_ERROR.
  return complete ? KIT_OK : KIT_READ_ERROR;
}

int32_t png_save(const char* file_name, const KitImage& image, const SaveOptions& options) {
  std::FILE* file = std::fopen(file_name, "wb");
  if (!file) return KIT_NO_FILE;
  // The file is opened first, so a bad path gives KIT_NO_FILE. A failed libpng allocation leaves
  // written false and ends as KIT_WRITE_ERROR after the file is closed.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (png && info) {
    // One index row, one byte per pixel, used only for palette pictures.
    std::vector<uint8_t> row(static_cast<size_t>(image.width));
    png_init_io(png, file);
    EncodeJob job{png, info, &image, &options, row.data()};
    written = encode(&job);
  }
  // Runs on every path, including after encode returns false from a longjmp.
  png_destroy_write_struct(&png, &info);
  // A failed close also counts as a write failure.
  const bool closed = std::fclose(file) == 0;
  return written && closed ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills::native
