// SSE2 resampler rows: one pixel as two pairs of doubles. The same products and sums as the plain
// routines, lane by lane. Compiled with -msse2 and called only when the processor has SSE2.
#include <emmintrin.h>

#include "vidkit/input/picture/vector_rows.h"

namespace vidkit::picture::sse2 {

void widen(const uint32_t* pixels, int32_t count, double* out) {
  const __m128i zero = _mm_setzero_si128();
  // Bytes are zero-extended to 16-bit and then to 32-bit lanes, giving four integers. The low two
  // become the first pair of doubles, and the 8-byte shift brings the high two down for the second
  // pair.
  for (int32_t x = 0; x < count; ++x, out += 4) {
    const __m128i bytes = _mm_cvtsi32_si128(int(pixels[x]));
    const __m128i words = _mm_unpacklo_epi8(bytes, zero);
    const __m128i ints = _mm_unpacklo_epi16(words, zero);
    _mm_storeu_pd(out, _mm_cvtepi32_pd(ints));
    _mm_storeu_pd(out + 2, _mm_cvtepi32_pd(_mm_srli_si128(ints, 8)));
  }
}

void horizontal(const uint32_t* pixels, const int32_t* first, const Contribution* list,
                int32_t out_width, double* out) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t x = 0; x < out_width; ++x, out += 4) {
    // low accumulates blue and green, high accumulates red and the fourth byte, each in list order
    // with a separate multiply and add, as in the plain routine.
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
    for (const Contribution *c = list + first[x], *end = list + first[x + 1]; c < end; ++c) {
      const __m128i bytes = _mm_cvtsi32_si128(int(pixels[c->index]));
      const __m128i ints = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
      const __m128d w = _mm_set1_pd(c->weight);
      low = _mm_add_pd(low, _mm_mul_pd(w, _mm_cvtepi32_pd(ints)));
      high = _mm_add_pd(high, _mm_mul_pd(w, _mm_cvtepi32_pd(_mm_srli_si128(ints, 8))));
    }
    _mm_storeu_pd(out, low);
    _mm_storeu_pd(out + 2, high);
  }
}

namespace {

// Two sums as final_round gives them, as two 32-bit integers in the low half.
inline __m128i round_pair(__m128d s) {
  // SSE2 has no blend, so 255 is chosen with and/andnot masks. Sums not above zero, or NaN, still
  // end as 0.
  const __m128d positive = _mm_cmpgt_pd(s, _mm_setzero_pd());
  const __m128d full = _mm_cmpge_pd(s, _mm_set1_pd(254.5));
  __m128d v = _mm_add_pd(s, _mm_set1_pd(0.4999989867));
  v = _mm_or_pd(_mm_and_pd(full, _mm_set1_pd(255.0)), _mm_andnot_pd(full, v));
  v = _mm_and_pd(positive, v);
  return _mm_cvtpd_epi32(v);  // to nearest, ties to even
}

inline void store_bytes8(__m128i a, __m128i b, __m128i c, __m128i d, uint8_t* out) {
  // Each rounded pair sits in the low 64 bits of its register. Joining a with b and c with d gives
  // two vectors of four integers, which the saturating packs turn into eight bytes.
  const __m128i ab = _mm_unpacklo_epi64(a, b), cd = _mm_unpacklo_epi64(c, d);
  const __m128i words = _mm_packs_epi32(ab, cd);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

}  // namespace

void scale(const double* row, double weight, size_t count, double* sums) {
  const __m128d w = _mm_set1_pd(weight);
  size_t i = 0;
  // Two doubles per step, with count % 2 left for the scalar line.
  for (; i + 2 <= count; i += 2) _mm_storeu_pd(sums + i, _mm_mul_pd(w, _mm_loadu_pd(row + i)));
  for (; i < count; ++i) sums[i] = weight * row[i];
}

void accumulate(const double* row, double weight, size_t count, double* sums) {
  const __m128d w = _mm_set1_pd(weight);
  size_t i = 0;
  for (; i + 2 <= count; i += 2)
    _mm_storeu_pd(sums + i, _mm_add_pd(_mm_loadu_pd(sums + i), _mm_mul_pd(w, _mm_loadu_pd(row + i))));
  for (; i < count; ++i) sums[i] += weight * row[i];
}

void round(const double* sums, size_t count, uint8_t* out) {
  size_t i = 0;
  // Eight sums per step, four pairs for one eight-byte store. The remainder goes through
  // final_round.
  for (; i + 8 <= count; i += 8)
    store_bytes8(round_pair(_mm_loadu_pd(sums + i)), round_pair(_mm_loadu_pd(sums + i + 2)),
                 round_pair(_mm_loadu_pd(sums + i + 4)), round_pair(_mm_loadu_pd(sums + i + 6)),
                 out + i);
  for (; i < count; ++i) out[i] = final_round(sums[i]);
}

void vertical(const double* const* rows, const double* weights, int32_t taps, size_t count,
              uint8_t* out) {
  size_t i = 0;
  // Eight doubles, two pixels, per step in four pairs of accumulators, summed over the taps in
  // rising order from weights[0] * rows[0]. taps must be at least 1.
  for (; i + 8 <= count; i += 8) {
    __m128d s[4];
    const __m128d w0 = _mm_set1_pd(weights[0]);
    for (int j = 0; j < 4; ++j) s[j] = _mm_mul_pd(w0, _mm_loadu_pd(rows[0] + i + 2 * j));
    for (int32_t k = 1; k < taps; ++k) {
      const __m128d w = _mm_set1_pd(weights[k]);
      for (int j = 0; j < 4; ++j)
        s[j] = _mm_add_pd(s[j], _mm_mul_pd(w, _mm_loadu_pd(rows[k] + i + 2 * j)));
    }
    store_bytes8(round_pair(s[0]), round_pair(s[1]), round_pair(s[2]), round_pair(s[3]), out + i);
  }
  // The last count % 8 doubles, one at a time, computed exactly as in the plain routine.
  for (; i < count; ++i) {
    double s = weights[0] * rows[0][i];
    for (int32_t k = 1; k < taps; ++k) s += weights[k] * rows[k][i];
    out[i] = final_round(s);
  }
}

}  // namespace vidkit::picture::sse2
