// The conversion written out pixel by pixel from its definition, independent of the tables and
// row converters: the oracle for the frame copy tests.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zerva::test {

struct ReferenceFormat {
  int bytes;
  int shift[4], drop[4];  // red, green, blue, alpha; alpha drop 8 = no alpha field
  bool dithered;
};

// Codes 0-12.
inline const ReferenceFormat& reference_format(int code) {
  static const ReferenceFormat formats[13] = {
      {1, {0, 3, 6, 0}, {5, 5, 6, 8}, true},
      {3, {16, 8, 0, 0}, {0, 0, 0, 8}, false},
      {3, {0, 8, 16, 0}, {0, 0, 0, 8}, false},
      {4, {16, 8, 0, 0}, {0, 0, 0, 8}, false},
      {4, {0, 8, 16, 0}, {0, 0, 0, 8}, false},
      {4, {16, 8, 0, 24}, {0, 0, 0, 0}, false},
      {4, {0, 8, 16, 24}, {0, 0, 0, 0}, false},
      {2, {8, 4, 0, 12}, {4, 4, 4, 4}, true},
      {2, {10, 5, 0, 15}, {3, 3, 3, 7}, true},
      {2, {10, 5, 0, 0}, {3, 3, 3, 8}, true},
      {2, {11, 5, 0, 0}, {3, 2, 3, 8}, true},
      {2, {10, 5, 0, 0}, {2, 3, 3, 8}, true},
      {2, {10, 4, 0, 0}, {2, 2, 4, 8}, true},
  };
  return formats[code];
}

inline int bytes_per_pixel(int code) {
  if (code <= 12) return reference_format(code).bytes;
  return code == 15 ? 1 : 2;
}

inline int reference_luma(int y) {
  if (y < 16) return 0;
  if (y >= 235) return 255;
  return static_cast<int>((static_cast<int64_t>(y - 16) * 76392) / 65536);
}

inline int reference_chroma(int c) {
  const int p = (c - 128) * 26572;
  return p >= 0 ? p / 65536 : -((-p + 65535) / 65536);  // floor
}

inline int reference_dither(int drop, int row, int column) {
  const int u = 1 << drop;
  if (!(row & 1)) return (column & 1) ? u / 2 : 0;
  return (column & 1) ? 3 * u / 4 : u / 4;
}

// The pixel for luma y, colours cr and cb, alpha a (alpha < 0: the picture has none) at source
// column x and row r.
inline uint32_t reference_rgb(int code, int y, int cr, int cb, int a, int x, int r) {
  const ReferenceFormat& f = reference_format(code);
  const int m = std::max({f.drop[0], f.drop[1], f.drop[2]});
  int luma = reference_luma(y);
  if (f.dithered && f.bytes == 2) luma += reference_dither(m, r, x);
  const int d = reference_chroma(cr), e = reference_chroma(cb);
  int channel[3] = {luma + 4 * d - 2, luma - 2 * d - e + 1, luma + 5 * e - 1};
  uint32_t v = 0;
  for (int c = 0; c < 3; ++c) {
    if (f.bytes == 1) channel[c] += reference_dither(f.drop[c], r, x);
    const int q = std::clamp(channel[c], 0, 255);
    if (f.bytes == 1)
      v |= static_cast<uint32_t>(q >> f.drop[c]) << f.shift[c];
    else
      v |= static_cast<uint32_t>(q >> m) << (f.shift[c] - f.drop[c] + m);
  }
  if (a >= 0 && f.drop[3] < 8) v |= static_cast<uint32_t>(a >> f.drop[3]) << f.shift[3];
  return v;
}

}  // namespace zerva::test
