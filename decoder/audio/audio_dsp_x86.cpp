/*
 * Supplies SSE2 and AVX2 versions of the three audio kernels: the butterfly passes of the complex
 * transform, and two converters that scale floats to saturated 16-bit samples. Each complex
 * routine first runs the scalar complex_first_passes. It then runs passes of half size h = 4, 8, …
 * below m, reading each pass's twiddles at offset h of the cos and sin tables. Each converter
 * processes whole vectors and hands the remainder to a narrower routine: AVX2 to SSE2, SSE2 to the
 * plain one.
 */
#include "decoder/audio/audio_dsp_x86.h"

#if ZERVA_AUDIO_X86

#include <immintrin.h>

#include "decoder/audio/audio_dsp.h"

namespace zerva {

namespace {

// One pass of half size h (4 or more), four butterflies at a time.
__attribute__((target("sse2"))) void pass_sse2(float* re, float* im, uint32_t m, uint32_t h, const float* wc,
                                               const float* ws) {
  // Each group spans 2h values, a in its first half and b in its second, and each butterfly turns
  // (a, b) into (a + w b, a - w b) with w = c + i s. With m a power of two and h at least 4, 2h
  // divides m and 4 divides h, so no butterfly is left over.
  for (uint32_t g = 0; g < m; g += 2 * h) {
    float* ar = re + g;
    float* ai = im + g;
    float* br = ar + h;
    float* bi = ai + h;
    for (uint32_t j = 0; j < h; j += 4) {
      __m128 c = _mm_loadu_ps(wc + j), s = _mm_loadu_ps(ws + j);
      __m128 xr = _mm_loadu_ps(br + j), xi = _mm_loadu_ps(bi + j);
      // The a values are loaded only after t is formed, and both halves are written back in place.
      __m128 tr = _mm_sub_ps(_mm_mul_ps(xr, c), _mm_mul_ps(xi, s));
      __m128 ti = _mm_add_ps(_mm_mul_ps(xr, s), _mm_mul_ps(xi, c));
      __m128 yr = _mm_loadu_ps(ar + j), yi = _mm_loadu_ps(ai + j);
      _mm_storeu_ps(br + j, _mm_sub_ps(yr, tr));
      _mm_storeu_ps(bi + j, _mm_sub_ps(yi, ti));
      _mm_storeu_ps(ar + j, _mm_add_ps(yr, tr));
      _mm_storeu_ps(ai + j, _mm_add_ps(yi, ti));
    }
  }
}

// The first two passes stay scalar: their groups of four do not fill a vector without shuffles.
__attribute__((target("sse2"))) void complex_passes_sse2(float* re, float* im, uint32_t m,
                                                         const float* twiddle_cos,
                                                         const float* twiddle_sin) {
  complex_first_passes(re, im, m);
  // For m = 512 this runs h = 4, 8, …, 256, seven passes; for m of 4 or less no vector pass runs.
  for (uint32_t h = 4; h < m; h *= 2) pass_sse2(re, im, m, h, twiddle_cos + h, twiddle_sin + h);
}

__attribute__((target("sse2"))) inline __m128i to_int32_sse2(__m128 v, __m128 scale) {
  v = _mm_mul_ps(v, scale);
  v = _mm_max_ps(v, _mm_set1_ps(-32768.0f));  // NaN gives the second operand
  v = _mm_min_ps(v, _mm_set1_ps(32767.0f));
  // The clamp keeps every value within int16 before packing; the conversion rounds by the current
  // mode, nearest-even by default, so 2.5 becomes 2.
  return _mm_cvtps_epi32(v);
}

__attribute__((target("sse2"))) void pairs_to_int16_sse2(const float* re, const float* im, uint32_t count,
                                                         float scale, int16_t* out) {
  __m128 k = _mm_set1_ps(scale);
  uint32_t t = 0;
  for (; t + 4 <= count; t += 4) {
    __m128 r = _mm_loadu_ps(re + t), i = _mm_loadu_ps(im + t);
    // unpacklo gives r0 i0 r1 i1 and unpackhi r2 i2 r3 i3, so the eight packed values are the four
    // pairs interleaved, stored from out[2t].
    __m128i lo = to_int32_sse2(_mm_unpacklo_ps(r, i), k);
    __m128i hi = to_int32_sse2(_mm_unpackhi_ps(r, i), k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * t), _mm_packs_epi32(lo, hi));
  }
  // For count = 7 the loop covers pairs 0 to 3 and the plain routine converts pairs 4 to 6.
  if (t < count) audio_dsp_plain().pairs_to_int16(re + t, im + t, count - t, scale, out + 2 * t);
}

__attribute__((target("sse2"))) void floats_to_int16_sse2(const float* in, uint32_t count, float scale,
                                                          int16_t* out) {
  __m128 k = _mm_set1_ps(scale);
  uint32_t t = 0;
  for (; t + 8 <= count; t += 8) {
    __m128i lo = to_int32_sse2(_mm_loadu_ps(in + t), k);
    __m128i hi = to_int32_sse2(_mm_loadu_ps(in + t + 4), k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), _mm_packs_epi32(lo, hi));
  }
  if (t < count) audio_dsp_plain().floats_to_int16(in + t, count - t, scale, out + t);
}

__attribute__((target("avx2"))) void complex_passes_avx2(float* re, float* im, uint32_t m,
                                                         const float* twiddle_cos,
                                                         const float* twiddle_sin) {
  complex_first_passes(re, im, m);
  uint32_t h = 4;
  // At h = 4 a group has only four butterflies, half an AVX2 vector, so that pass uses the SSE2
  // routine; for m = 8 it is the only pass.
  if (h < m) {
    pass_sse2(re, im, m, h, twiddle_cos + h, twiddle_sin + h);
    h *= 2;
  }
  for (; h < m; h *= 2) {
    const float* wc = twiddle_cos + h;
    const float* ws = twiddle_sin + h;
    for (uint32_t g = 0; g < m; g += 2 * h) {
      float* ar = re + g;
      float* ai = im + g;
      float* br = ar + h;
      float* bi = ai + h;
      for (uint32_t j = 0; j < h; j += 8) {
        __m256 c = _mm256_loadu_ps(wc + j), s = _mm256_loadu_ps(ws + j);
        __m256 xr = _mm256_loadu_ps(br + j), xi = _mm256_loadu_ps(bi + j);
        // No fused multiply-add: the results stay those of the other routines.
        __m256 tr = _mm256_sub_ps(_mm256_mul_ps(xr, c), _mm256_mul_ps(xi, s));
        __m256 ti = _mm256_add_ps(_mm256_mul_ps(xr, s), _mm256_mul_ps(xi, c));
        __m256 yr = _mm256_loadu_ps(ar + j), yi = _mm256_loadu_ps(ai + j);
        _mm256_storeu_ps(br + j, _mm256_sub_ps(yr, tr));
        _mm256_storeu_ps(bi + j, _mm256_sub_ps(yi, ti));
        _mm256_storeu_ps(ar + j, _mm256_add_ps(yr, tr));
        _mm256_storeu_ps(ai + j, _mm256_add_ps(yi, ti));
      }
    }
  }
}

__attribute__((target("avx2"))) inline __m256i to_int32_avx2(__m256 v, __m256 scale) {
  v = _mm256_mul_ps(v, scale);
  v = _mm256_max_ps(v, _mm256_set1_ps(-32768.0f));
  v = _mm256_min_ps(v, _mm256_set1_ps(32767.0f));
  return _mm256_cvtps_epi32(v);
}

__attribute__((target("avx2"))) void pairs_to_int16_avx2(const float* re, const float* im, uint32_t count,
                                                         float scale, int16_t* out) {
  __m256 k = _mm256_set1_ps(scale);
  uint32_t t = 0;
  for (; t + 8 <= count; t += 8) {
    __m256 r = _mm256_loadu_ps(re + t), i = _mm256_loadu_ps(im + t);
    // Lanes: lo = r0 i0 r1 i1 | r4 i4 r5 i5, hi = r2 i2 r3 i3 | r6 i6 r7 i7.
    __m256i lo = to_int32_avx2(_mm256_unpacklo_ps(r, i), k);
    __m256i hi = to_int32_avx2(_mm256_unpackhi_ps(r, i), k);
    // packs works per 128-bit lane: r0 i0 r1 i1 r2 i2 r3 i3 | r4 .. i7, already in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * t), _mm256_packs_epi32(lo, hi));
  }
  // The remainder, fewer than 8 pairs, goes to the SSE2 routine, which takes 4 at a time and
  // passes the last 0 to 3 to the plain one.
  if (t < count) pairs_to_int16_sse2(re + t, im + t, count - t, scale, out + 2 * t);
}

__attribute__((target("avx2"))) void floats_to_int16_avx2(const float* in, uint32_t count, float scale,
                                                          int16_t* out) {
  __m256 k = _mm256_set1_ps(scale);
  uint32_t t = 0;
  for (; t + 16 <= count; t += 16) {
    __m256i lo = to_int32_avx2(_mm256_loadu_ps(in + t), k);
    __m256i hi = to_int32_avx2(_mm256_loadu_ps(in + t + 8), k);
    __m256i packed = _mm256_packs_epi32(lo, hi);  // 0-3 8-11 | 4-7 12-15
    // 0xD8 takes the 64-bit quarters in order 0, 2, 1, 3, which restores 0-3 4-7 8-11 12-15.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + t), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  if (t < count) floats_to_int16_sse2(in + t, count - t, scale, out + t);
}

// Both tables hold only function pointers, so they are constants with static storage, and the two
// accessors below return references to them.
constexpr AudioDsp kSse2 = {complex_passes_sse2, pairs_to_int16_sse2, floats_to_int16_sse2};
constexpr AudioDsp kAvx2 = {complex_passes_avx2, pairs_to_int16_avx2, floats_to_int16_avx2};

}  // namespace

const AudioDsp& audio_dsp_sse2() { return kSse2; }
const AudioDsp& audio_dsp_avx2() { return kAvx2; }

}  // namespace zerva

#endif
