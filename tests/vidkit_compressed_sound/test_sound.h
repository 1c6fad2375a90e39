// Test sound made here: music-like PCM (a few mixed sines under an envelope, a little noise) in
// any of the four sample formats, and wave files holding it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

namespace test_sound {

inline constexpr double kPi = 3.14159265358979323846;

// frames sample frames of bits (8/16) and channels (1/2), interleaved left first.
inline std::vector<uint8_t> music(uint32_t frames, uint32_t rate, uint32_t bits, uint32_t channels,
                                  uint32_t seed = 1, double loudness = 0.6) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<uint8_t> out;
  out.reserve(size_t(frames) * channels * bits / 8);
  const double tones[3] = {220.0, 330.0 * (1 + seed % 3), 554.37};
  for (uint32_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    const double envelope = 0.55 + 0.45 * std::sin(2 * kPi * 1.3 * t);
    for (uint32_t c = 0; c < channels; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += std::sin(2 * kPi * tones[k] * (1 + 0.01 * c) * t + k) / (k + 1.5);
      v = loudness * envelope * v / 1.6 + 0.01 * noise(random);
      v = std::max(-1.0, std::min(1.0, v));
      if (bits == 8) {
        out.push_back(uint8_t(std::lround(v * 127) + 128));
      } else {
        int32_t s = int32_t(std::lround(v * 32767));
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(s >> 8));
      }
    }
  }
  return out;
}

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::vector<uint8_t> wave(uint32_t rate, uint32_t bits, uint32_t channels, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> out;
  const uint32_t padded = uint32_t(pcm.size() + (pcm.size() & 1));
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(out, 4 + 8 + 16 + 8 + padded);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * bits / 8);
  put16(out, channels * bits / 8);
  put16(out, bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, uint32_t(pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  if (pcm.size() & 1) out.push_back(0);
  return out;
}

// The largest difference between two sample buffers of the same format (sizes must match).
inline int32_t largest_error(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t bits) {
  int32_t worst = 0;
  if (bits == 8) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int32_t(a[i]) - b[i]));
  } else {
    for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
      int32_t x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
      worst = std::max(worst, std::abs(x - y));
    }
  }
  return worst;
}

// Signal to noise ratio in dB of 16-bit `decoded` against `original`.
inline double snr_db(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i + 1 < original.size() && i + 1 < decoded.size(); i += 2) {
    double x = int16_t(original[i] | original[i + 1] << 8), y = int16_t(decoded[i] | decoded[i + 1] << 8);
    signal += x * x;
    noise += (x - y) * (x - y);
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

}  // namespace test_sound
