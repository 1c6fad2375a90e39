// Throwaway windows for surface tests, patterns written in a surface's own pixel format, and
// reading back what reached the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "decoder/surface/surface_rules.h"
#include "decoder/surface/zerva_surface.h"

namespace surface_test {

struct Rgb {
  uint8_t r, g, b;
};

// 8 x 8 blocks of colours whose channels are multiples of 8, so that every RGB format above
// 8 bits keeps them apart.
inline Rgb pattern_colour(uint32_t x, uint32_t y) {
  uint32_t bx = x / 8, by = y / 8;
  return {uint8_t((bx * 40) % 256 & 0xF8), uint8_t((by * 56) % 256 & 0xF8), uint8_t(((bx + by) * 72) % 256 & 0xF8)};
}

// Luma of the grey pattern for the YUV formats: a ramp of 8 x 8 blocks.
inline uint8_t pattern_luma(uint32_t x, uint32_t y) { return uint8_t(16 + ((x / 8 + 2 * (y / 8)) * 23) % 220); }

inline bool is_yuv(int code) { return code >= 13; }

// Writes the pattern into a locked buffer in the surface's format.
void write_pattern(int code, uint8_t* buffer, int32_t pitch, uint32_t width, uint32_t height);

// A popup window with a caption whose client area is width x height, shown at (x, y).
HWND create_test_window(uint32_t width, uint32_t height, int32_t x = 64, int32_t y = 64);
void pump_messages();

// Pixels of a screen rectangle (GetDC(nullptr)) or of a window's client area, as 0x00RRGGBB.
std::vector<uint32_t> read_screen(int32_t x, int32_t y, uint32_t width, uint32_t height);
std::vector<uint32_t> read_client(HWND window, int32_t x, int32_t y, uint32_t width, uint32_t height);

inline Rgb unpack(uint32_t pixel) { return {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)}; }

// Counts pixels of a width x height read-back that differ from the pattern scaled from the
// picture's size by more than `tolerance` per channel; pixels next to a block edge of the source
// are skipped when `skip_edges` (fractional stretching may pick either neighbour there).
struct Comparison {
  uint32_t compared = 0;
  uint32_t wrong = 0;
  int32_t first_x = -1, first_y = -1;
  uint32_t first_got = 0;
};
Comparison compare_with_pattern(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                uint32_t picture_width, uint32_t picture_height, bool yuv, int tolerance,
                                bool skip_edges);

}  // namespace surface_test
