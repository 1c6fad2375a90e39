// Small generated pictures for the picture chain tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "vidkit/input/picture/picture.h"

namespace vidkit::picture::test {

// A picture with its own pixel storage; rows may run bottom-up.
struct OwnedPicture {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> palette;
  PictureView view;
};

inline int bytes_per_pixel(int bits) { return bits / 8; }

// A picture of the given depth with random pixels (rows padded by pad bytes), top-down or
// bottom-up.
inline OwnedPicture random_picture(int bits, int width, int height, std::mt19937* rng,
                                   bool bottom_up = false, int pad = 3) {
  OwnedPicture p;
  const intptr_t step = intptr_t(width) * bytes_per_pixel(bits) + pad;
  p.bytes.resize(size_t(step) * height);
  for (auto& b : p.bytes) b = uint8_t((*rng)());
  if (bits == 8) {
    p.palette.resize(768);
    for (auto& b : p.palette) b = uint8_t((*rng)());
  }
  const uint8_t* start = bottom_up ? p.bytes.data() + size_t(step) * (height - 1) : p.bytes.data();
  p.view = PictureView{start, bottom_up ? -step : step, bits,
                       bits == 8 ? p.palette.data() : nullptr, width, height};
  return p;
}

// A 32-bit top-down picture from pixels given as blue | green << 8 | red << 16 | fourth << 24.
inline OwnedPicture picture_32(int width, int height, const std::vector<uint32_t>& pixels) {
  OwnedPicture p;
  p.bytes.resize(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) p.bytes[i * 4 + c] = uint8_t(pixels[i] >> (8 * c));
  p.view = PictureView{p.bytes.data(), intptr_t(width) * 4, 32, nullptr, width, height};
  return p;
}

// Every pixel of a picture through the fetch, as 32-bit bytes (rows width x 4).
inline std::vector<uint8_t> as_32(const PictureView& v) {
  std::vector<uint8_t> out(size_t(v.width) * v.height * 4);
  std::vector<uint32_t> scratch(v.width);
  for (int y = 0; y < v.height; ++y) {
    const uint32_t* row = fetch_picture_row(v, y, scratch.data());
    for (int x = 0; x < v.width; ++x)
      for (int c = 0; c < 4; ++c) out[(size_t(y) * v.width + x) * 4 + c] = uint8_t(row[x] >> (8 * c));
  }
  return out;
}

inline uint32_t pixel_at(const PictureView& v, int x, int y) {
  std::vector<uint32_t> scratch(v.width);
  return fetch_picture_row(v, y, scratch.data())[x];
}

}  // namespace vidkit::picture::test
