// How each RGB pixel format is laid out: per channel the position of its lowest bit (shift) and
// how many low bits of the 8-bit value are discarded (drop). The plain and the vector converters
// both build their arithmetic from this one table.
#pragma once

#include <cstdint>

#include "decoder/display/frame_copy.h"

namespace zerva {

enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

struct ChannelLayout {
  uint8_t shift;
  uint8_t drop;
};

struct FormatLayout {
  uint8_t bytes_per_pixel;  // 1, 2, 3 or 4 (YV12: 1, the luma plane)
  bool rgb;                 // codes 0-12
  bool has_alpha_field;     // codes 5-8
  bool dithered;            // codes 0 and 7-12
  ChannelLayout channel[4];  // red, green, blue, alpha
};

constexpr int kFormatCount = 16;

constexpr FormatLayout kFormatLayouts[kFormatCount] = {
    {1, true, false, true, {{0, 5}, {3, 5}, {6, 6}, {0, 8}}},    // 0 palette 3-3-2
    {3, true, false, false, {{16, 0}, {8, 0}, {0, 0}, {24, 8}}},  // 1 bgr 24
    {3, true, false, false, {{0, 0}, {8, 0}, {16, 0}, {24, 8}}},  // 2 rgb 24
    {4, true, false, false, {{16, 0}, {8, 0}, {0, 0}, {24, 8}}},  // 3 bgr0
    {4, true, false, false, {{0, 0}, {8, 0}, {16, 0}, {24, 8}}},  // 4 rgb0
    {4, true, true, false, {{16, 0}, {8, 0}, {0, 0}, {24, 0}}},   // 5 bgra
    {4, true, true, false, {{0, 0}, {8, 0}, {16, 0}, {24, 0}}},   // 6 rgba
    {2, true, true, true, {{8, 4}, {4, 4}, {0, 4}, {12, 4}}},     // 7 4444
    {2, true, true, true, {{10, 3}, {5, 3}, {0, 3}, {15, 7}}},    // 8 1555
    {2, true, false, true, {{10, 3}, {5, 3}, {0, 3}, {15, 8}}},   // 9 555
    {2, true, false, true, {{11, 3}, {5, 2}, {0, 3}, {15, 8}}},   // 10 565
    {2, true, false, true, {{10, 2}, {5, 3}, {0, 3}, {15, 8}}},   // 11 556
    {2, true, false, true, {{10, 2}, {4, 2}, {0, 4}, {15, 8}}},   // 12 466
    {2, false, false, false, {}},                                 // 13 YUY2
    {2, false, false, false, {}},                                 // 14 UYVY
    {1, false, false, false, {}},                                 // 15 YV12
};
// An alpha drop of 8 marks a format without an alpha field: (A >> 8) is always 0.

// The largest drop of the three colour channels: 16-, 24- and 32-bit formats keep that many
// fewer bits in every colour field, and the 16-bit dither is measured in it.
constexpr int largest_colour_drop(const FormatLayout& f) {
  int m = f.channel[kRed].drop;
  if (f.channel[kGreen].drop > m) m = f.channel[kGreen].drop;
  if (f.channel[kBlue].drop > m) m = f.channel[kBlue].drop;
  return m;
}

// Ordered dither in units of 2^drop: [row parity][column parity] -> value for drop k is
// (kDitherQuarters[..][..] << k) / 4.
constexpr int kDitherQuarters[2][2] = {{0, 2}, {1, 3}};
constexpr int dither_value(int drop, int row_parity, int column_parity) {
  return (kDitherQuarters[row_parity][column_parity] << drop) >> 2;
}

constexpr int scaling_mode(uint32_t flags) {
  int mode = static_cast<int>((flags & kCopyScaleMask) >> kCopyScaleShift);
  return mode == 7 ? 0 : mode;
}

}  // namespace zerva
