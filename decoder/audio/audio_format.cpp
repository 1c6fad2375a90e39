/*
 * Builds the quantiser step table once and derives a track's block layout from its rate, channel
 * count and transform choice.
 */
#include "decoder/audio/audio_format.h"

#include <cmath>

namespace zerva {

namespace {

struct QuantiserTable {
  float step[kAudioQuantiserCount];
  QuantiserTable() {
    // Each step is computed in double, then rounded to float; entry 15 is about 9.91.
    for (int i = 0; i < kAudioQuantiserCount; ++i) step[i] = static_cast<float>(std::pow(10.0, i * 0.0664));
  }
};

}  // namespace

const float* audio_quantisers() {
  static const QuantiserTable table;
  return table.step;
}

AudioLayout audio_layout(uint32_t rate, uint32_t channels, bool alternative) {
  AudioLayout layout{};
  uint32_t samples = audio_block_samples(rate);
  layout.channels = channels;
  layout.alternative = alternative;
  layout.transform_size = alternative ? samples : samples * channels;
  layout.transforms = alternative ? channels : 1;
  layout.block_bytes = channels * samples * 2;
  layout.overlap_bytes = layout.block_bytes / 16;
  uint32_t effective_rate = alternative ? rate : rate * channels;
  uint32_t half = (effective_rate + 1) / 2;
  layout.half_rate = half;
  uint32_t bands = 0;
  while (bands < kAudioMaxBands && kAudioBandEdgesHz[bands] < half) ++bands;
  layout.band_count = bands;
  uint32_t bins = layout.transform_size / 2;
  // Band starts scale each edge from Hz to bins, rounding down: 44100 Hz stereo standard gives N =
  // 4096, a half rate of 44100 and 2048 bins, so the 15500 Hz edge starts at bin 719.
  for (uint32_t k = 0; k < bands; ++k) layout.band_start[k] = kAudioBandEdgesHz[k] * bins / half;
  layout.band_start[bands] = bins;
  return layout;
}

}  // namespace zerva
