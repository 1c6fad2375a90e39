// Allocation of kit images, shared by every loader and by allocimage/freeimage.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::stills {

constexpr int32_t kMaxSide = 32768;
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;

// Bytes of one row of `bits` per pixel, padded to 4.
constexpr uint64_t kit_row_bytes(int32_t width, int32_t bits) {
  return (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
}

// Fills every field of `image` and allocates its zeroed pixel block. Sizes outside 1 to 32768
// or above 2^31 bytes give KIT_TOO_LARGE, depths other than 1, 4, 8 and 24 KIT_BAD_IMAGE; on
// failure the record is zeroed.
int32_t allocate_kit_image(KitImage* image, int32_t width, int32_t height, int32_t bits);
// Releases the pixel block and zeroes the record; a null record or pixel block is allowed.
void free_kit_image(KitImage* image);

}  // namespace vidkit::stills
