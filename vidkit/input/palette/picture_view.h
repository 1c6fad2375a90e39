// A picture the palette code reads: its first visible pixel, the row step in bytes (any sign),
// the visible size and the depth. 32 and 24-bit pixels are blue, green, red(, fourth byte);
// 16-bit pixels are 5-5-5; 8-bit pixels index the red, green, blue palette; 4-bit pixels come two
// per byte, low nibble first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::palette {

struct PictureView {
  const uint8_t* pixels = nullptr;
  ptrdiff_t row_step = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 32;
  const uint8_t* palette_rgb = nullptr;  // 768 bytes, for 4 and 8 bits

  const uint8_t* row(int32_t y) const { return pixels + ptrdiff_t(y) * row_step; }
};

}  // namespace vidkit::palette
