/*
 * Supplies the portable audio kernels and picks between them and the x86 vector tables.
 * complex_first_passes runs the two stages whose twiddles are 1 and i, and complex_passes_plain
 * adds the remaining radix-2 stages, doubling the half size each time. The conversions scale,
 * clamp and round each float into a 16-bit sample. audio_dsp_for prefers AVX2, then SSE2, only in
 * builds with ZERVA_AUDIO_X86, and otherwise returns the plain table.
 */
#include "decoder/audio/audio_dsp.h"

#include <cmath>

#include "decoder/audio/audio_dsp_x86.h"
#include "decoder/base/cpu_features.h"

namespace zerva {

namespace {

void complex_passes_plain(float* re, float* im, uint32_t m, const float* twiddle_cos,
                          const float* twiddle_sin) {
  complex_first_passes(re, im, m);
  // Stages start at half size 4 because the first two are fused; for m = 4 no stage runs here.
  for (uint32_t h = 4; h < m; h *= 2) {
    const float* wc = twiddle_cos + h;
    const float* ws = twiddle_sin + h;
    for (uint32_t g = 0; g < m; g += 2 * h) {
      float* ar = re + g;
      float* ai = im + g;
      float* br = ar + h;
      float* bi = ai + h;
      for (uint32_t j = 0; j < h; ++j) {
        // Butterfly: b is multiplied by cos + i sin, then a + t and a - t replace a and b.
        float tr = br[j] * wc[j] - bi[j] * ws[j];
        float ti = br[j] * ws[j] + bi[j] * wc[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
      }
    }
  }
}

inline int16_t to_sample(float value) {
  if (!(value > -32768.0f)) value = -32768.0f;  // NaN goes low, like the vector routines
  if (value > 32767.0f) value = 32767.0f;
  // Clamping first keeps lrint's result within int16; lrint rounds in the current mode, to nearest
  // even by default.
  return static_cast<int16_t>(std::lrint(value));
}

void pairs_to_int16_plain(const float* re, const float* im, uint32_t count, float scale, int16_t* out) {
  for (uint32_t t = 0; t < count; ++t) {
    out[2 * t] = to_sample(re[t] * scale);
    out[2 * t + 1] = to_sample(im[t] * scale);
  }
}

void floats_to_int16_plain(const float* in, uint32_t count, float scale, int16_t* out) {
  for (uint32_t t = 0; t < count; ++t) out[t] = to_sample(in[t] * scale);
}

constexpr AudioDsp kPlain = {complex_passes_plain, pairs_to_int16_plain, floats_to_int16_plain};

}  // namespace

void complex_first_passes(float* re, float* im, uint32_t m) {
  for (uint32_t g = 0; g < m; g += 4) {
    float a0r = re[g] + re[g + 1], a0i = im[g] + im[g + 1];
    float a1r = re[g] - re[g + 1], a1i = im[g] - im[g + 1];
    float a2r = re[g + 2] + re[g + 3], a2i = im[g + 2] + im[g + 3];
    float a3r = re[g + 2] - re[g + 3], a3i = im[g + 2] - im[g + 3];
    re[g] = a0r + a2r;
    im[g] = a0i + a2i;
    re[g + 2] = a0r - a2r;
    im[g + 2] = a0i - a2i;
    // m must be a multiple of 4. Odd outputs combine a1 with a3 times i: re gets a1r - a3i and im
    // gets a1i + a3r.
    re[g + 1] = a1r - a3i;
    im[g + 1] = a1i + a3r;
    re[g + 3] = a1r + a3i;
    im[g + 3] = a1i - a3r;
  }
}

const AudioDsp& audio_dsp_plain() { return kPlain; }

const AudioDsp& audio_dsp_for(uint32_t cpu_features) {
#if ZERVA_AUDIO_X86
  if (cpu_features & kCpuAvx2) return audio_dsp_avx2();
  if (cpu_features & kCpuSse2) return audio_dsp_sse2();
#endif
  return kPlain;
}

}  // namespace zerva
