/*
 * Builds the colour histogram of an analysis from pictures. count_picture turns each pixel into a
 * colour key and adds one to that key's saturating count: 32 and 24-bit pixels directly, 16-bit
 * pixels through colour_key_555, and 4 and 8-bit pixels through keys taken from the picture's
 * palette. allocate must succeed before any counting. put_static_colours writes the static colours
 * into a palette range.
 */
#include "vidkit/input/palette/histogram.h"

#include <cstring>

#include "decoder/base/allocator.h"

namespace vidkit::palette {
namespace {

// Adds 1 only while the count is below UINT32_MAX, so a full count stays at 0xFFFFFFFF instead of
// wrapping to 0.
inline void count_key(uint32_t* counts, uint32_t key) {
  uint32_t& count = counts[key];
  count += count != UINT32_MAX;
}

void count_row_32(uint32_t* counts, const uint8_t* row, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 4) count_key(counts, colour_key(row[2], row[1], row[0]));
}

void count_row_24(uint32_t* counts, const uint8_t* row, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 3) count_key(counts, colour_key(row[2], row[1], row[0]));
}

void count_row_16(uint32_t* counts, const uint8_t* row, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 2) count_key(counts, colour_key_555(uint32_t(row[0] | row[1] << 8)));
}

void count_row_indexed(uint32_t* counts, const uint8_t* row, int32_t width, int32_t bits, const uint32_t* keys) {
  for (int32_t x = 0; x < width; ++x) {
    // For 4 bits, pixel x sits in byte x >> 1, low nibble first: x = 3 reads byte 1 shifted right
    // by 4.
    const uint32_t index = bits == 8 ? row[x] : (row[x >> 1] >> ((x & 1) * 4)) & 15;
    count_key(counts, keys[index]);
  }
}

}  // namespace

Histogram::~Histogram() { zerva::release(counts_); }

bool Histogram::allocate() {
  // Allocates only once; a second call keeps the existing counts, and only clear zeroes them
  // again.
  if (counts_ == nullptr) counts_ = static_cast<uint32_t*>(zerva::allocate_zeroed(kKeyCount * sizeof(uint32_t)));
  return counts_ != nullptr;
}

void Histogram::clear() {
  if (counts_ != nullptr) std::memset(counts_, 0, kKeyCount * sizeof(uint32_t));
}

void Histogram::add(uint32_t key, uint64_t pixels) {
  // The sum is taken in 64 bits, so adding 2^32 pixels to a count of 5 clamps to UINT32_MAX.
  const uint64_t sum = uint64_t{counts_[key]} + pixels;
  counts_[key] = sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

void Histogram::count_picture(const PictureView& picture) {
  if (counts_ == nullptr || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return;
  // Stays zeroed when an indexed picture has no palette, so every such pixel is counted under key
  // 0.
  uint32_t palette_keys[256] = {};
  if (picture.bits <= 8 && picture.palette_rgb != nullptr)
    for (int i = 0; i < 256; ++i) {
      const uint8_t* entry = picture.palette_rgb + i * 3;
      palette_keys[i] = colour_key(entry[0], entry[1], entry[2]);
    }
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.row(y);
    switch (picture.bits) {
      case 32: count_row_32(counts_, row, picture.width); break;
      case 24: count_row_24(counts_, row, picture.width); break;
      case 16: count_row_16(counts_, row, picture.width); break;
      case 8:
      case 4: count_row_indexed(counts_, row, picture.width, picture.bits, palette_keys); break;
      // Any other depth returns while on the first row, so nothing of the picture is counted.
      default: return;
    }
  }
}

int put_static_colours(uint8_t* palette_rgb, PaletteRange range) {
  int reserved = 0;
  // Visits indices first to first + count - 1: a range {10, 20} checks 10 to 29.
  for (int32_t i = range.first; i < range.first + range.count; ++i)
    if (is_static_slot(i)) {
      const uint8_t* colour = static_colour(i);
      palette_rgb[i * 3] = colour[0];
      palette_rgb[i * 3 + 1] = colour[1];
      palette_rgb[i * 3 + 2] = colour[2];
      ++reserved;
    }
  return reserved;
}

}  // namespace vidkit::palette
