// Writes raw frame files: the header, then palette, pixel and other records in any order, and
// files cut at any byte.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace raw_test {

class RawBuilder {
 public:
  RawBuilder(uint32_t frames, int32_t width, int32_t height, int32_t rate_value, const char* signature = "RAWB") {
    bytes_.assign(signature, signature + 4);
    for (uint32_t v : {frames, uint32_t(width), uint32_t(height), uint32_t(rate_value)}) word(v);
  }
  RawBuilder& palette(const std::array<uint8_t, 768>& colours) {
    word(0);
    bytes_.insert(bytes_.end(), colours.begin(), colours.end());
    return *this;
  }
  RawBuilder& pixels(const std::vector<uint8_t>& values) {
    word(1);
    bytes_.insert(bytes_.end(), values.begin(), values.end());
    return *this;
  }
  RawBuilder& record(uint32_t kind) {
    word(kind);
    return *this;
  }
  std::vector<uint8_t> bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  void word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

// Palette colour i is (i, 255 - i, seed + i).
inline std::array<uint8_t, 768> test_palette(uint8_t seed) {
  std::array<uint8_t, 768> colours{};
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = uint8_t(i);
    colours[3 * i + 1] = uint8_t(255 - i);
    colours[3 * i + 2] = uint8_t(seed + i);
  }
  return colours;
}

// width x height pixels, value (seed + 3x + 7y) mod 256, never 0.
inline std::vector<uint8_t> test_pixels(int32_t width, int32_t height, uint8_t seed) {
  std::vector<uint8_t> values;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) values.push_back(uint8_t((seed + 3 * x + 7 * y) % 255 + 1));
  return values;
}

}  // namespace raw_test
