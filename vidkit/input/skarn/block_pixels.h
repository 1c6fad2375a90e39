// Writing 4 x 4 blocks of palette indexes: the reconstruction side of video decoding, which never
// reads bits. A block line is four pixels as one 32-bit value, first pixel in the lowest byte.
// Line-doubled output writes each block line to two lines.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vidkit::skarn {

// Four pixels, the first at the lowest address.
constexpr uint32_t pixels4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
  if constexpr (std::endian::native == std::endian::little) return p0 | (p1 << 8) | (p2 << 16) | (p3 << 24);
  else return p3 | (p2 << 8) | (p1 << 16) | (p0 << 24);
}

// For each 4-bit map nibble, 0xFF in the pixels whose bit is 1.
constexpr std::array<uint32_t, 16> kNibbleMasks = [] {
  std::array<uint32_t, 16> masks{};
  for (uint32_t n = 0; n < 16; ++n)
    masks[n] = pixels4(n & 1 ? 0xFF : 0, n & 2 ? 0xFF : 0, n & 4 ? 0xFF : 0, n & 8 ? 0xFF : 0);
  return masks;
}();

template <bool kDoubled>
struct BlockWriter {
  ptrdiff_t step;  // between the output lines of one block line pair when doubled, else between block lines

  ptrdiff_t block_line_step() const { return kDoubled ? 2 * step : step; }
  ptrdiff_t block_row_step() const { return 4 * block_line_step(); }

  void line(uint8_t* block, int y, uint32_t four) const {
    uint8_t* at = block + y * block_line_step();
    std::memcpy(at, &four, 4);
    if constexpr (kDoubled) std::memcpy(at + step, &four, 4);
  }

  // Pixel x of line y is the high colour where bit 4y + x of the map is 1, else the low colour.
  void mono(uint8_t* block, uint32_t colours, uint32_t map) const {
    const uint32_t low = (colours & 0xFF) * 0x01010101u;
    const uint32_t differ = low ^ ((colours >> 8) * 0x01010101u);
    for (int y = 0; y < 4; ++y) line(block, y, low ^ (differ & kNibbleMasks[(map >> (4 * y)) & 15]));
  }

  void solid(uint8_t* block, uint32_t colour) const {
    const uint32_t four = colour * 0x01010101u;
    for (int y = 0; y < 4; ++y) line(block, y, four);
  }

  // A full-block line from the pair (a, b): b & 0xFF, b >> 8, a & 0xFF, a >> 8.
  static uint32_t pair_line(uint32_t a, uint32_t b) { return pixels4(b & 0xFF, b >> 8, a & 0xFF, a >> 8); }
  // Double mode: each byte of v twice.
  static uint32_t doubled_line(uint32_t v) { return pixels4(v & 0xFF, v & 0xFF, v >> 8, v >> 8); }
};

}  // namespace vidkit::skarn
