/*
 * Allocates and releases kit image records. Allocation checks the depth and sizes, derives the
 * 4-byte-padded row size and the total, takes a zeroed pixel block from the decoder allocator and
 * fills in the record.
 */
#include "vidkit/input/stills/kit_image.h"

#include <cstring>

#include "decoder/base/allocator.h"

namespace vidkit::stills {

int32_t allocate_kit_image(KitImage* image, int32_t width, int32_t height, int32_t bits) {
  if (!image) return KIT_BAD_IMAGE;
  // The record is zeroed before any check, so every failure leaves it zeroed.
  std::memset(image, 0, sizeof *image);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return KIT_BAD_IMAGE;
  if (width < 1 || height < 1) return KIT_BAD_IMAGE;
  if (width > kMaxSide || height > kMaxSide) return KIT_TOO_LARGE;
  const uint64_t row_bytes = kit_row_bytes(width, bits);
  const uint64_t total = row_bytes * uint64_t(height);
  // For example, 32768 x 32768 at 24 bits has rows of 98304 bytes and totals 3221225472 bytes,
  // which is over 2^31 and gives KIT_TOO_LARGE.
  if (total > kMaxPixelBytes) return KIT_TOO_LARGE;
  auto* pixels = static_cast<uint8_t*>(zerva::allocate_zeroed(size_t(total)));
  if (!pixels) return KIT_NO_MEMORY;
  image->width = width;
  image->height = height;
  image->bits = bits;
  image->row_bytes = int32_t(row_bytes);
  // Index depths report a full table: 2, 16 or 256 entries; 24-bit images report 0.
  image->colors_used = bits <= 8 ? 1 << bits : 0;
  image->pixels = pixels;
  return KIT_OK;
}

void free_kit_image(KitImage* image) {
  if (!image) return;
  zerva::release(image->pixels);
  std::memset(image, 0, sizeof *image);
}

}  // namespace vidkit::stills
