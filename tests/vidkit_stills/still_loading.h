// Loading fixtures from memory the way a tool does it: information, an image of the reported
// depth, then the loader.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/vidkit_stills/still_fixtures.h"
#include "vidkit/input/stills/bmp_reader.h"
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/input/stills/pcx_reader.h"
#include "vidkit/input/stills/tga_reader.h"

namespace still_fixtures {

enum class Format { kBmp, kPcx, kTga };

inline const char* format_name(Format f) { return f == Format::kBmp ? "BMP" : f == Format::kPcx ? "PCX" : "TGA"; }

inline int32_t info_of(Format format, const std::vector<uint8_t>& bytes, KitImageInfo* info) {
  const auto glimpse = vidkit::stills::glimpse_of(bytes);
  switch (format) {
    case Format::kBmp: return vidkit::stills::bmp_info(glimpse, info);
    case Format::kPcx: return vidkit::stills::pcx_info(glimpse, info);
    default: return vidkit::stills::tga_info(glimpse, info);
  }
}

inline int32_t load_into(Format format, const std::vector<uint8_t>& bytes, KitImage* image, KitImage* alpha = nullptr) {
  switch (format) {
    case Format::kBmp: return vidkit::stills::bmp_load(bytes, image);
    case Format::kPcx: return vidkit::stills::pcx_load(bytes, image);
    default: return vidkit::stills::tga_load(bytes, image, alpha);
  }
}

// An image released at the end of the scope.
struct OwnedImage {
  KitImage image{};
  OwnedImage() = default;
  OwnedImage(int width, int height, int bits) { EXPECT_EQ(vidkit::stills::allocate_kit_image(&image, width, height, bits), KIT_OK); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { vidkit::stills::free_kit_image(&image); }
};

struct Loaded {
  int32_t info_result = 0, load_result = 0;
  KitImageInfo info{};
  OwnedImage owned;
  const KitImage& image() const { return owned.image; }
};

// Information, then an image of exactly the reported size and depth, then the load.
inline void load_bytes(Format format, const std::vector<uint8_t>& bytes, Loaded* out) {
  out->info_result = info_of(format, bytes, &out->info);
  if (out->info_result != KIT_OK) return;
  EXPECT_EQ(vidkit::stills::allocate_kit_image(&out->owned.image, out->info.width, out->info.height, out->info.bits), KIT_OK);
  out->load_result = load_into(format, bytes, &out->owned.image);
}

}  // namespace still_fixtures
