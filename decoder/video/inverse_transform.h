// The exact integer inverse transform: dequantisation folded into the column pass, the fast
// scaled butterfly on columns then rows, results rounded and kept modulo 256. All 32-bit
// arithmetic wraps.
#pragma once

#include <cstdint>

namespace zerva::video {

// Butterfly constants: 2048 x sqrt(2), 2cos(pi/8), 2(cos(pi/8) + cos(3pi/8)), 2(cos(pi/8) - cos(3pi/8)).
constexpr int32_t kIdctSqrt2 = 2896;
constexpr int32_t kIdctCos = 3784;
constexpr int32_t kIdctSum = -5352;
constexpr int32_t kIdctDifference = 2217;
constexpr int kIdctShift = 11;
constexpr int32_t kIdctRound = 127;
constexpr int kIdctOutputShift = 8;

// (v x k) >> 11 on the wrapped 32-bit product.
constexpr uint32_t idct_multiply(int32_t k, uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v * static_cast<uint32_t>(k)) >> kIdctShift);
}

// x and y are read and written with the given element step.
inline void idct_butterfly(const uint32_t* x, int x_step, uint32_t* y, int y_step) {
  uint32_t x0 = x[0], x1 = x[x_step], x2 = x[2 * x_step], x3 = x[3 * x_step];
  uint32_t x4 = x[4 * x_step], x5 = x[5 * x_step], x6 = x[6 * x_step], x7 = x[7 * x_step];
  uint32_t a0 = x0 + x4, a1 = x0 - x4, a2 = x2 + x6;
  uint32_t e = idct_multiply(kIdctSqrt2, x2 - x6) - a2;
  uint32_t t0 = a0 + a2, t3 = a0 - a2, t1 = a1 + e, t2 = a1 - e;
  uint32_t a4 = x5 + x3, a5 = x5 - x3, a6 = x1 + x7, a7 = x1 - x7;
  uint32_t b0 = a4 + a6;
  uint32_t b1 = idct_multiply(kIdctCos, a5 + a7);
  uint32_t b2 = idct_multiply(kIdctSum, a5) - b0 + b1;
  uint32_t b3 = idct_multiply(kIdctSqrt2, a6 - a4) - b2;
  uint32_t b4 = idct_multiply(kIdctDifference, a7) - b1 + b3;
  y[0] = t0 + b0;
  y[7 * y_step] = t0 - b0;
  y[1 * y_step] = t1 + b2;
  y[6 * y_step] = t1 - b2;
  y[2 * y_step] = t2 + b3;
  y[5 * y_step] = t2 - b3;
  y[4 * y_step] = t3 + b4;
  y[3 * y_step] = t3 - b4;
}

// With only coefficient 0 set, both passes carry the one dequantised value to every position:
// the whole block is this byte.
inline uint8_t inverse_transform_dc_only(int16_t dc, int32_t factor) {
  uint32_t d = idct_multiply(factor, static_cast<uint32_t>(dc));
  return static_cast<uint8_t>(static_cast<int32_t>(d + kIdctRound) >> kIdctOutputShift);
}

// Coefficients and factors in pixel order; out receives the 64 result bytes, rows top to bottom.
inline void inverse_transform(const int16_t* coefficients, const int32_t* factors, uint8_t* out) {
  uint32_t columns[64];
  for (int col = 0; col < 8; ++col) {
    bool ac = false;
    for (int r = 1; r < 8; ++r) ac |= coefficients[r * 8 + col] != 0;
    if (!ac) {
      uint32_t d = idct_multiply(factors[col], static_cast<uint32_t>(coefficients[col]));
      for (int r = 0; r < 8; ++r) columns[r * 8 + col] = d;
      continue;
    }
    uint32_t x[8];
    for (int r = 0; r < 8; ++r)
      x[r] = idct_multiply(factors[r * 8 + col], static_cast<uint32_t>(coefficients[r * 8 + col]));
    idct_butterfly(x, 1, columns + col, 8);
  }
  for (int r = 0; r < 8; ++r) {
    uint32_t y[8];
    idct_butterfly(columns + r * 8, 1, y, 1);
    for (int k = 0; k < 8; ++k)
      out[r * 8 + k] = static_cast<uint8_t>(static_cast<int32_t>(y[k] + kIdctRound) >> kIdctOutputShift);
  }
}

}  // namespace zerva::video
