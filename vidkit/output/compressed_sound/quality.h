// The lossy delta quantiser's settings for a quality step: which low bits of a delta may be
// dropped (the delta mask) and how far a reconstructed sample may stray (the error limit).
#pragma once

#include <cstdint>

namespace vidkit::compressed_sound {

struct DeltaQuantiser {
  uint32_t mask;   // 0xFF or 0xFFFF: every delta exact
  uint32_t limit;  // largest error accepted for a masked delta
};

// step: 0 (lossless) to 99; bits: 8 or 16 (anything but 8 counts as 16).
DeltaQuantiser delta_quantiser(uint32_t step, uint32_t bits);

}  // namespace vidkit::compressed_sound
