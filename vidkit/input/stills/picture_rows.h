// Row routines of the still-image kit: unpacking the files' pixel layouts into one index byte or
// one blue, green, red triple per pixel, and storing such rows at the image's depth. The parsers
// call these and never touch pixel layouts themselves.
#pragma once

#include <cstdint>

namespace vidkit::stills {

using Palette = uint8_t[256][4];  // blue, green, red, 0

// Packed indices, most significant bits first, to one byte per pixel.
void unpack_1bit(const uint8_t* source, uint8_t* indices, int32_t count);
void unpack_4bit(const uint8_t* source, uint8_t* indices, int32_t count);
// Index bytes of pixels first to first + count - 1 to 1 or 4-bit packing, touching only those
// pixels' bits.
void pack_indices(const uint8_t* indices, uint8_t* destination, int32_t first, int32_t count, int32_t bits);
void expand_indices(const uint8_t* indices, const Palette& palette, uint8_t* bgr, int32_t count);

// An n-bit channel of a packed pixel, scaled to 8 bits with rounding (n above 8 keeps its top 8).
class ChannelField {
 public:
  ChannelField() = default;
  explicit ChannelField(uint32_t mask);
  bool empty() const { return mask_ == 0; }
  uint8_t operator()(uint32_t pixel) const { return scale_[((pixel & mask_) >> shift_) >> drop_]; }

 private:
  uint32_t mask_ = 0;
  int shift_ = 0, drop_ = 0;
  uint8_t scale_[256] = {};
};

// Pixels of 2 or 4 little-endian bytes split by channel masks; alpha, when wanted and present.
struct PixelFields {
  ChannelField red, green, blue, alpha;
  int bytes_per_pixel = 2;
};
void bgr_from_fields(const uint8_t* source, const PixelFields& fields, uint8_t* bgr, uint8_t* alpha, int32_t count);
// 5-5-5 pixels (blue in the low bits; bit 15 the alpha bit, used when `alpha` is not null).
void bgr_from_555(const uint8_t* source, uint8_t* bgr, uint8_t* alpha, int32_t count);
// Four bytes per pixel, blue, green, red and a fourth (copied to `alpha` when it is not null).
void bgr_from_bgrx(const uint8_t* source, uint8_t* bgr, uint8_t* alpha, int32_t count);
// Reverses the order of `count` pixels of `size` bytes (rows stored right to left).
void mirror_row(uint8_t* row, int32_t count, int32_t size);

}  // namespace vidkit::stills
