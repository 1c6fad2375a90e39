// Pictures the codec tests make, compare and measure. Everything here is portable: the Windows
// tests regenerate the same pictures to check files the native back end wrote.
#pragma once

#include <cstdint>
#include <string>

#include "vidkit/vidkit.h"

namespace codec_tests {

// A kit image that frees itself.
struct OwnedImage {
  KitImage image{};
  OwnedImage() = default;
  OwnedImage(int32_t width, int32_t height, int32_t bits);
  ~OwnedImage();
  void reset(int32_t width, int32_t height, int32_t bits);  // a new zeroed image
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  KitImage* operator->() { return &image; }
  const KitImage* operator->() const { return &image; }
  uint8_t* top_row(int32_t y) { return image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes); }
  const uint8_t* top_row(int32_t y) const {
    return image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes);
  }
};

// The test picture: smooth colour ramps with a few hard edges (24 bits), or the same shapes as
// palette indices below `colours` with a palette of distinct colours (8, 4 and 1 bits).
void draw_test_picture(KitImage& image, int32_t colours, uint32_t seed);
// Grey ramp values 0..2^bits-1 as indices with the grey palette the loaders give (bits <= 8).
void draw_grey_picture(KitImage& image, int32_t bits, bool min_is_white, uint32_t seed);
// The index or colour of pixel (x, y), y from the top, as a 24-bit value (blue low).
uint32_t pixel_at(const KitImage& image, int32_t x, int32_t y);
uint32_t index_at(const KitImage& image, int32_t x, int32_t y);

// Empty when the pictures are identical (size, depth, pixels, and for 8 bits and less the
// palettes over `palette_entries` entries); otherwise where they first differ.
std::string difference(const KitImage& expected, const KitImage& actual, int32_t palette_entries = 256);
// Peak signal-to-noise ratio of two 24-bit pictures of one size, in dB (1000 when identical).
double psnr(const KitImage& expected, const KitImage& actual);

// The image `info` describes, allocated.
void allocate_like(OwnedImage& image, const KitImageInfo& info);

std::string temp_folder();

// True in a Windows build running under Wine, whose imaging component differs from Windows' in
// the ways the tests name where they ask.
bool under_wine();  // a fresh folder for this process, with a trailing separator

}  // namespace codec_tests
