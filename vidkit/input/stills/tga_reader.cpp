/*
 * Parses a TGA header and colour map into a TgaLayout, then decodes the pixel rows into an
 * ImageSink. tga_read_layout needs only the file's first bytes, so tga_info runs it on a glimpse
 * and tga_load on the whole file. TgaRows reads each stored row raw or from run-length packets
 * whose state carries across rows. It converts the row to indices or blue, green, red with
 * optional alpha, mirrors it when stored right to left, and hands it to the sink. Decoding stops
 * at the first incomplete row.
 */
#include "vidkit/input/stills/tga_reader.h"

#include <algorithm>
#include <cstring>

#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/still_info.h"
#include "vidkit/input/stills/tga_format.h"

namespace vidkit::stills {

namespace {

// Stored bytes per value: 15 and 16 bits take 2, 24 takes 3, 32 takes 4.
size_t bytes_of(int32_t bits) { return (size_t(bits) + 7) / 8; }

// A colour-map entry of 15, 16, 24 or 32 bits to blue, green, red.
void map_entry(const uint8_t* entry, int32_t bits, uint8_t* bgr) {
  // 15 and 16-bit entries are both read as 5-5-5 with the top bit dropped; 32-bit entries lose
  // their fourth byte.
  if (bits <= 16)
    bgr_from_555(entry, bgr, nullptr, 1);
  else
    std::memcpy(bgr, entry, 3);
}

}  // namespace

int32_t tga_read_layout(const FileGlimpse& file, TgaLayout* layout) {
  *layout = TgaLayout{};
  const ByteView head = file.head;
  if (head.size() < tga::kHeaderSize) return KIT_NOT_THIS_FORMAT;
  const uint8_t* h = head.data();
  const uint8_t map_type = h[tga::kColorMapTypeAt], image_type = h[tga::kImageTypeAt];
  // TGA has no signature, so a map type above 1 or an unknown image type is what marks another
  // format.
  if (map_type > 1) return KIT_NOT_THIS_FORMAT;
  switch (image_type) {
    case tga::kColorMapped:
    case tga::kTrueColor:
    case tga::kGrey:
    case tga::kRunLengthColorMapped:
    case tga::kRunLengthTrueColor:
    case tga::kRunLengthGrey: break;
    case tga::kNoImage: return KIT_UNSUPPORTED;
    default: return KIT_NOT_THIS_FORMAT;
  }
  layout->run_length = image_type >= tga::kRunLengthTypeOffset;
  layout->type = layout->run_length ? uint8_t(image_type - tga::kRunLengthTypeOffset) : image_type;
  layout->pixel_bits = h[tga::kPixelBitsAt];
  const uint8_t descriptor = h[tga::kDescriptorAt];
  layout->alpha_bits = descriptor & tga::kAlphaBitsMask;
  layout->right_to_left = descriptor & tga::kRightToLeft;
  layout->top_to_bottom = descriptor & tga::kTopToBottom;
  layout->width = le16(h + tga::kWidthAt);
  layout->height = le16(h + tga::kHeightAt);

  const int32_t bits = layout->pixel_bits;
  const uint32_t map_first = le16(h + tga::kMapFirstAt), map_length = le16(h + tga::kMapLengthAt);
  const int32_t entry_bits = h[tga::kMapEntryBitsAt];
  switch (layout->type) {
    case tga::kColorMapped:
      if (bits != 8 || map_type != 1) return KIT_UNSUPPORTED;
      if (entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32) return KIT_UNSUPPORTED;
      layout->bits = 8;
      break;
    case tga::kTrueColor:
      if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return KIT_UNSUPPORTED;
      layout->bits = 24;
      break;
    default:
      // Grey files, 8-bit or 16-bit with an alpha byte, are delivered as indices into a 256-level
      // grey palette where index i is level i.
      if (bits != 8 && bits != 16) return KIT_UNSUPPORTED;
      layout->bits = 8;
      layout->colors = 256;
      grey_palette(&layout->palette, 256);
  }

  // Pixels follow the 18-byte header, the image ID and the colour map, which is skipped even in
  // true-colour and grey files. An ID of 0 and 256 24-bit entries put the pixels at 786.
  const size_t map_at = tga::kHeaderSize + h[tga::kIdLengthAt];
  const size_t map_bytes = map_type ? size_t(map_length) * bytes_of(entry_bits) : 0;
  layout->pixel_offset = map_at + map_bytes;
  if (layout->type == tga::kColorMapped) {
    // Entry i of the map is colour first + i.
    for (uint32_t i = 0; i < map_length && map_first + i < 256; ++i) {
      const size_t at = map_at + i * bytes_of(entry_bits);
      // An entry past the available bytes sets palette_cut; tga_info describes the picture anyway,
      // while tga_load answers KIT_READ_ERROR after decoding.
      if (at + bytes_of(entry_bits) > head.size()) {
        layout->palette_cut = true;
        break;
      }
      map_entry(head.data() + at, entry_bits, layout->palette[map_first + i]);
    }
    layout->colors = int32_t(std::min<uint32_t>(map_first + map_length, 256));
  }
  return check_picture_size(layout->width, layout->height, layout->bits);
}

int32_t tga_info(const FileGlimpse& file, KitImageInfo* info) {
  TgaLayout layout;
  int32_t result = tga_read_layout(file, &layout);
  // bits is set only once the header has passed its type checks, so only such headers count as
  // empty; those and too-large pictures are still described.
  const bool empty = layout.bits && (layout.width == 0 || layout.height == 0);
  if (result != KIT_OK && result != KIT_TOO_LARGE && !empty) return result;
  result = describe_picture(info, layout.width, layout.height, layout.bits, &layout.palette, layout.colors);
  info->tga_alpha_bits = layout.alpha_bits;
  return empty ? KIT_OK : result;
}

namespace {

class TgaRows {
 public:
  TgaRows(const TgaLayout& layout, ImageSink& sink)
      : layout_(layout), sink_(sink), width_(int32_t(layout.width)), height_(int32_t(layout.height)),
        pixel_size_(bytes_of(layout.pixel_bits)) {}

  int32_t decode(ByteView pixels) {
    ByteBuffer raw;
    if (!raw.allocate(size_t(width_) * pixel_size_)) return KIT_NO_MEMORY;
    ByteReader in(pixels);
    const size_t row_size = size_t(width_) * pixel_size_;
    for (int32_t r = 0; r < height_; ++r) {
      const size_t got = layout_.run_length ? expand_packets(in, raw.data()) : in.take(raw.data(), row_size);
      if (got < row_size) std::memset(raw.data() + got, 0, row_size - got);
      convert(raw.data());
      // Rows come in file order; bottom-up files put the first stored row at height - 1.
      const int32_t y = layout_.top_to_bottom ? r : height_ - 1 - r;
      if (got < row_size) {
        // The row's first stored pixels: at its right end when rows go right to left.
        const int32_t valid = int32_t(got / pixel_size_);
        // got counts bytes, so a partial pixel is dropped: 13 bytes of 3-byte pixels give 4 valid
        // ones, passed as 6 and 10 for a 10-wide right-to-left row.
        sink_.put_row(y, layout_.right_to_left ? width_ - valid : 0, layout_.right_to_left ? width_ : valid);
        return KIT_READ_ERROR;
      }
      sink_.put_row(y);
    }
    return KIT_OK;
  }

 private:
  // One row of stored pixels from run-length packets; a packet may go on into the next row.
  // Answers the bytes of the row that the file held.
  size_t expand_packets(ByteReader& in, uint8_t* row) {
    const size_t row_size = size_t(width_) * pixel_size_;
    size_t at = 0;
    while (at < row_size) {
      if (!left_) {
        const uint8_t packet = in.byte();
        if (in.short_read()) return at;
        // The count is 1 to 128 pixels; 0x83 is a run of four.
        left_ = (packet & tga::kPacketCountMask) + 1u;
        run_ = packet & tga::kRunPacket;
        // A run's value is read once, at most four bytes since pixel_bits is at most 32.
        if (run_ && in.take(value_, pixel_size_) < pixel_size_) return at;
      }
      // What the row cannot take stays in left_ for the next row: a 128-pixel packet at column 90
      // of a 100-pixel row gives 10 now and 118 later.
      const size_t n = std::min<size_t>(left_, (row_size - at) / pixel_size_);
      if (run_) {
        for (size_t k = 0; k < n; ++k, at += pixel_size_) std::memcpy(row + at, value_, pixel_size_);
      } else {
        const size_t got = in.take(row + at, n * pixel_size_);
        at += got;
        if (got < n * pixel_size_) return at;
      }
      left_ -= uint32_t(n);
    }
    return at;
  }

  void convert(const uint8_t* raw) {
    uint8_t* row = sink_.row();
    uint8_t* alpha = sink_.alpha_row();
    // Alpha is written only when the caller asked for an alpha image and the descriptor declares
    // alpha bits.
    const bool has_alpha = alpha && layout_.alpha_bits > 0;
    if (layout_.bits == 8) {
      if (layout_.pixel_bits == 8) {
        std::memcpy(row, raw, size_t(width_));
      } else {
        // Grey and alpha.
        for (int32_t x = 0; x < width_; ++x) {
          row[x] = raw[2 * x];
          if (has_alpha) alpha[x] = raw[2 * x + 1];
        }
      }
    } else if (layout_.pixel_bits <= 16) {
      // 15-bit pixels never give alpha; 16-bit ones give bit 15.
      bgr_from_555(raw, row, layout_.pixel_bits == 16 && has_alpha ? alpha : nullptr, width_);
    } else if (layout_.pixel_bits == 24) {
      std::memcpy(row, raw, size_t(width_) * 3);
    } else {
      bgr_from_bgrx(raw, row, has_alpha ? alpha : nullptr, width_);
    }
    if (layout_.right_to_left) {
      mirror_row(row, width_, layout_.bits / 8);
      if (alpha) mirror_row(alpha, width_, 1);
    }
  }

  const TgaLayout& layout_;
  ImageSink& sink_;
  int32_t width_, height_;
  size_t pixel_size_;
  uint32_t left_ = 0;  // pixels of the current packet still to come
  bool run_ = false;
  uint8_t value_[4] = {};
};

}  // namespace

int32_t tga_load(ByteView file, KitImage* image, KitImage* alpha) {
  TgaLayout layout;
  int32_t result = tga_read_layout(glimpse_of(file), &layout);
  if (result != KIT_OK) return result;
  ImageSink sink;
  result = sink.open(image, alpha, int32_t(layout.width), int32_t(layout.height), layout.bits, &layout.palette,
                     layout.colors);
  if (result != KIT_OK) return result;
  // An offset past the end leaves no pixels, so the first row reads short and decode answers
  // KIT_READ_ERROR.
  const ByteView pixels = layout.pixel_offset < file.size() ? file.subspan(size_t(layout.pixel_offset)) : ByteView();
  TgaRows rows(layout, sink);
  result = rows.decode(pixels);
  sink.finish();
  // A read error from decode takes precedence over palette_cut.
  if (result == KIT_OK && layout.palette_cut) result = KIT_READ_ERROR;
  return result;
}

}  // namespace vidkit::stills
