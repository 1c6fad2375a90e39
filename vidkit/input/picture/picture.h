// A picture as the frame reader holds it between steps, and the pixel fetch that reads any of
// its depths as 32-bit pixels (blue, green, red, fourth byte).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::picture {

// A picture in memory. row_step is the distance in bytes from one row to the next (negative for
// bottom-up pictures); palette (256 entries of red, green, blue) is used by 8-bit pictures only.
struct PictureView {
  const uint8_t* start = nullptr;  // first pixel of the first row
  intptr_t row_step = 0;
  int32_t bits = 32;  // 8, 16 (5-5-5), 24 or 32
  const uint8_t* palette = nullptr;
  int32_t width = 0;
  int32_t height = 0;

  const uint8_t* row(int32_t y) const { return start + intptr_t(y) * row_step; }
};

// The depths the fetch reads.
inline bool is_supported_depth(int32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One pixel as blue | green << 8 | red << 16 | fourth << 24.
inline uint32_t pack_bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a = 0) {
  return b | g << 8 | r << 16 | a << 24;
}

// Fetch rows: count pixels of a row of the given depth, from its first pixel, as 32-bit pixels.
// 24 bits and 8 bits give a zero fourth byte; 16 bits are 5-5-5 (red in bits 10-14) with each
// field shifted left by 3 and a zero fourth byte; 8 bits look the byte up in the palette.
using FetchRow = void (*)(const uint8_t* src, const uint8_t* palette, int32_t count, uint32_t* dst);

void fetch_row_32(const uint8_t* src, const uint8_t* palette, int32_t count, uint32_t* dst);
void fetch_row_24(const uint8_t* src, const uint8_t* palette, int32_t count, uint32_t* dst);
void fetch_row_16(const uint8_t* src, const uint8_t* palette, int32_t count, uint32_t* dst);
void fetch_row_8(const uint8_t* src, const uint8_t* palette, int32_t count, uint32_t* dst);

// The fetch row routine for a depth (8, 16, 24, 32); null for any other.
FetchRow fetch_row_for(int32_t bits);

// Row y of a picture as 32-bit pixels: the row itself when the picture is 32-bit and its rows are
// aligned for 32-bit reads, else the row fetched into scratch (width pixels).
const uint32_t* fetch_picture_row(const PictureView& picture, int32_t y, uint32_t* scratch);

}  // namespace vidkit::picture
