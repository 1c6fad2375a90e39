/*
 * Reads BMP pictures held in memory. bmp_read_layout turns the file header, an info header of
 * core, Windows or OS/2 2.x size, the bit-field masks and the palette into a BmpLayout, and checks
 * the size of the picture as it will be delivered. bmp_info only describes the picture from that
 * layout. bmp_load opens an ImageSink with the layout and has BmpRows decode plain rows or
 * RLE8/RLE4 runs into the sink one row at a time. Files of 16, 24 and 32 bits are delivered at 24
 * bits; files of 8 bits or fewer keep their own depth and palette.
 */
#include "vidkit/input/stills/bmp_reader.h"

#include <algorithm>
#include <cstring>

#include "vidkit/input/stills/bmp_format.h"
#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/still_info.h"

namespace vidkit::stills {

namespace {

int32_t delivered_bits(int32_t file_bits) { return file_bits <= 8 ? file_bits : 24; }

bool valid_compression(const BmpLayout& layout, bool windows) {
  switch (layout.compression) {
    case bmp::kRgb: return true;
    case bmp::kRle8: return layout.file_bits == 8;
    case bmp::kRle4: return layout.file_bits == 4;
    case bmp::kBitFields:
    // Bit fields are accepted only from Windows headers and only at 16 or 32 bits; core and OS/2
    // 2.x headers with compression 3 or 6 are refused.
    case bmp::kAlphaBitFields: return windows && (layout.file_bits == 16 || layout.file_bits == 32);
    default: return false;
  }
}

}  // namespace

int32_t bmp_read_layout(const FileGlimpse& file, BmpLayout* layout) {
  *layout = BmpLayout{};
  const ByteView head = file.head;
  // Only a missing BM signature answers not-this-format; a signature with too few bytes after it
  // is a read error, so two bytes claim the format.
  if (head.size() < 2 || head[0] != bmp::kSignature[0] || head[1] != bmp::kSignature[1]) return KIT_NOT_THIS_FORMAT;
  if (head.size() < bmp::kFileHeaderSize + 4) return KIT_READ_ERROR;
  const uint8_t* h = head.data() + bmp::kFileHeaderSize;
  const uint32_t header_size = le32(h);
  const bool windows = std::find(std::begin(bmp::kWindowsHeaderSizes), std::end(bmp::kWindowsHeaderSizes),
                                 header_size) != std::end(bmp::kWindowsHeaderSizes);
  const bool core = header_size == bmp::kCoreHeaderSize;
  // Sizes 12, 40, 52, 56, 108 and 124 are named kinds; any other size from 16 to 64 is read as
  // OS/2 2.x, and every other size is unsupported.
  if (!core && !windows && (header_size < bmp::kOs2MinHeaderSize || header_size > bmp::kOs2MaxHeaderSize))
    return KIT_UNSUPPORTED;
  if (head.size() < bmp::kFileHeaderSize + header_size) return KIT_READ_ERROR;

  if (core) {
    layout->width = le16(h + bmp::kCoreWidthAt);
    layout->height = le16(h + bmp::kCoreHeightAt);
    layout->file_bits = le16(h + bmp::kCoreBitsAt);
  } else {
    layout->width = int32_t(le32(h + bmp::kWidthAt));
    // A negative height marks rows stored top to bottom: -100 gives height 100 with top_down set.
    const int64_t height = int32_t(le32(h + bmp::kHeightAt));
    layout->top_down = height < 0;
    layout->height = height < 0 ? -height : height;
    layout->file_bits = le16(h + bmp::kBitsAt);
    // A 16-byte OS/2 header ends before the compression field, which then keeps the value
    // BmpLayout{} gave it.
    if (header_size >= bmp::kCompressionAt + 4) layout->compression = le32(h + bmp::kCompressionAt);
  }
  const int32_t bits = layout->file_bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return KIT_UNSUPPORTED;
  if (!valid_compression(*layout, windows)) return KIT_UNSUPPORTED;

  size_t palette_at = bmp::kFileHeaderSize + header_size;
  if (bits == 16 || bits == 32) {
    const uint32_t* defaults = bits == 16 ? bmp::kMasks555 : bmp::kMasks888;
    std::copy(defaults, defaults + 3, layout->masks);
    const bool fields = layout->compression == bmp::kBitFields || layout->compression == bmp::kAlphaBitFields;
    if (fields) {
      if (header_size == bmp::kInfoHeaderSize) {
        // Version 3 headers keep the masks after the header (and an alpha mask after them).
        const size_t mask_bytes = layout->compression == bmp::kAlphaBitFields ? 16 : 12;
        if (head.size() < palette_at + mask_bytes) return KIT_READ_ERROR;
        for (size_t i = 0; i < 3; ++i) layout->masks[i] = le32(head.data() + palette_at + 4 * i);
        palette_at += mask_bytes;
      } else {
        // Larger headers hold the masks inside themselves at offset 40, so the palette start stays
        // where it is.
        for (size_t i = 0; i < 3; ++i) layout->masks[i] = le32(h + bmp::kRedMaskAt + 4 * i);
      }
    }
  }

  uint64_t palette_entries = 0;
  if (bits <= 8) {
    uint32_t used = 0;
    if (!core && header_size >= bmp::kColorsUsedAt + 4) used = le32(h + bmp::kColorsUsedAt);
    // A colors-used count of zero means the full 2^bits palette, 256 entries at 8 bits. At most
    // 2^bits entries are copied, but the declared count, turned into bytes below, still places the
    // pixels in the fallback: 300 four-byte entries give 1200 bytes.
    palette_entries = used ? used : 1u << bits;
    const size_t entry_size = core ? 3 : 4;
    const int32_t wanted = int32_t(std::min<uint64_t>(palette_entries, uint64_t{1} << bits));
    for (int32_t i = 0; i < wanted; ++i) {
      const size_t at = palette_at + size_t(i) * entry_size;
      // Entries past the bytes in view are not read; palette_cut records this so that bmp_load can
      // report a read error after decoding.
      if (at + 3 > head.size()) {
        layout->palette_cut = true;
        break;
      }
      std::memcpy(layout->palette[i], head.data() + at, 3);
    }
    layout->colors = wanted;
    palette_entries *= entry_size;
  }

  // Writers that leave the pixel offset 0 (or point it into the headers) put the pixels after
  // the palette.
  const uint64_t offset = le32(head.data() + bmp::kPixelOffsetAt);
  layout->pixel_offset = offset >= bmp::kFileHeaderSize + header_size ? offset : palette_at + palette_entries;
  if (layout->width < 1 || layout->height < 1) return KIT_UNSUPPORTED;
  // The size is checked at the delivered depth, so a 32-bit file is measured as 24-bit.
  return check_picture_size(layout->width, layout->height, delivered_bits(bits));
}

int32_t bmp_info(const FileGlimpse& file, KitImageInfo* info) {
  BmpLayout layout;
  int32_t result = bmp_read_layout(file, &layout);
  // A picture too large to load is still described, so its size can be reported.
  if (result != KIT_OK && result != KIT_TOO_LARGE) return result;
  return describe_picture(info, layout.width, layout.height, delivered_bits(layout.file_bits), &layout.palette,
                          layout.colors);
}

namespace {

class BmpRows {
 public:
  BmpRows(const BmpLayout& layout, ImageSink& sink)
      : layout_(layout), sink_(sink), width_(int32_t(layout.width)), height_(int32_t(layout.height)) {}

  int32_t decode(ByteView pixels) {
    if (layout_.compression == bmp::kRle8 || layout_.compression == bmp::kRle4) return decode_rle(pixels);
    return decode_plain(pixels);
  }

 private:
  // Bottom-up files store the last picture row first: with height 3, stored row 0 is y 2.
  int32_t y_of(int32_t stored_row) const { return layout_.top_down ? stored_row : height_ - 1 - stored_row; }

  void convert(const uint8_t* source, uint8_t* row) {
    switch (layout_.file_bits) {
      case 1: unpack_1bit(source, row, width_); break;
      case 4: unpack_4bit(source, row, width_); break;
      case 8: std::memcpy(row, source, size_t(width_)); break;
      case 24: std::memcpy(row, source, size_t(width_) * 3); break;
      default:
        // Masks equal to the 5-5-5 or 8-8-8 defaults take the fixed converters; any other masks go
        // through the general converter whose fields decode_plain sets up.
        if (plain_fields_ && layout_.file_bits == 16)
          bgr_from_555(source, row, nullptr, width_);
        else if (plain_fields_)
          bgr_from_bgrx(source, row, nullptr, width_);
        else
          bgr_from_fields(source, fields_, row, nullptr, width_);
    }
  }

  int32_t decode_plain(ByteView pixels) {
    const uint32_t* defaults = layout_.file_bits == 16 ? bmp::kMasks555 : bmp::kMasks888;
    plain_fields_ = std::equal(defaults, defaults + 3, layout_.masks);
    fields_.red = ChannelField(layout_.masks[0]);
    fields_.green = ChannelField(layout_.masks[1]);
    fields_.blue = ChannelField(layout_.masks[2]);
    fields_.bytes_per_pixel = layout_.file_bits / 8;
    // Rows are padded to 4 bytes: width 3 at 24 bits is 9 bytes of pixels in a 12-byte stride.
    const uint64_t stride = bmp::row_bytes(width_, layout_.file_bits);
    for (int32_t r = 0; r < height_; ++r) {
      const uint64_t at = uint64_t(r) * stride;
      if (at >= pixels.size()) return KIT_READ_ERROR;
      const uint8_t* source = pixels.data() + at;
      // A last row that is cut short delivers only its whole pixels: 5 remaining bytes at 24 bits
      // give 1 pixel. A row that would start past the data ends decoding without being delivered.
      if (pixels.size() - at < stride) {
        // The file ends inside this row: what is there, then black.
        ByteBuffer partial;
        if (!partial.allocate(size_t(stride))) return KIT_NO_MEMORY;
        std::memcpy(partial.data(), source, size_t(pixels.size() - at));
        convert(partial.data(), sink_.row());
        sink_.put_row(y_of(r), 0, int32_t((pixels.size() - at) * 8 / uint64_t(layout_.file_bits)));
        return KIT_READ_ERROR;
      }
      convert(source, sink_.row());
      sink_.put_row(y_of(r));
    }
    return KIT_OK;
  }

  // RLE8 and RLE4: counted runs and escapes. Runs stop at the end of their row; a delta that
  // leaves the picture ends it.
  int32_t decode_rle(ByteView pixels) {
    const bool four = layout_.compression == bmp::kRle4;
    ByteReader in(pixels);
    uint8_t* row = sink_.row();
    // One row buffer is reused and cleared before each row, so pixels that no run reaches stay 0.
    std::memset(row, 0, size_t(width_));
    int32_t r = 0, x = 0;
    auto next_rows = [&](int32_t count) {
      sink_.put_row(y_of(r));
      std::memset(row, 0, size_t(width_));
      r += count;
    };
    while (r < height_) {
      if (in.remaining() < 2) {
        sink_.put_row(y_of(r), 0, x);
        return KIT_READ_ERROR;
      }
      const uint8_t count = in.byte(), value = in.byte();
      if (count) {
        // Runs are clipped at the row's end and do not wrap into the next row.
        const int32_t n = std::min<int32_t>(count, width_ - x);
        if (!four) {
          std::memset(row + x, value, size_t(n));
        } else {
          // RLE4 runs alternate the high and low nibble of value, starting with the high one.
          for (int32_t k = 0; k < n; ++k) row[x + k] = (k & 1) ? value & 15 : value >> 4;
        }
        x += n;
        continue;
      }
      if (value == bmp::kEndOfLine) {
        next_rows(1);
        x = 0;
      } else if (value == bmp::kEndOfBitmap) {
        // An end of bitmap delivers the current row; the rows after it are not written here.
        sink_.put_row(y_of(r));
        return KIT_OK;
      } else if (value == bmp::kDelta) {
        const uint8_t dx = in.byte(), dy = in.byte();
        if (in.short_read()) {
          sink_.put_row(y_of(r), 0, x);
          return KIT_READ_ERROR;
        }
        // A vertical delta delivers the current row once, skips dy rows and keeps the column; dx
        // moves right, clamped to the width.
        if (dy) next_rows(dy);
        x = std::min(x + dx, width_);
      } else {
        // `value` literal pixels, their bytes padded to an even count.
        const size_t bytes = four ? (value + 1u) / 2 : value;
        uint8_t byte = 0;
        for (int32_t k = 0; k < value; ++k) {
          uint8_t v;
          if (four) {
            if (!(k & 1)) byte = in.byte();
            v = (k & 1) ? byte & 15 : byte >> 4;
          } else {
            v = in.byte();
          }
          // Pixels past the width are still read but dropped, which keeps the reader in step with
          // the data.
          if (x < width_) row[x++] = v;
        }
        // Short reads are checked once, after the whole literal, and the pixels placed so far are
        // delivered.
        if (in.short_read()) {
          sink_.put_row(y_of(r), 0, x);
          return KIT_READ_ERROR;
        }
        if (bytes & 1) in.skip(1);
      }
    }
    // Reached when an end of line or a delta moves past the last row.
    return KIT_OK;
  }

  // Both are held by reference, so the layout and the sink must outlive this object.
  const BmpLayout& layout_;
  ImageSink& sink_;
  int32_t width_, height_;
  PixelFields fields_;
  bool plain_fields_ = false;
};

}  // namespace

int32_t bmp_load(ByteView file, KitImage* image) {
  BmpLayout layout;
  int32_t result = bmp_read_layout(glimpse_of(file), &layout);
  if (result != KIT_OK) return result;
  ImageSink sink;
  result = sink.open(image, nullptr, int32_t(layout.width), int32_t(layout.height), delivered_bits(layout.file_bits),
                     &layout.palette, layout.colors);
  if (result != KIT_OK) return result;
  // A pixel offset at or past the file's end gives an empty view, which both decoders report as a
  // read error.
  const ByteView pixels = layout.pixel_offset < file.size() ? file.subspan(size_t(layout.pixel_offset)) : ByteView();
  BmpRows rows(layout, sink);
  result = rows.decode(pixels);
  // The sink is finished even after a decoding error, so a partly decoded picture is still
  // completed.
  sink.finish();
  // A cut palette turns an otherwise complete decode into a read error.
  if (result == KIT_OK && layout.palette_cut) result = KIT_READ_ERROR;
  return result;
}

}  // namespace vidkit::stills
