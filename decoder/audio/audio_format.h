// The Zerva audio coding's constants and block layout, shared by the decoder and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerva {

// Band edges in Hz; a track uses the edges below its half rate.
constexpr int kAudioMaxBands = 25;
inline constexpr uint32_t kAudioBandEdgesHz[kAudioMaxBands] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270, 1480, 1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

// Quantiser steps: entry i = 10^(0.0664 i). Indexes of 96 and more in a block mean 95.
constexpr int kAudioQuantiserCount = 96;
const float* audio_quantisers();

// Lengths of a long coefficient run, in groups of 8 coefficients.
constexpr int kAudioRunGroup = 8;
inline constexpr uint8_t kAudioRunLengths[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// Bits of the block fields.
constexpr int kAudioFloatPowerBits = 5;
constexpr int kAudioFloatMantissaBits = 23;
constexpr int kAudioFloatBits = kAudioFloatPowerBits + kAudioFloatMantissaBits + 1;
constexpr int kAudioBandIndexBits = 8;
constexpr int kAudioRunWidthBits = 4;
constexpr int kAudioRunLengthBits = 4;
constexpr int kAudioAlternativeLeadBits = 2;  // once per block, ignored by the decoder

// Samples per channel in one block: 512 below 22050 Hz, 1024 below 44100 Hz, else 2048.
constexpr uint32_t audio_block_samples(uint32_t rate) {
  return rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
}

// How a track of (rate, channels, transform) lays out its blocks.
struct AudioLayout {
  uint32_t transform_size;  // N: block samples x channels (standard), block samples (alternative)
  uint32_t transforms;      // per block: 1 (standard), channels (alternative)
  uint32_t channels;
  bool alternative;
  uint32_t block_bytes;     // 16-bit output of one block, all channels
  uint32_t overlap_bytes;   // block bytes / 16, blended into the next block
  uint32_t half_rate;       // (effective rate + 1) / 2; the standard transform counts all channels
  uint32_t band_count;      // 0 to 25 (0 only for a rate of 0)
  // Band k covers complex bins band_start[k] .. band_start[k + 1] - 1, that is coefficients
  // 2 band_start[k] .. 2 band_start[k + 1] - 1; band_start[band_count] = N / 2. The first start
  // is 0 here; the decoder treats it as 1 (coefficients 0 and 1 are sent as floats).
  uint32_t band_start[kAudioMaxBands + 1];

  uint32_t delivered_bytes() const { return block_bytes - overlap_bytes; }
};

// channels must be 1 or 2.
AudioLayout audio_layout(uint32_t rate, uint32_t channels, bool alternative);

}  // namespace zerva
