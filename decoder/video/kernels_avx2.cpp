// AVX2 versions of the inverse transform routines: eight 32-bit lanes hold a whole row, and the
// wrapped 32-bit products take one instruction. Like the SSE2 file, the functions carry their own
// target attribute and the table only picks them when the feature word has AVX2. Exact twins of
// the plain routines, byte for byte.
#include "decoder/video/video_kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "decoder/video/inverse_transform.h"

#define ZERVA_AVX2 __attribute__((target("avx2")))
#define ZERVA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace zerva::video {
namespace {

ZERVA_AVX2_INLINE __m256i idct_multiply8(int32_t k, __m256i v) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(k)), kIdctShift);
}

ZERVA_AVX2_INLINE void butterfly8(const __m256i* x, __m256i* y) {
  __m256i a0 = _mm256_add_epi32(x[0], x[4]), a1 = _mm256_sub_epi32(x[0], x[4]), a2 = _mm256_add_epi32(x[2], x[6]);
  __m256i e = _mm256_sub_epi32(idct_multiply8(kIdctSqrt2, _mm256_sub_epi32(x[2], x[6])), a2);
  __m256i t0 = _mm256_add_epi32(a0, a2), t3 = _mm256_sub_epi32(a0, a2);
  __m256i t1 = _mm256_add_epi32(a1, e), t2 = _mm256_sub_epi32(a1, e);
  __m256i a4 = _mm256_add_epi32(x[5], x[3]), a5 = _mm256_sub_epi32(x[5], x[3]);
  __m256i a6 = _mm256_add_epi32(x[1], x[7]), a7 = _mm256_sub_epi32(x[1], x[7]);
  __m256i b0 = _mm256_add_epi32(a4, a6);
  __m256i b1 = idct_multiply8(kIdctCos, _mm256_add_epi32(a5, a7));
  __m256i b2 = _mm256_add_epi32(_mm256_sub_epi32(idct_multiply8(kIdctSum, a5), b0), b1);
  __m256i b3 = _mm256_sub_epi32(idct_multiply8(kIdctSqrt2, _mm256_sub_epi32(a6, a4)), b2);
  __m256i b4 = _mm256_add_epi32(_mm256_sub_epi32(idct_multiply8(kIdctDifference, a7), b1), b3);
  y[0] = _mm256_add_epi32(t0, b0);
  y[7] = _mm256_sub_epi32(t0, b0);
  y[1] = _mm256_add_epi32(t1, b2);
  y[6] = _mm256_sub_epi32(t1, b2);
  y[2] = _mm256_add_epi32(t2, b3);
  y[5] = _mm256_sub_epi32(t2, b3);
  y[4] = _mm256_add_epi32(t3, b4);
  y[3] = _mm256_sub_epi32(t3, b4);
}

// Rows to columns of an 8 x 8 block of 32-bit values.
ZERVA_AVX2_INLINE void transpose8(__m256i* r) {
  __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Four result rows of eight bytes from four rows of 32-bit values 0-255.
ZERVA_AVX2_INLINE __m256i pack_rows(__m256i r0, __m256i r1, __m256i r2, __m256i r3) {
  // Each 128-bit lane packs its half of every row: the permute puts the halves together.
  __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The transform into two registers of four result rows each; result row r is bytes 8r % 32
// onwards of rows[r / 4].
ZERVA_AVX2_INLINE void transform(const int16_t* coefficients, const int32_t* factors, __m256i rows[2]) {
  __m256i x[8];
  for (int r = 0; r < 8; ++r) {
    __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + r * 8)));
    __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(factors + r * 8));
    x[r] = _mm256_srai_epi32(_mm256_mullo_epi32(c, f), kIdctShift);
  }
  // Columns: t[k] becomes row k after the column pass; transposed, column k of every row.
  __m256i t[8];
  butterfly8(x, t);
  transpose8(t);
  __m256i y[8];
  butterfly8(t, y);
  const __m256i round = _mm256_set1_epi32(kIdctRound);
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  for (int k = 0; k < 8; ++k) y[k] = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(y[k], round), kIdctOutputShift), low_byte);
  transpose8(y);
  rows[0] = pack_rows(y[0], y[1], y[2], y[3]);
  rows[1] = pack_rows(y[4], y[5], y[6], y[7]);
}

// Result row r (0-7) in the low eight bytes.
ZERVA_AVX2_INLINE __m128i result_row(const __m256i rows[2], int r) {
  __m128i half = (r & 2) ? _mm256_extracti128_si256(rows[r >> 2], 1) : _mm256_castsi256_si128(rows[r >> 2]);
  return (r & 1) ? _mm_srli_si128(half, 8) : half;
}

ZERVA_AVX2_INLINE void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
ZERVA_AVX2_INLINE __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

ZERVA_AVX2 void idct_put(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                         ptrdiff_t stride) {
  __m256i rows[2];
  transform(coefficients, factors, rows);
  for (int r = 0; r < 8; ++r) store8(destination + r * stride, result_row(rows, r));
}

ZERVA_AVX2 void idct_put_doubled(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                                 ptrdiff_t stride) {
  __m256i rows[2];
  transform(coefficients, factors, rows);
  for (int r = 0; r < 8; ++r) {
    __m128i eight = result_row(rows, r);
    __m128i doubled = _mm_unpacklo_epi8(eight, eight);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * r * stride), doubled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + (2 * r + 1) * stride), doubled);
  }
}

ZERVA_AVX2 void idct_add(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                         ptrdiff_t stride, const uint8_t* reference, ptrdiff_t reference_stride) {
  __m256i rows[2];
  transform(coefficients, factors, rows);
  // Row by row, each reference row read before its destination row is written.
  for (int r = 0; r < 8; ++r)
    store8(destination + r * stride, _mm_add_epi8(load8(reference + r * reference_stride), result_row(rows, r)));
}

}  // namespace

bool avx2_video_kernels(VideoKernels* k) {
  k->idct_put = idct_put;
  k->idct_put_doubled = idct_put_doubled;
  k->idct_add = idct_add;
  return true;
}

}  // namespace zerva::video

#else

namespace zerva::video {
bool avx2_video_kernels(VideoKernels*) { return false; }
}  // namespace zerva::video

#endif
