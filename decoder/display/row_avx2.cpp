// AVX2 row kernels: 32 pixels per step, the same 16-bit arithmetic as the SSE2 kernels. Compiled
// with -mavx2 and called only when the processor (and the system) supports AVX2. Packed YUV
// doubled in width is left to the SSE2 kernels.
#include <immintrin.h>

#include <cstring>

#include "decoder/display/row_kernels.h"

namespace zerva::avx2 {
namespace {

// The row's pointers read one by one into locals: copying the record whole would load it right
// after the caller's separate stores, and the stores of a kernel could alias it.
struct Planes {
  const uint8_t* y;
  const uint8_t* cr;
  const uint8_t* cb;
  const uint8_t* a;
};
inline Planes planes_of(const RowSource& in) {
  Planes p;
  p.y = in.y;
  p.cr = in.cr;
  p.cb = in.cb;
  p.a = in.a;
  return p;
}

struct Constants {
  __m256i luma_scale, chroma_scale, floor;
  __m256i constant[3];  // lanes alternate even and odd columns
};

Constants load_constants(const RowContext& ctx) {
  Constants k;
  k.luma_scale = _mm256_set1_epi16(kFixedLumaScale);
  k.chroma_scale = _mm256_set1_epi16(kFixedChromaScale);
  k.floor = _mm256_set1_epi16(kFixedFloor);
  for (int c = 0; c < 3; ++c) {
    const int even = ctx.fixed_constant[c][0], odd = ctx.fixed_constant[c][1];
    k.constant[c] = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(odd) << 16) |
                                                       static_cast<uint16_t>(even)));
  }
  return k;
}

inline __m256i widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Channels of 32 pixels as 0-4095, pixels 0-15 in [..][0] and 16-31 in [..][1], in order.
inline void channels(const uint8_t* y, const uint8_t* cr, const uint8_t* cb, const Constants& k,
                     __m256i out[3][2]) {
  const __m256i luma[2] = {_mm256_mulhi_epi16(_mm256_slli_epi16(widen16(y), 6), k.luma_scale),
                           _mm256_mulhi_epi16(_mm256_slli_epi16(widen16(y + 16), 6),
                                              k.luma_scale)};
  const __m256i e = _mm256_mulhi_epi16(_mm256_slli_epi16(widen16(cb), 4), k.chroma_scale);
  const __m256i d = _mm256_mulhi_epi16(_mm256_slli_epi16(widen16(cr), 5), k.chroma_scale);
  const __m256i zero = _mm256_setzero_si256();
  __m256i term[3] = {_mm256_add_epi16(d, d), _mm256_sub_epi16(_mm256_sub_epi16(zero, e), d),
                     _mm256_add_epi16(_mm256_slli_epi16(e, 2), e)};
  for (int c = 0; c < 3; ++c) {
    // Quadwords 0 2 1 3, so that the in-lane unpacks give colour pairs for pixels in order.
    const __m256i t = _mm256_permute4x64_epi64(term[c], 0xD8);
    const __m256i pairs[2] = {_mm256_unpacklo_epi16(t, t), _mm256_unpackhi_epi16(t, t)};
    for (int h = 0; h < 2; ++h) {
      const __m256i sum = _mm256_adds_epi16(_mm256_add_epi16(luma[h], pairs[h]), k.constant[c]);
      out[c][h] = _mm256_subs_epu16(sum, k.floor);
    }
  }
}

// The 24- and 32-bit formats carry no dither, so a channel's constant is the same for both
// pixels of a pair: it joins the colour term before the term is doubled into pairs, and the floor
// comes off with it. The sum then stays inside 16 bits, and the arithmetic shift by 4 followed by
// packing with unsigned saturation clamps exactly as the saturating add, the saturating removal
// of the floor and the shift do: the bytes are those of the 16-bit formats' arithmetic.
struct TrueColourConstants {
  __m256i luma_scale, chroma_scale;
  __m256i offset[3];  // channel constant less the floor
};

TrueColourConstants load_true_colour_constants(const RowContext& ctx) {
  TrueColourConstants k;
  k.luma_scale = _mm256_set1_epi16(kFixedLumaScale);
  k.chroma_scale = _mm256_set1_epi16(kFixedChromaScale);
  for (int c = 0; c < 3; ++c)
    k.offset[c] = _mm256_set1_epi16(static_cast<short>(ctx.fixed_constant[c][0] - kFixedFloor));
  return k;
}

// The colour terms of 32 pixels (16 colour samples), each doubled into its pixel pair:
// [channel][0] for pixels 0-7 and 16-23, [channel][1] for pixels 8-15 and 24-31. Two rows that
// share a colour row share these.
inline void colour_terms(const uint8_t* cr, const uint8_t* cb, const TrueColourConstants& k,
                         __m256i pairs[3][2]) {
  const __m256i e = _mm256_mulhi_epi16(_mm256_slli_epi16(widen16(cb), 4), k.chroma_scale);
  const __m256i d = _mm256_mulhi_epi16(_mm256_slli_epi16(widen16(cr), 5), k.chroma_scale);
  const __m256i term[3] = {
      _mm256_add_epi16(_mm256_add_epi16(d, d), k.offset[kRed]),
      _mm256_sub_epi16(_mm256_sub_epi16(k.offset[kGreen], e), d),
      _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(e, 2), e), k.offset[kBlue])};
  for (int c = 0; c < 3; ++c) {
    pairs[c][0] = _mm256_unpacklo_epi16(term[c], term[c]);
    pairs[c][1] = _mm256_unpackhi_epi16(term[c], term[c]);
  }
}

// Red, green and blue of 32 pixels as bytes in pixel order. Luma is widened by in-lane unpacks
// (pixels 0-7 and 16-23, then 8-15 and 24-31), which meet the colour pairs without crossing
// lanes; packing the two halves puts the pixels back in order.
inline void channel_bytes(const uint8_t* y, const __m256i pairs[3][2],
                          const TrueColourConstants& k, __m256i out[3]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i luma[2] = {
      _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_unpacklo_epi8(yy, zero), 6), k.luma_scale),
      _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_unpackhi_epi8(yy, zero), 6), k.luma_scale)};
  for (int c = 0; c < 3; ++c) {
    const __m256i low = _mm256_add_epi16(luma[0], pairs[c][0]);
    const __m256i high = _mm256_add_epi16(luma[1], pairs[c][1]);
    out[c] = _mm256_packus_epi16(_mm256_srai_epi16(low, 4), _mm256_srai_epi16(high, 4));
  }
}

// 32 pixels of 32 bits from their channel bytes and alpha (null: zero): bytes interleaved into
// channel pairs, the pairs into pixels, and the in-lane results put in order by the stores.
template <bool BlueFirst>
inline void store_pixels32(const __m256i ch[3], const uint8_t* a, uint8_t* dst) {
  const __m256i first = ch[BlueFirst ? kBlue : kRed], third = ch[BlueFirst ? kRed : kBlue];
  const __m256i alpha = a ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))
                          : _mm256_setzero_si256();
  const __m256i low_pairs[2] = {_mm256_unpacklo_epi8(first, ch[kGreen]),   // 0-7 | 16-23
                                _mm256_unpackhi_epi8(first, ch[kGreen])};  // 8-15 | 24-31
  const __m256i high_pairs[2] = {_mm256_unpacklo_epi8(third, alpha),
                                 _mm256_unpackhi_epi8(third, alpha)};
  __m256i* d = reinterpret_cast<__m256i*>(dst);
  for (int h = 0; h < 2; ++h) {
    const __m256i lo = _mm256_unpacklo_epi16(low_pairs[h], high_pairs[h]);  // 0-3 | 16-19
    const __m256i hi = _mm256_unpackhi_epi16(low_pairs[h], high_pairs[h]);  // 4-7 | 20-23
    _mm256_storeu_si256(d + h, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(d + h + 2, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
}

template <bool BlueFirst, bool Alpha>
int rgb32_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const TrueColourConstants k = load_true_colour_constants(ctx);
  const Planes planes = planes_of(in);
  const int n = count & ~31;
  for (int i = 0; i < n; i += 32) {
    __m256i pairs[3][2], ch[3];
    colour_terms(planes.cr + i / 2, planes.cb + i / 2, k, pairs);
    channel_bytes(planes.y + i, pairs, k, ch);
    store_pixels32<BlueFirst>(ch, Alpha ? planes.a + i : nullptr, dst + i * 4);
  }
  return n;
}

// Rows from an even row on: each pair of rows shares its colour terms. Every row takes the
// constants of even rows: rows differ only in dither, which these formats do not have.
template <bool BlueFirst, bool Alpha>
int rgb32_rows_kernel(const RowsSource& in, uint8_t* dst, intptr_t dst_step, int count, int rows,
                      const RowContext* ctx) {
  const TrueColourConstants k = load_true_colour_constants(ctx[0]);
  const Planes first = planes_of(in.first);
  const intptr_t luma_stride = in.luma_stride, alpha_stride = in.alpha_stride;
  const intptr_t colour_stride = in.colour_stride;
  const int n = count & ~31;
  for (int r = 0; r < rows; r += 2) {
    const uint8_t* y = first.y + r * luma_stride;
    const uint8_t* a = Alpha ? first.a + r * alpha_stride : nullptr;
    const uint8_t* cr = first.cr + (r / 2) * colour_stride;
    const uint8_t* cb = first.cb + (r / 2) * colour_stride;
    uint8_t* d = dst + r * dst_step;
    const bool both = r + 1 < rows;
    for (int i = 0; i < n; i += 32, y += 32, cr += 16, cb += 16, d += 128) {
      __m256i pairs[3][2], ch[3];
      colour_terms(cr, cb, k, pairs);
      channel_bytes(y, pairs, k, ch);
      store_pixels32<BlueFirst>(ch, Alpha ? a + i : nullptr, d);
      if (both) {
        channel_bytes(y + luma_stride, pairs, k, ch);
        store_pixels32<BlueFirst>(ch, Alpha ? a + alpha_stride + i : nullptr, d + dst_step);
      }
    }
  }
  return n;
}

template <bool BlueFirst>
int rgb24_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const TrueColourConstants k = load_true_colour_constants(ctx);
  const Planes planes = planes_of(in);
  const int n = count & ~31;
  alignas(32) uint8_t work[128];
  for (int i = 0; i < n; i += 32) {
    __m256i pairs[3][2], ch[3];
    colour_terms(planes.cr + i / 2, planes.cb + i / 2, k, pairs);
    channel_bytes(planes.y + i, pairs, k, ch);
    store_pixels32<BlueFirst>(ch, nullptr, work);
    uint8_t* d = dst + i * 3;
    for (int p = 0; p < 32; ++p) std::memcpy(d + p * 3, work + p * 4, 3);
  }
  return n;
}

template <bool Alpha>
inline void fields(const Planes& in, int i, const Constants& k, const __m128i drop[4],
                   const __m128i shift[4], __m256i out[2]) {
  __m256i ch[3][2];
  channels(in.y + i, in.cr + i / 2, in.cb + i / 2, k, ch);
  for (int h = 0; h < 2; ++h) {
    __m256i v = _mm256_sll_epi16(_mm256_srl_epi16(ch[kRed][h], drop[kRed]), shift[kRed]);
    v = _mm256_or_si256(
        v, _mm256_sll_epi16(_mm256_srl_epi16(ch[kGreen][h], drop[kGreen]), shift[kGreen]));
    v = _mm256_or_si256(
        v, _mm256_sll_epi16(_mm256_srl_epi16(ch[kBlue][h], drop[kBlue]), shift[kBlue]));
    if (Alpha)
      v = _mm256_or_si256(v, _mm256_sll_epi16(_mm256_srl_epi16(widen16(in.a + i + 16 * h),
                                                               drop[kAlpha]), shift[kAlpha]));
    out[h] = v;
  }
}

inline void field_counts(const RowContext& ctx, __m128i drop[4], __m128i shift[4]) {
  for (int c = 0; c < 3; ++c) {
    drop[c] = _mm_cvtsi32_si128(ctx.fixed_drop[c]);
    shift[c] = _mm_cvtsi32_si128(ctx.shift[c]);
  }
  drop[kAlpha] = _mm_cvtsi32_si128(ctx.alpha_drop);
  shift[kAlpha] = _mm_cvtsi32_si128(ctx.alpha_shift);
}

template <bool Alpha>
int rgb16_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const Constants k = load_constants(ctx);
  const Planes planes = planes_of(in);
  __m128i drop[4], shift[4];
  field_counts(ctx, drop, shift);
  const int n = count & ~31;
  for (int i = 0; i < n; i += 32) {
    __m256i px[2];
    fields<Alpha>(planes, i, k, drop, shift, px);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2), px[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2 + 32), px[1]);
  }
  return n;
}

int palette_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const Constants k = load_constants(ctx);
  const Planes planes = planes_of(in);
  __m128i drop[4], shift[4];
  field_counts(ctx, drop, shift);
  const int n = count & ~31;
  for (int i = 0; i < n; i += 32) {
    __m256i px[2];
    fields<false>(planes, i, k, drop, shift, px);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(px[0], px[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), bytes);
  }
  return n;
}

// 32 pixels of packed YUV from their luma and the colour samples of their pairs in pair order.
template <bool Uyvy>
inline void store_packed(const uint8_t* y, __m256i cb_cr, uint8_t* dst) {
  const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i lo = Uyvy ? _mm256_unpacklo_epi8(cb_cr, luma) : _mm256_unpacklo_epi8(luma, cb_cr);
  const __m256i hi = Uyvy ? _mm256_unpackhi_epi8(cb_cr, luma) : _mm256_unpackhi_epi8(luma, cb_cr);
  __m128i* d = reinterpret_cast<__m128i*>(dst);
  _mm_storeu_si128(d, _mm256_castsi256_si128(lo));
  _mm_storeu_si128(d + 1, _mm256_castsi256_si128(hi));
  _mm_storeu_si128(d + 2, _mm256_extracti128_si256(lo, 1));
  _mm_storeu_si128(d + 3, _mm256_extracti128_si256(hi, 1));
}

inline __m256i colour_pairs(const uint8_t* cr, const uint8_t* cb) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr));
  return _mm256_set_m128i(_mm_unpackhi_epi8(u, v), _mm_unpacklo_epi8(u, v));
}

template <bool Uyvy>
int packed_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext&) {
  const int n = count & ~31;
  const Planes planes = planes_of(in);
  for (int i = 0; i < n; i += 32)
    store_packed<Uyvy>(planes.y + i, colour_pairs(planes.cr + i / 2, planes.cb + i / 2),
                       dst + i * 2);
  return n;
}

template <bool Uyvy>
int packed_rows_kernel(const RowsSource& in, uint8_t* dst, intptr_t dst_step, int count,
                       int rows, const RowContext*) {
  const int n = count & ~31;
  const Planes first = planes_of(in.first);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* y = first.y + r * in.luma_stride;
    const uint8_t* cr = first.cr + (r / 2) * in.colour_stride;
    const uint8_t* cb = first.cb + (r / 2) * in.colour_stride;
    uint8_t* d = dst + r * dst_step;
    for (int i = 0; i < n; i += 32, y += 32, cr += 16, cb += 16, d += 64)
      store_packed<Uyvy>(y, colour_pairs(cr, cb), d);
  }
  return n;
}

}  // namespace

int bgr32(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb32_kernel<true, false>(in, dst, n, c); }
int rgb32(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb32_kernel<false, false>(in, dst, n, c); }
int bgra32(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb32_kernel<true, true>(in, dst, n, c); }
int rgba32(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb32_kernel<false, true>(in, dst, n, c); }
int bgr24(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb24_kernel<true>(in, dst, n, c); }
int rgb24(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb24_kernel<false>(in, dst, n, c); }
int rgb16(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb16_kernel<false>(in, dst, n, c); }
int rgba16(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return rgb16_kernel<true>(in, dst, n, c); }
int palette8(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return palette_kernel(in, dst, n, c); }
int yuy2(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return packed_kernel<false>(in, dst, n, c); }
int uyvy(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return packed_kernel<true>(in, dst, n, c); }


#define ZERVA_ROWS(name, kernel)                                                            \
  int name(const RowsSource& in, uint8_t* dst, intptr_t step, int n, int rows,             \
           const RowContext* c) {                                                          \
    return kernel(in, dst, step, n, rows, c);                                              \
  }
ZERVA_ROWS(bgr32_rows, (rgb32_rows_kernel<true, false>))
ZERVA_ROWS(rgb32_rows, (rgb32_rows_kernel<false, false>))
ZERVA_ROWS(bgra32_rows, (rgb32_rows_kernel<true, true>))
ZERVA_ROWS(rgba32_rows, (rgb32_rows_kernel<false, true>))
ZERVA_ROWS(yuy2_rows, packed_rows_kernel<false>)
ZERVA_ROWS(uyvy_rows, packed_rows_kernel<true>)
#undef ZERVA_ROWS

}  // namespace zerva::avx2
