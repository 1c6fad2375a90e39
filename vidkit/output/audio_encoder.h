// The Zerva audio encoder: codes blocks of 16-bit sound into the blocks the audio decoder reads.
// Every band is quantised with a step chosen from a psychoacoustic model (threshold of hearing,
// tonality predicted from the last two blocks, spreading between bands) and the quality step.
// With the standard transform a stereo track's one spectrum holds the channels' common signal in
// its lower half and their difference, mirrored, in its upper half; the model judges every bin at
// the frequency it carries, so that both channels keep the quality a mono track gets.
//
// Use: create the encoder for (rate, channels 1 or 2, alternative transform). Before each
// audio_encode_block, place fresh interleaved 16-bit samples at audio_encoder_input(): a whole
// block (block bytes) the first time, block bytes - overlap bytes later (the encoder keeps the
// overlap from the previous block). Fewer bytes are allowed at the end of the sound; the block
// is then padded by repeating the last sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/audio/audio_format.h"

namespace zerva {

struct AudioEncoder;

// Null when memory runs out, the rate is 0 or the channel count is not 1 or 2.
AudioEncoder* audio_encoder_create(uint32_t rate, uint32_t channels, bool alternative);
void audio_encoder_destroy(AudioEncoder* encoder);  // null allowed

const AudioLayout& audio_encoder_layout(const AudioEncoder* encoder);

// Where the next block's fresh samples go, and how many bytes fit there.
uint8_t* audio_encoder_input(AudioEncoder* encoder, uint32_t* room);

struct AudioEncodedBlock {
  const uint8_t* bits;   // the encoder's buffer, reused by the next block
  uint32_t bytes;        // a multiple of 4
  uint32_t sound_bytes;  // decoded bytes this block accounts for
};

// quality_step from 0 (finest) to 99; bytes_placed at most the room answered above.
AudioEncodedBlock audio_encode_block(AudioEncoder* encoder, uint32_t bytes_placed, int quality_step);

// Bits of the 29-bit float field for v (power, mantissa, sign); exposed for tests.
uint32_t audio_float_field(float v);

}  // namespace zerva
