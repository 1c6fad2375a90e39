// The raw sound word: rate x 8 + flags (1 stereo, 2 16-bit), describing headerless sound.
#pragma once

#include <cstdint>

namespace vidkit::sound {

struct RawSoundFormat {
  uint32_t rate = 0;
  uint32_t bits = 8;
  uint32_t channels = 1;
};

constexpr RawSoundFormat decode_raw_sound_word(uint32_t word) {
  return RawSoundFormat{word >> 3, (word & 2) ? 16u : 8u, (word & 1) ? 2u : 1u};
}

// The word of a rate and a kind (bit 0 stereo, bit 1 16 bits; /Y5 gives kind 4, which is 8-bit
// mono), as /Y and /D give them.
constexpr uint32_t make_raw_sound_word(uint32_t rate, uint32_t kind) { return rate * 8 + kind; }

}  // namespace vidkit::sound
