// The audio kernels: the passes of the split complex Fourier transform and the conversion of
// floats into 16-bit samples. Each table is filled once per feature word; the vector routines
// give the same results as the plain ones up to float rounding in the passes (the conversions
// match exactly).
#pragma once

#include <cstdint>

namespace zerva {

struct AudioDsp {
  // Inverse complex transform of m points (a power of two, at least 4) on split arrays holding
  // the input in bit-reversed order; leaves the output in natural order. The twiddles of the
  // pass with half size h (h = 4, 8, ..., m / 2) are entries h .. 2h - 1 of the tables:
  // cos(pi j / h) and sin(pi j / h).
  void (*complex_passes)(float* re, float* im, uint32_t m, const float* twiddle_cos,
                         const float* twiddle_sin);
  // out[2t] = round(re[t] x scale), out[2t + 1] = round(im[t] x scale), t < count, rounded to
  // the nearest (ties to even) and held to -32768 .. 32767.
  void (*pairs_to_int16)(const float* re, const float* im, uint32_t count, float scale, int16_t* out);
  // out[t] = round(in[t] x scale), as above.
  void (*floats_to_int16)(const float* in, uint32_t count, float scale, int16_t* out);
};

const AudioDsp& audio_dsp_plain();

// The first two passes of complex_passes, which every table shares: their twiddles are 1 and i.
void complex_first_passes(float* re, float* im, uint32_t m);

// The fastest table the feature word allows.
const AudioDsp& audio_dsp_for(uint32_t cpu_features);

}  // namespace zerva
