/*
 * Reads the mask from row step / 10, and moves the limit from that row's entry towards the next
 * one by step % 10 tenths.
 */
#include "vidkit/output/compressed_sound/quality.h"

namespace vidkit::compressed_sound {
namespace {

// Indexed by step / 10; the limits have one more entry to interpolate towards.
constexpr uint32_t kMask8[10] = {0xFF, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0};
constexpr uint32_t kLimit8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
constexpr uint32_t kMask16[10] = {0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFC0, 0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800};
constexpr uint32_t kLimit16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

}  // namespace

DeltaQuantiser delta_quantiser(uint32_t step, uint32_t bits) {
  // Keeps i at most 9, so limits[i + 1] stays inside the limit tables.
  step %= 100;
  const uint32_t i = step / 10;
  const uint32_t* limits = bits == 8 ? kLimit8 : kLimit16;
  const uint32_t mask = bits == 8 ? kMask8[i] : kMask16[i];
  // Step 25 at 16 bits: i = 2, and the limit is 8 + (16 - 8) * 5 / 10 = 12.
  return {mask, limits[i] + (limits[i + 1] - limits[i]) * (step % 10) / 10};
}

}  // namespace vidkit::compressed_sound
