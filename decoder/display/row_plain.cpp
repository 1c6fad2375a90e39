// Plain row converters: table driven and exact, two pixels per step sharing one colour sample.
// Also the plain twins of the vector converters, which compute the vector arithmetic one pixel
// at a time so that the vector routines can be checked byte for byte.
#include <algorithm>

#include "decoder/display/row_converters.h"

namespace zerva {
namespace {

// Builds the lookup tables that plain_rgb indexes with a raw sample byte. Luma is 0 below 16, 255
// from 235 up, and scaled linearly in between, so v = 234 gives (218 * 76392) >> 16 = 254.
PlainTables build_plain_tables() {
  PlainTables t{};
  for (int v = 0; v < 256; ++v) {
    int luma = v < 16 ? 0 : v >= 235 ? 255 : ((v - 16) * 76392) >> 16;
    // Arithmetic shift: floor for the negative half, so C[0] = -52 and C[255] = 51.
    int c = ((v - 128) * 26572) >> 16;
    t.luma[v] = static_cast<int16_t>(luma);
    // Each colour term is a small multiple of the one scaled chroma c, plus a fixed offset. For v
    // = 128, c is 0, so the four terms are -2, 0, 1 and -1.
    t.red_cr[v] = static_cast<int16_t>(4 * c - 2);
    t.green_cr[v] = static_cast<int16_t>(-2 * c);
    t.green_cb[v] = static_cast<int16_t>(-c + 1);
    t.blue_cb[v] = static_cast<int16_t>(5 * c - 1);
  }
  return t;
}

// Turns an intermediate value into that channel's bits in the packed pixel. The intermediate may
// be outside 0..255 once chroma and dither are added, so it is clamped first. For one-byte formats
// the low drop bits are then discarded and the rest moved to shift.
uint32_t channel_field(const FormatLayout& f, int channel, int intermediate) {
  int q = std::clamp(intermediate, 0, 255);
  const ChannelLayout& c = f.channel[channel];
  if (f.bytes_per_pixel == 1) return static_cast<uint32_t>(q >> c.drop) << c.shift;
  // Wider formats keep only the bits of the coarsest channel in every field.
  int m = largest_colour_drop(f);
  // The top kept bit still lands at shift - drop + 7, as in the narrow case. A channel finer than
  // m leaves its m - drop lowest field bits at zero; if m is 3 and green's drop is 2, green's
  // lowest bit is always 0.
  return static_cast<uint32_t>(q >> m) << (c.shift - c.drop + m);
}

// One FormatTables per format code, indexed by the code.
struct AllFormatTables {
  FormatTables format[kFormatCount];
};

// The static starts zeroed, so formats that are not RGB keep all-zero tables. format_tables calls
// this only from its own static initialiser, so the filling happens once.
AllFormatTables* build_format_tables() {
  static AllFormatTables all;
  for (int code = 0; code < kFormatCount; ++code) {
    const FormatLayout& f = kFormatLayouts[code];
    if (!f.rgb) continue;
    FormatTables& t = all.format[code];
    // The tables cover intermediates from -kChannelBias upward, so plain_rgb can index them with
    // luma plus chroma term plus dither without clamping. channel_field does the clamping while
    // the tables are built.
    for (int channel = kRed; channel <= kBlue; ++channel)
      for (int i = 0; i < kChannelTableSize; ++i)
        t.channel[channel][i] = channel_field(f, channel, i - kChannelBias);
    const ChannelLayout& a = f.channel[kAlpha];
    // Alpha is indexed by the raw byte and needs no bias. Formats without an alpha field get
    // zeros, so OR-ing the entry into a pixel changes nothing.
    for (int v = 0; v < 256; ++v)
      t.alpha[v] = f.has_alpha_field ? static_cast<uint32_t>(v >> a.drop) << a.shift : 0;
  }
  return &all;
}

}  // namespace

// Converts count pixels from planar luma that has one Cr/Cb sample per two columns, using only
// lookups. first_odd means pixel 0 is the second of a colour pair: it uses colour sample 0 alone
// with odd dither, and the pairs start at sample 1. A trailing lone pixel takes the next sample
// with even dither.
template <int Bytes, bool Alpha>
void plain_rgb(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext& ctx) {
  const PlainTables& p = *ctx.plain;
  // The channel pointers are offset by kChannelBias because sums can be negative. For example
  // red_cr[0] is 4 * -52 - 2 = -210, and with luma 0 that index must still fall inside the table.
  const uint32_t* red = ctx.format->channel[kRed] + kChannelBias;
  const uint32_t* green = ctx.format->channel[kGreen] + kChannelBias;
  const uint32_t* blue = ctx.format->channel[kBlue] + kChannelBias;
  const uint32_t* alpha = ctx.format->alpha;
  // parity selects the dither column: 0 for the first pixel of a pair, 1 for the second.
  auto pixel = [&](int i, int parity, int rc, int gc, int bc) {
    int y = p.luma[in.y[i]];
    uint32_t v = red[y + rc + ctx.dither[kRed][parity]] |
                 green[y + gc + ctx.dither[kGreen][parity]] |
                 blue[y + bc + ctx.dither[kBlue][parity]];
    if constexpr (Alpha) v |= alpha[in.a[i]];
    store_pixel(dst + i * Bytes, v, Bytes);
  };
  // i counts pixels and c counts colour samples; inside the pair loop c advances once for every
  // two pixels.
  int i = 0, c = 0;
  auto colour = [&](int* rc, int* gc, int* bc) {
    *rc = p.red_cr[in.cr[c]];
    *gc = p.green_cr[in.cr[c]] + p.green_cb[in.cb[c]];
    *bc = p.blue_cb[in.cb[c]];
  };
  int rc, gc, bc;
  // Checking count > 0 keeps an empty row from reading or writing anything.
  if (first_odd && count > 0) {
    colour(&rc, &gc, &bc);
    pixel(0, 1, rc, gc, bc);
    i = 1;
    c = 1;
  }
  // One colour lookup serves both pixels of a pair. Example: count 5 with first_odd gives pixel 0
  // alone from sample 0, then pairs (1,2) and (3,4) from samples 1 and 2, and no tail.
  for (; i + 1 < count; i += 2, ++c) {
    colour(&rc, &gc, &bc);
    pixel(i, 0, rc, gc, bc);
    pixel(i + 1, 1, rc, gc, bc);
  }
  if (i < count) {
    colour(&rc, &gc, &bc);
    pixel(i, 0, rc, gc, bc);
  }
}

// Packed YUV. A lone pixel at an odd column is the second half of a pair (its Cr goes with it);
// a lone pixel at the end is the first half (its Cb goes with it).
template <bool Uyvy>
void plain_packed(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext&) {
  // Byte positions within each two-byte pixel: YUY2 puts luma first and UYVY puts chroma first.
  constexpr int kY = Uyvy ? 1 : 0;
  constexpr int kC = Uyvy ? 0 : 1;
  int i = 0, c = 0;
  // Only the second half of a pair is written here, its luma and Cr. Colour sample 0 is used up,
  // so the pairs begin at sample 1.
  if (first_odd && count > 0) {
    dst[kY] = in.y[0];
    dst[kC] = in.cr[0];
    i = 1;
    c = 1;
  }
  // Each pair fills four bytes: luma and Cb for the first pixel, luma and Cr for the second.
  for (; i + 1 < count; i += 2, ++c) {
    uint8_t* d = dst + i * 2;
    d[kY] = in.y[i];
    d[kC] = in.cb[c];
    d[2 + kY] = in.y[i + 1];
    d[2 + kC] = in.cr[c];
  }
  // The lone last pixel writes only its luma and Cb bytes; nothing is written for a Cr after them.
  if (i < count) {
    dst[i * 2 + kY] = in.y[i];
    dst[i * 2 + kC] = in.cb[c];
  }
}

// Packed YUV doubled in width: each source pixel becomes a whole pair with its own luma twice.
template <bool Uyvy>
void plain_packed_doubled(const RowSource& in, uint8_t* dst, int first_odd, int count,
                          const RowContext&) {
  constexpr int kY = Uyvy ? 1 : 0;
  constexpr int kC = Uyvy ? 0 : 1;
  // Each source pixel writes four bytes. Its colour sample is the pair it belongs to, (first_odd +
  // i) >> 1. With first_odd = 1, pixel 0 uses sample 0 and pixels 1 and 2 both use sample 1.
  for (int i = 0; i < count; ++i) {
    int c = (first_odd + i) >> 1;
    uint8_t* d = dst + i * 4;
    d[kY] = in.y[i];
    d[kC] = in.cb[c];
    d[2 + kY] = in.y[i];
    d[2 + kC] = in.cr[c];
  }
}

// Converts one pixel at a time with the same fixed-point steps the vector kernels use, so its
// bytes match theirs. any_row uses it for lone odd pixels and for the pixels after the last whole
// vector.
template <int Bytes, bool Alpha>
void fixed_rgb(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext& ctx) {
  for (int i = 0; i < count; ++i) {
    // Parity and colour sample come from the absolute column, not from i, so an odd start lines up
    // with the pairs.
    int parity = (first_odd + i) & 1;
    int c = (first_odd + i) >> 1;
    int luma = fixed_luma(in.y[i]);
    int e = fixed_cb(in.cb[c]);
    int d = fixed_cr(in.cr[c]);
    // The terms 2d, -e-d and 5e are the ones channels() builds in SSE2 as d+d, 0-e-d and 4e+e.
    int r = fixed_channel(luma + 2 * d, ctx.fixed_constant[kRed][parity]);
    int g = fixed_channel(luma - e - d, ctx.fixed_constant[kGreen][parity]);
    int b = fixed_channel(luma + 5 * e, ctx.fixed_constant[kBlue][parity]);
    // fixed_drop is the channel drop plus the four fraction bits, as set by build_row_context. One
    // right shift therefore leaves only the field's bits.
    uint32_t v = (static_cast<uint32_t>(r >> ctx.fixed_drop[kRed]) << ctx.shift[kRed]) |
                 (static_cast<uint32_t>(g >> ctx.fixed_drop[kGreen]) << ctx.shift[kGreen]) |
                 (static_cast<uint32_t>(b >> ctx.fixed_drop[kBlue]) << ctx.shift[kBlue]);
    if constexpr (Alpha) v |= static_cast<uint32_t>(in.a[i] >> ctx.alpha_drop) << ctx.alpha_shift;
    store_pixel(dst + i * Bytes, v, Bytes);
  }
}

// These explicit instantiations let other files, which see only declarations, use these
// specialisations, such as the entry table in the vector converters.
template void fixed_rgb<1, false>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void fixed_rgb<2, false>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void fixed_rgb<2, true>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void fixed_rgb<3, false>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void fixed_rgb<4, false>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void fixed_rgb<4, true>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void plain_packed<false>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void plain_packed<true>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void plain_packed_doubled<false>(const RowSource&, uint8_t*, int, int, const RowContext&);
template void plain_packed_doubled<true>(const RowSource&, uint8_t*, int, int, const RowContext&);

namespace {

// Combines the size and the alpha flag into one key, bytes * 2 + alpha; 2 bytes with alpha is 5. A
// combination without a case, such as 1 or 3 bytes with alpha, returns nullptr.
template <template <int, bool> class Pick>
RowFunction by_size(int bytes, bool with_alpha) {
  switch (bytes * 2 + (with_alpha ? 1 : 0)) {
    case 2: return Pick<1, false>::fn;
    case 4: return Pick<2, false>::fn;
    case 5: return Pick<2, true>::fn;
    case 6: return Pick<3, false>::fn;
    case 8: return Pick<4, false>::fn;
    case 9: return Pick<4, true>::fn;
    default: return nullptr;
  }
}
// Adapts plain_rgb to by_size's template template parameter; PickFixed does the same for
// fixed_rgb.
template <int B, bool A>
struct PickPlain {
  static constexpr RowFunction fn = plain_rgb<B, A>;
};
template <int B, bool A>
struct PickFixed {
  static constexpr RowFunction fn = fixed_rgb<B, A>;
};

}  // namespace

// The tables are built on the first call and shared afterwards.
const PlainTables& plain_tables() {
  static const PlainTables tables = build_plain_tables();
  return tables;
}

// Only the low four bits of format pick the table. A code that is not RGB gets the zeroed tables.
const FormatTables& format_tables(int format) {
  static const AllFormatTables* all = build_format_tables();
  return all->format[format & 15];
}

// Fills in everything the RGB converters read for one row. The context is reset first, so a format
// that is not RGB leaves the plain and format pointers null. row_parity selects the dither row,
// which is why the many-row path passes ctx[r & 1].
void build_row_context(int format, int row_parity, RowContext* ctx) {
  const FormatLayout& f = kFormatLayouts[format & 15];
  *ctx = RowContext{};
  if (!f.rgb) return;
  ctx->plain = &plain_tables();
  ctx->format = &format_tables(format);
  const int constants[3] = {kFixedRedConstant, kFixedGreenConstant, kFixedBlueConstant};
  const int m = largest_colour_drop(f);
  for (int channel = kRed; channel <= kBlue; ++channel) {
    const ChannelLayout& c = f.channel[channel];
    for (int parity = 0; parity < 2; ++parity) {
      int plain = 0, fixed = 0;
      // The plain dither is sized to the bits that channel_field drops: the channel's own drop for
      // one-byte formats, m otherwise. The fixed dither is sized to drop + 4 because fixed values
      // carry four fraction bits. Formats that are not dithered get zero.
      if (f.dithered) {
        plain = dither_value(f.bytes_per_pixel == 1 ? c.drop : m, row_parity, parity);
        fixed = dither_value(c.drop + 4, row_parity, parity);
      }
      ctx->dither[channel][parity] = static_cast<int16_t>(plain);
      // Each channel constant and its dither are folded into one value per column parity;
      // load_constants interleaves these into vector lanes.
      ctx->fixed_constant[channel][parity] = static_cast<int16_t>(constants[channel] + fixed);
    }
    ctx->fixed_drop[channel] = static_cast<uint8_t>(c.drop + 4);
    ctx->shift[channel] = c.shift;
  }
  ctx->alpha_shift = f.channel[kAlpha].shift;
  ctx->alpha_drop = f.channel[kAlpha].drop;
}

// Alpha is used only when it is requested and the format has an alpha field. Otherwise the
// converter of the same size without alpha is chosen.
RowFunction plain_rgb_row(int format, bool with_alpha) {
  const FormatLayout& f = kFormatLayouts[format & 15];
  if (!f.rgb) return nullptr;
  return by_size<PickPlain>(f.bytes_per_pixel, with_alpha && f.has_alpha_field);
}

RowFunction fixed_rgb_row(int format, bool with_alpha) {
  const FormatLayout& f = kFormatLayouts[format & 15];
  if (!f.rgb) return nullptr;
  return by_size<PickFixed>(f.bytes_per_pixel, with_alpha && f.has_alpha_field);
}

// Only the YUY2 and UYVY codes have packed converters; every other code gets nullptr.
RowFunction plain_packed_row(int format, bool doubled) {
  if (format == kFormatYuy2) return doubled ? plain_packed_doubled<false> : plain_packed<false>;
  if (format == kFormatUyvy) return doubled ? plain_packed_doubled<true> : plain_packed<true>;
  return nullptr;
}

}  // namespace zerva
