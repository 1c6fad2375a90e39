// SSE2 versions of the block routines. The functions carry their own target attribute so that
// the 32-bit build still runs on processors without SSE2 (the table only picks them when the
// feature word has it). Exact twins of the plain routines, byte for byte.
#include "decoder/video/video_kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include "decoder/video/inverse_transform.h"

// The inline variant also carries the SSE2 target so that the helpers can be inlined into the SSE2
// routines; always_inline keeps them from becoming separate calls.
#define ZERVA_SSE2 __attribute__((target("sse2")))
#define ZERVA_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline

namespace zerva::video {
namespace {

// load8 fills the low eight bytes and zeroes the upper half, store8 writes only the low eight
// bytes, and store16 writes all sixteen without needing alignment.
ZERVA_SSE2_INLINE __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
ZERVA_SSE2_INLINE void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
ZERVA_SSE2_INLINE void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Low 32 bits of the lane products: the plain routine's wrapped multiply.
ZERVA_SSE2_INLINE __m128i multiply_low(__m128i a, __m128i b) {
  // _mm_mul_epu32 multiplies only lanes 0 and 2 into 64-bit products, so shifting each 64-bit half
  // right by 32 brings lanes 1 and 3 into those positions. The shuffles gather each product's low
  // 32 bits into lanes 0 and 1, and the unpack interleaves them back into lane order 0, 1, 2, 3.
  // The low 32 bits of a product are the same for signed and unsigned operands, so signed lanes
  // come out right.
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Fixed-point scaling of four lanes: the wrapped product with k, then an arithmetic shift by
// kIdctShift.
ZERVA_SSE2_INLINE __m128i idct_multiply4(int32_t k, __m128i v) {
  return _mm_srai_epi32(multiply_low(v, _mm_set1_epi32(k)), kIdctShift);
}

// One 8-point transform on four independent lanes: x[i] holds input i of four columns, and y[i]
// receives output i. Every read of x comes before the first write to y.
ZERVA_SSE2_INLINE void butterfly4(const __m128i* x, __m128i* y) {
  __m128i a0 = _mm_add_epi32(x[0], x[4]), a1 = _mm_sub_epi32(x[0], x[4]), a2 = _mm_add_epi32(x[2], x[6]);
  __m128i e = _mm_sub_epi32(idct_multiply4(kIdctSqrt2, _mm_sub_epi32(x[2], x[6])), a2);
  __m128i t0 = _mm_add_epi32(a0, a2), t3 = _mm_sub_epi32(a0, a2);
  __m128i t1 = _mm_add_epi32(a1, e), t2 = _mm_sub_epi32(a1, e);
  __m128i a4 = _mm_add_epi32(x[5], x[3]), a5 = _mm_sub_epi32(x[5], x[3]);
  __m128i a6 = _mm_add_epi32(x[1], x[7]), a7 = _mm_sub_epi32(x[1], x[7]);
  __m128i b0 = _mm_add_epi32(a4, a6);
  __m128i b1 = idct_multiply4(kIdctCos, _mm_add_epi32(a5, a7));
  __m128i b2 = _mm_add_epi32(_mm_sub_epi32(idct_multiply4(kIdctSum, a5), b0), b1);
  __m128i b3 = _mm_sub_epi32(idct_multiply4(kIdctSqrt2, _mm_sub_epi32(a6, a4)), b2);
  __m128i b4 = _mm_add_epi32(_mm_sub_epi32(idct_multiply4(kIdctDifference, a7), b1), b3);
  y[0] = _mm_add_epi32(t0, b0);
  y[7] = _mm_sub_epi32(t0, b0);
  y[1] = _mm_add_epi32(t1, b2);
  y[6] = _mm_sub_epi32(t1, b2);
  y[2] = _mm_add_epi32(t2, b3);
  y[5] = _mm_sub_epi32(t2, b3);
  y[4] = _mm_add_epi32(t3, b4);
  y[3] = _mm_sub_epi32(t3, b4);
}

// Transposes a 4x4 block of 32-bit lanes: a=(a0,a1,a2,a3) becomes (a0,b0,c0,d0), b becomes
// (a1,b1,c1,d1), and so on.
ZERVA_SSE2_INLINE void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
  __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab_lo, cd_lo);
  b = _mm_unpackhi_epi64(ab_lo, cd_lo);
  c = _mm_unpacklo_epi64(ab_hi, cd_hi);
  d = _mm_unpackhi_epi64(ab_hi, cd_hi);
}

// The transform into four registers of two result rows each. The column shortcut of the plain
// routine gives the same values as the full butterfly, so every column takes the butterfly.
ZERVA_SSE2_INLINE void transform(const int16_t* coefficients, const int32_t* factors, __m128i rows[4]) {
  // cols[h][r]: row r of columns 4h to 4h+3 after the column pass.
  __m128i cols[2][8];
  // Column pass: h = 0 handles columns 0 to 3 and h = 1 handles columns 4 to 7. Each row
  // contributes four dequantised values, and the butterfly runs down the columns.
  for (int h = 0; h < 2; ++h) {
    __m128i x[8];
    for (int r = 0; r < 8; ++r) {
      __m128i c16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefficients + r * 8 + 4 * h));
      // Unpacking a 16-bit value with itself puts it in both halves of a 32-bit lane, and the
      // arithmetic shift by 16 then sign-extends it: -3 (0xFFFD) becomes 0xFFFDFFFD, then
      // 0xFFFFFFFD.
      __m128i c32 = _mm_srai_epi32(_mm_unpacklo_epi16(c16, c16), 16);
      __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + r * 8 + 4 * h));
      x[r] = _mm_srai_epi32(multiply_low(c32, f), kIdctShift);
    }
    butterfly4(x, cols[h]);
  }
  // Transpose so that t[g][k] holds column k of rows 4g to 4g+3.
  __m128i t[2][8];
  // The 8x8 result is four 4x4 tiles. Tile (rows 4g to 4g+3, columns 4h to 4h+3) is transposed
  // into t[g][4h..4h+3], so the second butterfly runs along rows.
  for (int g = 0; g < 2; ++g)
    for (int h = 0; h < 2; ++h) {
      __m128i a = cols[h][4 * g], b = cols[h][4 * g + 1], c = cols[h][4 * g + 2], d = cols[h][4 * g + 3];
      transpose4(a, b, c, d);
      t[g][4 * h] = a;
      t[g][4 * h + 1] = b;
      t[g][4 * h + 2] = c;
      t[g][4 * h + 3] = d;
    }
  const __m128i round = _mm_set1_epi32(kIdctRound);
  // Masking to 0-255 before the saturating packs makes them pass each byte unchanged, so the
  // stored pixel is the low byte of the rounded, shifted value: 300 gives 44 and -1 gives 255.
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  for (int g = 0; g < 2; ++g) {
    __m128i y[8];
    butterfly4(t[g], y);
    for (int k = 0; k < 8; ++k)
      y[k] = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(y[k], round), kIdctOutputShift), low_byte);
    // Back to rows: y[k] holds column k of rows 4g..4g+3.
    transpose4(y[0], y[1], y[2], y[3]);
    transpose4(y[4], y[5], y[6], y[7]);
    // After the transposes y[0] holds columns 0 to 3 of row 4g and y[4] holds columns 4 to 7, so
    // r0 is all of row 4g. In the same way r1 to r3 are rows 4g+1 to 4g+3.
    __m128i r0 = _mm_packs_epi32(y[0], y[4]), r1 = _mm_packs_epi32(y[1], y[5]);
    __m128i r2 = _mm_packs_epi32(y[2], y[6]), r3 = _mm_packs_epi32(y[3], y[7]);
    // Each result register holds one row in its low eight bytes and the next row in its high eight
    // bytes.
    rows[2 * g] = _mm_packus_epi16(r0, r1);
    rows[2 * g + 1] = _mm_packus_epi16(r2, r3);
  }
}

// rows[i] carries rows 2i and 2i+1, and shifting by eight bytes moves the second row into the low
// half for store8.
ZERVA_SSE2 void idct_put(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                         ptrdiff_t stride) {
  __m128i rows[4];
  transform(coefficients, factors, rows);
  for (int i = 0; i < 4; ++i) {
    store8(destination + 2 * i * stride, rows[i]);
    store8(destination + (2 * i + 1) * stride, _mm_srli_si128(rows[i], 8));
  }
}

// Unpacking a register with itself duplicates each of its low eight bytes (p0 p0 p1 p1 ...),
// giving 16 pixels that are written to two destination rows.
ZERVA_SSE2_INLINE void put_row_doubled(uint8_t* destination, ptrdiff_t stride, __m128i eight) {
  __m128i doubled = _mm_unpacklo_epi8(eight, eight);
  store16(destination, doubled);
  store16(destination + stride, doubled);
}

// Produces a 16x16 block in which transform row j fills destination rows 2j and 2j+1, so rows 2i
// and 2i+1 land at 4i and 4i+2.
ZERVA_SSE2 void idct_put_doubled(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                                 ptrdiff_t stride) {
  __m128i rows[4];
  transform(coefficients, factors, rows);
  for (int i = 0; i < 4; ++i) {
    put_row_doubled(destination + 4 * i * stride, stride, rows[i]);
    put_row_doubled(destination + (4 * i + 2) * stride, stride, _mm_srli_si128(rows[i], 8));
  }
}

// _mm_add_epi8 wraps modulo 256. Each reference row is loaded before its destination row is
// stored, which keeps the result right when the reference overlaps the destination.
ZERVA_SSE2 void idct_add(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                         ptrdiff_t stride, const uint8_t* reference, ptrdiff_t reference_stride) {
  __m128i rows[4];
  transform(coefficients, factors, rows);
  for (int i = 0; i < 4; ++i) {
    __m128i first = load8(reference + 2 * i * reference_stride);
    store8(destination + 2 * i * stride, _mm_add_epi8(first, rows[i]));
    __m128i second = load8(reference + (2 * i + 1) * reference_stride);
    store8(destination + (2 * i + 1) * stride, _mm_add_epi8(second, _mm_srli_si128(rows[i], 8)));
  }
}

// Eight rows of eight bytes; each row is loaded whole before it is stored.
ZERVA_SSE2 void copy_block(uint8_t* destination, ptrdiff_t stride, const uint8_t* source, ptrdiff_t source_stride) {
  for (int r = 0; r < 8; ++r) store8(destination + r * stride, load8(source + r * source_stride));
}

ZERVA_SSE2 void residue_add(uint8_t* destination, ptrdiff_t stride, const uint8_t* reference,
                            ptrdiff_t reference_stride, const int8_t* residue) {
  for (int r = 0; r < 8; ++r) {
    // The residue is packed eight bytes per row. Reading it as unsigned bytes is exact because
    // wrapped byte addition gives the same bits for signed and unsigned values.
    __m128i delta = load8(reinterpret_cast<const uint8_t*>(residue) + r * 8);
    store8(destination + r * stride, _mm_add_epi8(load8(reference + r * reference_stride), delta));
  }
}

ZERVA_SSE2 void add_constant(uint8_t* destination, ptrdiff_t stride, const uint8_t* reference,
                             ptrdiff_t reference_stride, uint8_t value) {
  // The cast to char keeps the bit pattern: 200 is passed as -56 and is still 0xC8 in every lane.
  __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (int r = 0; r < 8; ++r) store8(destination + r * stride, _mm_add_epi8(load8(reference + r * reference_stride), v));
}

ZERVA_SSE2 void fill_block(uint8_t* destination, ptrdiff_t stride, uint8_t value) {
  __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (int r = 0; r < 8; ++r) store8(destination + r * stride, v);
}

ZERVA_SSE2 void fill_doubled(uint8_t* destination, ptrdiff_t stride, uint8_t value) {
  __m128i v = _mm_set1_epi8(static_cast<char>(value));
  // Sixteen rows of sixteen bytes, the doubled size of fill_block.
  for (int r = 0; r < 16; ++r) store16(destination + r * stride, v);
}

// Row r of a pattern block as eight bytes in the low half.
ZERVA_SSE2_INLINE __m128i pattern_row(uint8_t bits, __m128i colour1, __m128i colour2, __m128i bit_masks) {
  // Every lane gets the row's pattern byte ANDed with its own bit mask, so a lane equals its mask
  // only when that bit is set. cmpeq turns this into 0xFF or 0x00, which selects colour2 or
  // colour1. For example, with bits 0x05 and masks 1, 2, 4, ..., columns 0 and 2 take colour2.
  __m128i spread = _mm_and_si128(_mm_set1_epi8(static_cast<char>(bits)), bit_masks);
  __m128i chosen = _mm_cmpeq_epi8(spread, bit_masks);
  return _mm_or_si128(_mm_and_si128(chosen, colour2), _mm_andnot_si128(chosen, colour1));
}

ZERVA_SSE2 void pattern_block(uint8_t* destination, ptrdiff_t stride, uint8_t colour1, uint8_t colour2,
                              const uint8_t* patterns) {
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(colour1)), c2 = _mm_set1_epi8(static_cast<char>(colour2));
  // -128 is 0x80 as a char. The upper eight masks repeat the lower ones, but only the low half is
  // stored.
  const __m128i masks = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  for (int r = 0; r < 8; ++r) store8(destination + r * stride, pattern_row(patterns[r], c1, c2, masks));
}

ZERVA_SSE2 void pattern_doubled(uint8_t* destination, ptrdiff_t stride, uint8_t colour1, uint8_t colour2,
                                const uint8_t* patterns) {
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(colour1)), c2 = _mm_set1_epi8(static_cast<char>(colour2));
  // Each bit chooses two neighbouring pixels.
  const __m128i masks = _mm_setr_epi8(1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, -128, -128);
  for (int r = 0; r < 8; ++r) {
    __m128i row = pattern_row(patterns[r], c1, c2, masks);
    store16(destination + 2 * r * stride, row);
    store16(destination + (2 * r + 1) * stride, row);
  }
}

ZERVA_SSE2 void put_block(uint8_t* destination, ptrdiff_t stride, const uint8_t* pixels) {
  // The source pixels are contiguous, so row r starts at pixels + 8r.
  for (int r = 0; r < 8; ++r) store8(destination + r * stride, load8(pixels + r * 8));
}

ZERVA_SSE2 void put_doubled(uint8_t* destination, ptrdiff_t stride, const uint8_t* pixels) {
  // Each of the eight source rows becomes two 16-pixel destination rows.
  for (int r = 0; r < 8; ++r) put_row_doubled(destination + 2 * r * stride, stride, load8(pixels + r * 8));
}

}  // namespace

// Overwrites twelve of the thirteen table entries. expand_runs keeps whatever the caller had
// already stored there.
bool sse2_video_kernels(VideoKernels* k) {
  k->idct_put = idct_put;
  k->idct_put_doubled = idct_put_doubled;
  k->idct_add = idct_add;
  k->copy_block = copy_block;
  k->residue_add = residue_add;
  k->add_constant = add_constant;
  k->fill_block = fill_block;
  k->fill_doubled = fill_doubled;
  k->pattern_block = pattern_block;
  k->pattern_doubled = pattern_doubled;
  k->put_block = put_block;
  k->put_doubled = put_doubled;
  return true;
}

}  // namespace zerva::video

#else

namespace zerva::video {
// Builds without x86 leave the table untouched and report that no SSE2 versions exist.
bool sse2_video_kernels(VideoKernels*) { return false; }
}  // namespace zerva::video

#endif
