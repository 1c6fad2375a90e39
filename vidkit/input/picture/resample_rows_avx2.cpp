// AVX2 resampler rows: one pixel as one vector of four doubles. The same products and sums as
// the plain routines, lane by lane, without fused multiply-adds. Compiled with -mavx2 and called
// only when the processor and the system support AVX2.
#include <immintrin.h>

#include "vidkit/input/picture/vector_rows.h"

namespace vidkit::picture::avx2 {

void widen(const uint32_t* pixels, int32_t count, double* out) {
  int32_t x = 0;
  // Two pixels per step: the 8 loaded bytes are zero-extended four at a time to 32-bit integers
  // and converted to doubles, and the 4-byte shift brings the second pixel down. An odd last
  // pixel, as with count 3, goes through the single-pixel loop below.
  for (; x + 2 <= count; x += 2, out += 8) {
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + x));
    _mm256_storeu_pd(out, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(two)));
    _mm256_storeu_pd(out + 4, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(two, 4))));
  }
  for (; x < count; ++x, out += 4) {
    const __m128i ints = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(pixels[x])));
    _mm256_storeu_pd(out, _mm256_cvtepi32_pd(ints));
  }
}

namespace {

// Pixel i of a row as four doubles.
inline __m256d pixel_at(const uint32_t* pixels, int32_t i) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(pixels[i]))));
}

}  // namespace

void horizontal(const uint32_t* pixels, const int32_t* first, const Contribution* list,
                int32_t out_width, double* out) {
  int32_t x = 0;
  // Two output pixels at once, so that their chains of additions overlap.
  for (; x + 2 <= out_width; x += 2, out += 8) {
    // first holds out_width + 1 starts, so first[x + 2] exists while x + 2 <= out_width, and b's
    // entries begin where a's end. Each sum still adds its own list in order, so the interleaving
    // gives the same results as the plain routine.
    const Contribution* a = list + first[x];
    const Contribution* a_end = list + first[x + 1];
    const Contribution* b = a_end;
    const Contribution* b_end = list + first[x + 2];
    __m256d sa = _mm256_setzero_pd(), sb = _mm256_setzero_pd();
    for (; a < a_end && b < b_end; ++a, ++b) {
      sa = _mm256_add_pd(sa, _mm256_mul_pd(_mm256_set1_pd(a->weight),
                                           pixel_at(pixels, a->index)));
      sb = _mm256_add_pd(sb, _mm256_mul_pd(_mm256_set1_pd(b->weight),
                                           pixel_at(pixels, b->index)));
    }
    // Whichever output has the longer list finishes alone; the two lists need not be the same
    // length.
    for (; a < a_end; ++a)
      sa = _mm256_add_pd(sa, _mm256_mul_pd(_mm256_set1_pd(a->weight),
                                           pixel_at(pixels, a->index)));
    for (; b < b_end; ++b)
      sb = _mm256_add_pd(sb, _mm256_mul_pd(_mm256_set1_pd(b->weight),
                                           pixel_at(pixels, b->index)));
    _mm256_storeu_pd(out, sa);
    _mm256_storeu_pd(out + 4, sb);
  }
  // An odd last output pixel. An empty list leaves it at zero.
  for (; x < out_width; ++x, out += 4) {
    __m256d s = _mm256_setzero_pd();
    for (const Contribution *c = list + first[x], *end = list + first[x + 1]; c < end; ++c)
      s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(c->weight),
                                         pixel_at(pixels, c->index)));
    _mm256_storeu_pd(out, s);
  }
}

namespace {

// Four sums as final_round gives them, as four 32-bit integers.
inline __m128i round_four(__m256d s) {
  // Sums not above zero are masked to 0, and so is NaN, since the ordered compare is false for it.
  // Sums of 254.5 or more are set to 255 before conversion, and the rest get the offset added.
  const __m256d positive = _mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_GT_OQ);
  const __m256d full = _mm256_cmp_pd(s, _mm256_set1_pd(254.5), _CMP_GE_OQ);
  __m256d v = _mm256_add_pd(s, _mm256_set1_pd(0.4999989867));
  v = _mm256_blendv_pd(v, _mm256_set1_pd(255.0), full);
  v = _mm256_and_pd(positive, v);
  return _mm256_cvtpd_epi32(v);  // to nearest, ties to even
}

inline void store_bytes8(__m128i low, __m128i high, uint8_t* out) {
  // The signed and then the unsigned saturating packs turn eight 32-bit values, already within 0
  // .. 255, into eight bytes, and only the low 8 bytes are stored.
  const __m128i words = _mm_packs_epi32(low, high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

}  // namespace

void scale(const double* row, double weight, size_t count, double* sums) {
  const __m256d w = _mm256_set1_pd(weight);
  size_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm256_storeu_pd(sums + i, _mm256_mul_pd(w, _mm256_loadu_pd(row + i)));
  for (; i < count; ++i) sums[i] = weight * row[i];
}

void accumulate(const double* row, double weight, size_t count, double* sums) {
  const __m256d w = _mm256_set1_pd(weight);
  size_t i = 0;
  // Multiply and add stay two separate instructions, which keeps the rounding of the plain sums[i]
  // += weight * row[i].
  for (; i + 4 <= count; i += 4)
    _mm256_storeu_pd(sums + i, _mm256_add_pd(_mm256_loadu_pd(sums + i),
                                             _mm256_mul_pd(w, _mm256_loadu_pd(row + i))));
  for (; i < count; ++i) sums[i] += weight * row[i];
}

void round(const double* sums, size_t count, uint8_t* out) {
  size_t i = 0;
  // Eight sums per step, the two four-lane roundings of one store_bytes8. The last count % 8 go
  // through final_round.
  for (; i + 8 <= count; i += 8)
    store_bytes8(round_four(_mm256_loadu_pd(sums + i)), round_four(_mm256_loadu_pd(sums + i + 4)),
                 out + i);
  for (; i < count; ++i) out[i] = final_round(sums[i]);
}

void vertical(const double* const* rows, const double* weights, int32_t taps, size_t count,
              uint8_t* out) {
  size_t i = 0;
  // Sixteen doubles, four pixels, per step in four accumulators. Taps are added in rising k from
  // weights[0] * rows[0], the order of the plain routine. taps must be at least 1, since
  // weights[0] and rows[0] are always read.
  for (; i + 16 <= count; i += 16) {
    __m256d s[4];
    const __m256d w0 = _mm256_set1_pd(weights[0]);
    for (int j = 0; j < 4; ++j) s[j] = _mm256_mul_pd(w0, _mm256_loadu_pd(rows[0] + i + 4 * j));
    for (int32_t k = 1; k < taps; ++k) {
      const __m256d w = _mm256_set1_pd(weights[k]);
      const double* r = rows[k] + i;
      for (int j = 0; j < 4; ++j)
        s[j] = _mm256_add_pd(s[j], _mm256_mul_pd(w, _mm256_loadu_pd(r + 4 * j)));
    }
    store_bytes8(round_four(s[0]), round_four(s[1]), out + i);
    store_bytes8(round_four(s[2]), round_four(s[3]), out + i + 8);
  }
  for (; i < count; ++i) {
    double s = weights[0] * rows[0][i];
    for (int32_t k = 1; k < taps; ++k) s += weights[k] * rows[k][i];
    out[i] = final_round(s);
  }
}

}  // namespace vidkit::picture::avx2
