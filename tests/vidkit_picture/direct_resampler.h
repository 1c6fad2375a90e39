// A direct resampler for the tests: every output byte computed on its own from the formula,
// with the weights worked out again for each output pixel.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vidkit::picture::test {

inline double kernel(int kind, double x) {
  const double a = std::fabs(x);
  if (kind == 1) return a < 1.0 ? 1.0 - a : 0.0;
  if (kind == 2) return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
  if (a < 1.0) return (7.0 / 6.0) * a * a * a - 2.0 * x * x + 8.0 / 9.0;
  if (a < 2.0) return -(7.0 / 18.0) * a * a * a + 2.0 * x * x - (10.0 / 3.0) * a + 16.0 / 9.0;
  return 0.0;
}

inline int reflect(long long j, int n) {
  if (n == 1) return 0;
  while (j < 0 || j >= n) j = j < 0 ? -j : 2LL * n - 2 - j;
  return int(j);
}

struct Tap {
  int index;
  double weight;
};

// The taps of output sample i of an axis of n inputs and k outputs.
inline std::vector<Tap> taps(int kind, int n, int k, int i) {
  const double r = kind == 1 ? 1.0 : kind == 2 ? 0.5 : 2.0;
  const bool ends = n == 1 || k == 1;
  const double d = ends ? double(k) / n : double(k - 1) / (n - 1);
  const double t = ends ? double(int64_t(i) * n) / k : double(int64_t(i) * (n - 1)) / (k - 1);
  std::vector<Tap> out;
  double sum = 0;
  if (d >= 1.0) {
    for (long long j = (long long)std::ceil(t - r); j <= (long long)std::floor(t + r); ++j) {
      out.push_back({reflect(j, n), kernel(kind, t - double(j))});
      sum += out.back().weight;
    }
  } else {
    for (long long j = (long long)std::ceil(t - r / d); j <= (long long)std::floor(t + r / d); ++j) {
      out.push_back({reflect(j, n), d * kernel(kind, (t - double(j)) * d)});
      sum += out.back().weight;
    }
  }
  for (Tap& tap : out) tap.weight /= sum;
  return out;
}

inline uint8_t round_sum(double s) {
  if (!(s > 0)) return 0;
  if (s >= 254.5) return 255;
  return uint8_t(std::nearbyint(s + 0.4999989867));
}

// src: W x H 32-bit pixels, rows W x 4 bytes; answers w x h 32-bit pixels.
inline std::vector<uint8_t> direct_resample(int kind, const std::vector<uint8_t>& src, int W, int H,
                                            int w, int h) {
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const std::vector<Tap> vt = taps(kind, H, h, y);
    for (int x = 0; x < w; ++x) {
      const std::vector<Tap> ht = taps(kind, W, w, x);
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (const Tap& v : vt) {
          double row = 0;
          for (const Tap& hz : ht) row += hz.weight * src[(size_t(v.index) * W + hz.index) * 4 + c];
          sum += v.weight * row;
        }
        out[(size_t(y) * w + x) * 4 + c] = round_sum(sum);
      }
    }
  }
  return out;
}

}  // namespace vidkit::picture::test
