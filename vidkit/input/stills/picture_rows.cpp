/*
 * Row helpers shared by the loaders and the sink. They unpack 1 and 4-bit rows into one index byte
 * per pixel, first pixel in the high bits, and pack indices back without touching other pixels.
 * They expand indices through a palette into blue, green, red, and turn masked 16 or 32-bit, 555
 * and four-byte pixels into blue, green, red with optional alpha. mirror_row reverses a row of
 * pixels of any byte size.
 */
#include "vidkit/input/stills/picture_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vidkit::stills {

void unpack_1bit(const uint8_t* source, uint8_t* indices, int32_t count) {
  // Pixel 0 is bit 7 of byte 0.
  for (int32_t x = 0; x < count; ++x) indices[x] = (source[x >> 3] >> (7 - (x & 7))) & 1;
}

void unpack_4bit(const uint8_t* source, uint8_t* indices, int32_t count) {
  // Even pixels take the high nibble: byte 0xAB gives indices 0xA, 0xB.
  for (int32_t x = 0; x < count; ++x) indices[x] = (source[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
}

void pack_indices(const uint8_t* indices, uint8_t* destination, int32_t first, int32_t count, int32_t bits) {
  if (bits == 4) {
    for (int32_t x = first; x < first + count; ++x) {
      int shift = (x & 1) ? 0 : 4;
      uint8_t& byte = destination[x >> 1];
      // The other nibble is kept, so pixels outside first..first + count are untouched.
      byte = uint8_t((byte & ~(15 << shift)) | (indices[x] & 15) << shift);
    }
  } else {
    for (int32_t x = first; x < first + count; ++x) {
      int shift = 7 - (x & 7);
      uint8_t& byte = destination[x >> 3];
      byte = uint8_t((byte & ~(1 << shift)) | (indices[x] & 1) << shift);
    }
  }
}

void expand_indices(const uint8_t* indices, const Palette& palette, uint8_t* bgr, int32_t count) {
  for (int32_t x = 0; x < count; ++x, bgr += 3) std::memcpy(bgr, palette[indices[x]], 3);
}

ChannelField::ChannelField(uint32_t mask) : mask_(mask) {
  if (!mask) return;
  // For example, mask 0x07E0 gives shift 5, 6 bits, drop 0 and top 63, and scales 63 to 255 and 32
  // to (8160 + 31) / 63 = 130.
  shift_ = std::countr_zero(mask);
  int bits = std::bit_width(mask >> shift_);
  // Fields wider than 8 bits count their extra low bits in drop_, so the scale table covers at
  // most 8 bits.
  drop_ = bits > 8 ? bits - 8 : 0;
  bits -= drop_;
  uint32_t top = (1u << bits) - 1;
  for (uint32_t v = 0; v <= top; ++v) scale_[v] = uint8_t((v * 255 + top / 2) / top);
}

void bgr_from_fields(const uint8_t* source, const PixelFields& fields, uint8_t* bgr, uint8_t* alpha, int32_t count) {
  for (int32_t x = 0; x < count; ++x, bgr += 3) {
    uint32_t pixel;
    if (fields.bytes_per_pixel == 2) {
      // Pixels are little-endian.
      pixel = uint32_t(source[0] | source[1] << 8);
      source += 2;
    } else {
      pixel = uint32_t(source[0]) | uint32_t(source[1]) << 8 | uint32_t(source[2]) << 16 | uint32_t(source[3]) << 24;
      source += 4;
    }
    bgr[0] = fields.blue(pixel);
    bgr[1] = fields.green(pixel);
    bgr[2] = fields.red(pixel);
    // Without an alpha mask every pixel is opaque.
    if (alpha) alpha[x] = fields.alpha.empty() ? 255 : fields.alpha(pixel);
  }
}

namespace {

struct Scale5 {
  uint8_t values[32];
  constexpr Scale5() : values() {
    // Rounds 5 bits to 8: 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    for (int v = 0; v < 32; ++v) values[v] = uint8_t((v * 255 + 15) / 31);
  }
};
constexpr Scale5 kScale5;

}  // namespace

void bgr_from_555(const uint8_t* source, uint8_t* bgr, uint8_t* alpha, int32_t count) {
  for (int32_t x = 0; x < count; ++x, source += 2, bgr += 3) {
    uint32_t pixel = uint32_t(source[0] | source[1] << 8);
    bgr[0] = kScale5.values[pixel & 31];
    bgr[1] = kScale5.values[(pixel >> 5) & 31];
    bgr[2] = kScale5.values[(pixel >> 10) & 31];
    // The top bit is a one-bit alpha.
    if (alpha) alpha[x] = (pixel & 0x8000) ? 255 : 0;
  }
}

void bgr_from_bgrx(const uint8_t* source, uint8_t* bgr, uint8_t* alpha, int32_t count) {
  for (int32_t x = 0; x < count; ++x, source += 4, bgr += 3) {
    bgr[0] = source[0];
    bgr[1] = source[1];
    bgr[2] = source[2];
    if (alpha) alpha[x] = source[3];
  }
}

void mirror_row(uint8_t* row, int32_t count, int32_t size) {
  // Swaps whole pixels of `size` bytes from both ends; an odd count leaves the middle pixel in
  // place.
  for (int32_t left = 0, right = count - 1; left < right; ++left, --right)
    std::swap_ranges(row + left * size, row + left * size + size, row + right * size);
}

}  // namespace vidkit::stills
