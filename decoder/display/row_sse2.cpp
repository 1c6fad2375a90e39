// SSE2 row kernels: 16 pixels per step in 16-bit words with four fraction bits. Compiled with
// -msse2 and called only when the processor has SSE2.
#include <emmintrin.h>

#include <cstring>

#include "decoder/display/row_kernels.h"

namespace zerva::sse2 {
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

// Broadcast registers loaded once per kernel call, before its loop.
struct Constants {
  __m128i luma_scale, chroma_scale, floor;
  __m128i constant[3];  // lanes alternate even and odd columns
};

Constants load_constants(const RowContext& ctx) {
  Constants k;
  k.luma_scale = _mm_set1_epi16(kFixedLumaScale);
  k.chroma_scale = _mm_set1_epi16(kFixedChromaScale);
  k.floor = _mm_set1_epi16(kFixedFloor);
  for (int c = 0; c < 3; ++c) {
    const int even = ctx.fixed_constant[c][0], odd = ctx.fixed_constant[c][1];
    // Each 32-bit lane holds the even-column constant in its low word and the odd-column constant
    // in its high word. Because channels() repeats each colour term into two neighbouring words,
    // word j receives the constant for column parity j & 1. This holds because kernels always
    // start on an even column.
    k.constant[c] = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(odd) << 16) |
                                                    static_cast<uint16_t>(even)));
  }
  return k;
}

// Channels of 16 pixels as 0-4095 (8 bits and four fraction bits): [channel][low, high half].
inline void channels(const uint8_t* y, const uint8_t* cr, const uint8_t* cb, const Constants& k,
                     __m128i out[3][2]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  __m128i luma[2] = {_mm_unpacklo_epi8(yy, zero), _mm_unpackhi_epi8(yy, zero)};
  // Computes (y << 6) * scale >> 16. The largest shifted value, 255 << 6 = 16320, still fits a
  // signed word.
  luma[0] = _mm_mulhi_epi16(_mm_slli_epi16(luma[0], 6), k.luma_scale);
  luma[1] = _mm_mulhi_epi16(_mm_slli_epi16(luma[1], 6), k.luma_scale);
  // Only eight Cb and eight Cr bytes are read, one per pixel pair, for the 16 luma bytes.
  const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero);
  const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero);
  const __m128i e = _mm_mulhi_epi16(_mm_slli_epi16(u, 4), k.chroma_scale);
  // Cr is shifted one bit further than Cb before the same scale, so d carries one more bit than e.
  // The largest shifted value, 255 << 5 = 8160, still fits.
  const __m128i d = _mm_mulhi_epi16(_mm_slli_epi16(v, 5), k.chroma_scale);
  const __m128i term[3] = {_mm_add_epi16(d, d), _mm_sub_epi16(_mm_sub_epi16(zero, e), d),
                           _mm_add_epi16(_mm_slli_epi16(e, 2), e)};
  for (int c = 0; c < 3; ++c) {
    // Unpacking a term with itself repeats each pair's value for both of its pixels: c0,c0,c1,c1
    // and so on.
    const __m128i pairs[2] = {_mm_unpacklo_epi16(term[c], term[c]),
                              _mm_unpackhi_epi16(term[c], term[c])};
    for (int h = 0; h < 2; ++h) {
      const __m128i sum = _mm_adds_epi16(_mm_add_epi16(luma[h], pairs[h]), k.constant[c]);
      // The add uses signed saturation. The subtract uses unsigned saturation, so a sum below
      // kFixedFloor, read as unsigned, becomes 0.
      out[c][h] = _mm_subs_epu16(sum, k.floor);
    }
  }
}

// 16 pixels of 32 bits into four registers in order. Each 16-bit word pairs two channels (low
// byte first), so one unpack per four pixels makes the pixels.
template <bool BlueFirst, bool Alpha>
inline void pixels32(const Planes& in, int i, const Constants& k, __m128i out[4]) {
  __m128i ch[3][2];
  // Colour pointers advance by i / 2, one sample per pair; i is always a multiple of 16.
  channels(in.y + i, in.cr + i / 2, in.cb + i / 2, k, ch);
  const __m128i high_byte = _mm_set1_epi16(static_cast<short>(0xFF00));
  // BlueFirst decides which channel goes in byte 0; the other of red and blue goes in byte 2.
  const int first = BlueFirst ? kBlue : kRed, third = BlueFirst ? kRed : kBlue;
  __m128i alpha[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  if (Alpha) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.a + i));
    alpha[0] = _mm_unpacklo_epi8(_mm_setzero_si128(), a);  // alpha in the high byte
    alpha[1] = _mm_unpackhi_epi8(_mm_setzero_si128(), a);
  }
  for (int h = 0; h < 2; ++h) {
    // The integer part of each 0-4095 channel (>> 4) fits in a byte. The first channel fills the
    // low byte; green is moved to the high byte by << 4 and a mask.
    const __m128i low = _mm_or_si128(_mm_srli_epi16(ch[first][h], 4),
                                     _mm_and_si128(_mm_slli_epi16(ch[kGreen][h], 4), high_byte));
    const __m128i high = _mm_or_si128(_mm_srli_epi16(ch[third][h], 4), alpha[h]);
    // Interleaving the low and high words gives bytes first, green, third, alpha for each pixel,
    // four pixels per register in column order.
    out[2 * h] = _mm_unpacklo_epi16(low, high);
    out[2 * h + 1] = _mm_unpackhi_epi16(low, high);
  }
}

// Converts only whole groups of 16 pixels and returns how many it did, which is count rounded down
// to 16 (37 gives 32). The caller converts the rest.
template <bool BlueFirst, bool Alpha>
int rgb32_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const Constants k = load_constants(ctx);
  const Planes planes = planes_of(in);
  const int n = count & ~15;
  for (int i = 0; i < n; i += 16) {
    __m128i px[4];
    pixels32<BlueFirst, Alpha>(planes, i, k, px);
    for (int q = 0; q < 4; ++q)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + q * 16), px[q]);
  }
  return n;
}

template <bool BlueFirst>
int rgb24_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const Constants k = load_constants(ctx);
  const Planes planes = planes_of(in);
  const int n = count & ~15;
  // The scratch is 16-byte aligned so the aligned store can be used. Each 4-byte pixel is then
  // copied as 3 bytes, dropping the fourth byte, which is zero here because alpha is off.
  alignas(16) uint8_t work[64];
  for (int i = 0; i < n; i += 16) {
    __m128i px[4];
    pixels32<BlueFirst, false>(planes, i, k, px);
    for (int q = 0; q < 4; ++q) _mm_store_si128(reinterpret_cast<__m128i*>(work + q * 16), px[q]);
    uint8_t* d = dst + i * 3;
    for (int p = 0; p < 16; ++p) std::memcpy(d + p * 3, work + p * 4, 3);
  }
  return n;
}

// 16 pixels of a format of at most 16 bits, as two registers of eight 16-bit fields.
template <bool Alpha>
inline void fields(const Planes& in, int i, const Constants& k, const __m128i drop[4],
                   const __m128i shift[4], __m128i out[2]) {
  __m128i ch[3][2];
  channels(in.y + i, in.cr + i / 2, in.cb + i / 2, k, ch);
  for (int h = 0; h < 2; ++h) {
    // The right shift by fixed_drop removes the fraction and the dropped bits in one step; the
    // left shift then places the field. The counts come from registers because they differ per
    // format.
    __m128i v = _mm_sll_epi16(_mm_srl_epi16(ch[kRed][h], drop[kRed]), shift[kRed]);
    v = _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(ch[kGreen][h], drop[kGreen]), shift[kGreen]));
    v = _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(ch[kBlue][h], drop[kBlue]), shift[kBlue]));
    out[h] = v;
  }
  if (Alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.a + i));
    // Alpha is the raw byte, widened to words and then dropped and shifted like a channel.
    out[0] = _mm_or_si128(out[0], _mm_sll_epi16(_mm_srl_epi16(_mm_unpacklo_epi8(a, zero),
                                                              drop[kAlpha]), shift[kAlpha]));
    out[1] = _mm_or_si128(out[1], _mm_sll_epi16(_mm_srl_epi16(_mm_unpackhi_epi8(a, zero),
                                                              drop[kAlpha]), shift[kAlpha]));
  }
}

// _mm_cvtsi32_si128 puts each count in the low 64 bits, which is where _mm_srl_epi16 and
// _mm_sll_epi16 read their count.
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
  const int n = count & ~15;
  for (int i = 0; i < n; i += 16) {
    __m128i px[2];
    fields<Alpha>(planes, i, k, drop, shift, px);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 2), px[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 2 + 16), px[1]);
  }
  return n;
}

// Builds 16-bit fields as for the 16-bit formats, then packs them to bytes with unsigned
// saturation; fields below 256 pass through unchanged.
int palette_kernel(const RowSource& in, uint8_t* dst, int count, const RowContext& ctx) {
  const Constants k = load_constants(ctx);
  const Planes planes = planes_of(in);
  __m128i drop[4], shift[4];
  field_counts(ctx, drop, shift);
  const int n = count & ~15;
  for (int i = 0; i < n; i += 16) {
    __m128i px[2];
    fields<false>(planes, i, k, drop, shift, px);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(px[0], px[1]));
  }
  return n;
}

template <bool Uyvy>
int packed_kernel(const RowSource& source, uint8_t* dst, int count, const RowContext&) {
  const Planes in = planes_of(source);
  const int n = count & ~15;
  for (int i = 0; i < n; i += 16) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.y + i));
    const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cb + i / 2));
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cr + i / 2));
    const __m128i uv = _mm_unpacklo_epi8(u, v);
    __m128i* d = reinterpret_cast<__m128i*>(dst + i * 2);
    if (Uyvy) {
      _mm_storeu_si128(d, _mm_unpacklo_epi8(uv, y));
      _mm_storeu_si128(d + 1, _mm_unpackhi_epi8(uv, y));
    } else {
      _mm_storeu_si128(d, _mm_unpacklo_epi8(y, uv));
      _mm_storeu_si128(d + 1, _mm_unpackhi_epi8(y, uv));
    }
  }
  return n;
}

template <bool Uyvy>
int packed_doubled_kernel(const RowSource& source, uint8_t* dst, int count, const RowContext&) {
  const Planes in = planes_of(source);
  const int n = count & ~15;
  for (int i = 0; i < n; i += 16) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.y + i));
    const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cb + i / 2));
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cr + i / 2));
    const __m128i uu = _mm_unpacklo_epi8(u, u), vv = _mm_unpacklo_epi8(v, v);
    const __m128i uv[2] = {_mm_unpacklo_epi8(uu, vv), _mm_unpackhi_epi8(uu, vv)};
    const __m128i yy[2] = {_mm_unpacklo_epi8(y, y), _mm_unpackhi_epi8(y, y)};
    __m128i* d = reinterpret_cast<__m128i*>(dst + i * 4);
    for (int h = 0; h < 2; ++h) {
      if (Uyvy) {
        _mm_storeu_si128(d + 2 * h, _mm_unpacklo_epi8(uv[h], yy[h]));
        _mm_storeu_si128(d + 2 * h + 1, _mm_unpackhi_epi8(uv[h], yy[h]));
      } else {
        _mm_storeu_si128(d + 2 * h, _mm_unpacklo_epi8(yy[h], uv[h]));
        _mm_storeu_si128(d + 2 * h + 1, _mm_unpackhi_epi8(yy[h], uv[h]));
      }
    }
  }
  return n;
}

}  // namespace

// The public entry points each return the number of pixels converted, which is always a multiple
// of 16.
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
int yuy2_doubled(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return packed_doubled_kernel<false>(in, dst, n, c); }
int uyvy_doubled(const RowSource& in, uint8_t* dst, int n, const RowContext& c) { return packed_doubled_kernel<true>(in, dst, n, c); }

}  // namespace zerva::sse2
