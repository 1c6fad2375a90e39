// Vector row converters: the kernels of each instruction set wrapped so that any start column
// and any count work. A lone pixel at an odd start and the pixels past the last whole vector
// are converted by the plain twin, which computes the same bytes.
#include "decoder/core/cpu_features.h"
#include "decoder/display/row_kernels.h"

namespace zerva {
namespace {

template <RowKernel Kernel, RowFunction Twin, int Bytes>
void any_row(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext& ctx) {
  if (first_odd && count > 0) {
    Twin(in, dst, 1, 1, ctx);
    RowSource rest;
    rest.y = in.y + 1;
    rest.a = in.a ? in.a + 1 : nullptr;
    rest.cr = in.cr + 1;
    rest.cb = in.cb + 1;
    any_row<Kernel, Twin, Bytes>(rest, dst + Bytes, 0, count - 1, ctx);
    return;
  }
  const int done = Kernel(in, dst, count, ctx);
  if (done < count) {
    RowSource tail;
    tail.y = in.y + done;
    tail.a = in.a ? in.a + done : nullptr;
    tail.cr = in.cr + done / 2;
    tail.cb = in.cb + done / 2;
    Twin(tail, dst + done * Bytes, 0, count - done, ctx);
  }
}

// Two rows through the one-row twin: the plain form of a two-row converter.
template <RowFunction Twin>
void twin_pair(const RowSource& top, const uint8_t* y1, const uint8_t* a1, uint8_t* dst0,
               uint8_t* dst1, int first_odd, int count, const RowContext* ctx) {
  Twin(top, dst0, first_odd, count, ctx[0]);
  RowSource bottom = top;
  bottom.y = y1;
  bottom.a = a1;
  Twin(bottom, dst1, first_odd, count, ctx[1]);
}

template <RowPairKernel Kernel, RowFunction Twin, int Bytes>
void any_pair(const RowSource& top, const uint8_t* y1, const uint8_t* a1, uint8_t* dst0,
              uint8_t* dst1, int first_odd, int count, const RowContext* ctx) {
  if (count <= 0) return;
  RowSource rest = top;
  if (first_odd) {
    twin_pair<Twin>(top, y1, a1, dst0, dst1, 1, 1, ctx);
    rest.y += 1;
    rest.a = rest.a ? rest.a + 1 : nullptr;
    rest.cr += 1;
    rest.cb += 1;
    y1 += 1;
    a1 = a1 ? a1 + 1 : nullptr;
    dst0 += Bytes;
    dst1 += Bytes;
    --count;
  }
  const int done = Kernel(rest, y1, a1, dst0, dst1, count, ctx);
  if (done < count) {
    RowSource tail;
    tail.y = rest.y + done;
    tail.a = rest.a ? rest.a + done : nullptr;
    tail.cr = rest.cr + done / 2;
    tail.cb = rest.cb + done / 2;
    twin_pair<Twin>(tail, y1 + done, a1 ? a1 + done : nullptr, dst0 + done * Bytes,
                    dst1 + done * Bytes, 0, count - done, ctx);
  }
}

#if defined(__i386__) || defined(__x86_64__)
// PAIR(kernel, twin, bytes) makes the two-row form where an instruction set has one.
#define ZERVA_WITH_PAIR(kernel, ...) any_pair<kernel, __VA_ARGS__>
#define ZERVA_NO_PAIR(kernel, ...) nullptr

#define ZERVA_ENTRIES(ns, feature, label, PAIR)                                               \
  {label " bgr32", feature, kFormatBgr0, false, false,                                        \
   any_row<ns::bgr32, fixed_rgb<4, false>, 4>, fixed_rgb<4, false>,                           \
   PAIR(ns::bgr32_pair, fixed_rgb<4, false>, 4)},                                             \
  {label " rgb32", feature, kFormatRgb0, false, false,                                        \
   any_row<ns::rgb32, fixed_rgb<4, false>, 4>, fixed_rgb<4, false>,                           \
   PAIR(ns::rgb32_pair, fixed_rgb<4, false>, 4)},                                             \
  {label " bgra32", feature, kFormatBgra, true, false,                                        \
   any_row<ns::bgra32, fixed_rgb<4, true>, 4>, fixed_rgb<4, true>,                            \
   PAIR(ns::bgra32_pair, fixed_rgb<4, true>, 4)},                                             \
  {label " rgba32", feature, kFormatRgba, true, false,                                        \
   any_row<ns::rgba32, fixed_rgb<4, true>, 4>, fixed_rgb<4, true>,                            \
   PAIR(ns::rgba32_pair, fixed_rgb<4, true>, 4)},                                             \
  {label " bgr24", feature, kFormatBgr24, false, false,                                       \
   any_row<ns::bgr24, fixed_rgb<3, false>, 3>, fixed_rgb<3, false>,                           \
   nullptr},                                                                                  \
  {label " rgb24", feature, kFormatRgb24, false, false,                                       \
   any_row<ns::rgb24, fixed_rgb<3, false>, 3>, fixed_rgb<3, false>,                           \
   nullptr},                                                                                  \
  {label " 16-bit", feature, -1, false, false,                                                \
   any_row<ns::rgb16, fixed_rgb<2, false>, 2>, fixed_rgb<2, false>,                           \
   nullptr},                                                                                  \
  {label " 16-bit with alpha", feature, -2, true, false,                                      \
   any_row<ns::rgba16, fixed_rgb<2, true>, 2>, fixed_rgb<2, true>,                            \
   nullptr},                                                                                  \
  {label " palettised", feature, kFormatPalette332, false, false,                             \
   any_row<ns::palette8, fixed_rgb<1, false>, 1>, fixed_rgb<1, false>,                        \
   nullptr},                                                                                  \
  {label " yuy2", feature, kFormatYuy2, false, false,                                         \
   any_row<ns::yuy2, plain_packed<false>, 2>, plain_packed<false>,                            \
   PAIR(ns::yuy2_pair, plain_packed<false>, 2)},                                              \
  {label " uyvy", feature, kFormatUyvy, false, false,                                         \
   any_row<ns::uyvy, plain_packed<true>, 2>, plain_packed<true>,                              \
   PAIR(ns::uyvy_pair, plain_packed<true>, 2)}

#define ZERVA_DOUBLED_ENTRIES(ns, feature, label)                                             \
  {label " yuy2 doubled", feature, kFormatYuy2, false, true,                                  \
   any_row<ns::yuy2_doubled, plain_packed_doubled<false>, 4>, plain_packed_doubled<false>,    \
   nullptr},                                                                                  \
  {label " uyvy doubled", feature, kFormatUyvy, false, true,                                  \
   any_row<ns::uyvy_doubled, plain_packed_doubled<true>, 4>, plain_packed_doubled<true>,      \
   nullptr}

// Best first: the first entry whose features the processor has wins.
const VectorRowEntry kEntries[] = {
    ZERVA_ENTRIES(avx2, kCpuAvx2, "avx2", ZERVA_WITH_PAIR),
    ZERVA_ENTRIES(sse2, kCpuSse2, "sse2", ZERVA_NO_PAIR),
    ZERVA_DOUBLED_ENTRIES(sse2, kCpuSse2, "sse2"),
};
#undef ZERVA_ENTRIES
#undef ZERVA_DOUBLED_ENTRIES
#undef ZERVA_WITH_PAIR
#undef ZERVA_NO_PAIR
constexpr int kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);
#else
const VectorRowEntry* const kEntries = nullptr;
constexpr int kEntryCount = 0;
#endif

// Entries for all 16-bit formats carry format -1 (without alpha) or -2 (with alpha: 7 and 8).
bool entry_accepts(const VectorRowEntry& e, int format, bool with_alpha, bool doubled) {
  if (e.with_alpha != with_alpha || e.doubled != doubled) return false;
  if (e.format == -1) return format >= int{kFormat4444} && format <= int{kFormat466};
  if (e.format == -2) return format == int{kFormat4444} || format == int{kFormat1555};
  return e.format == format;
}

const VectorRowEntry* find(int format, bool with_alpha, bool doubled, uint32_t cpu) {
  for (int i = 0; i < kEntryCount; ++i) {
    const VectorRowEntry& e = kEntries[i];
    if ((cpu & e.needs) == e.needs && entry_accepts(e, format, with_alpha, doubled)) return &e;
  }
  return nullptr;
}

const VectorRowEntry* find_rgb(int format, bool with_alpha, uint32_t cpu) {
  const FormatLayout& f = kFormatLayouts[format & 15];
  if (!f.rgb) return nullptr;
  return find(format, with_alpha && f.has_alpha_field, false, cpu);
}

}  // namespace

RowFunction vector_rgb_row(int format, bool with_alpha, uint32_t cpu_features) {
  const VectorRowEntry* e = find_rgb(format, with_alpha, cpu_features);
  return e ? e->vector : nullptr;
}

RowFunction vector_packed_row(int format, bool doubled, uint32_t cpu_features) {
  const VectorRowEntry* e = find(format, false, doubled, cpu_features);
  return e ? e->vector : nullptr;
}

RowPairFunction vector_rgb_pair_row(int format, bool with_alpha, uint32_t cpu_features) {
  const VectorRowEntry* e = find_rgb(format, with_alpha, cpu_features);
  return e ? e->pair : nullptr;
}

RowPairFunction vector_packed_pair_row(int format, uint32_t cpu_features) {
  const VectorRowEntry* e = find(format, false, false, cpu_features);
  return e ? e->pair : nullptr;
}

bool vector_entry_accepts(const VectorRowEntry& entry, int format) {
  return entry_accepts(entry, format, entry.with_alpha, entry.doubled);
}

int vector_row_entries(const VectorRowEntry** entries) {
  *entries = kEntries;
  return kEntryCount;
}

}  // namespace zerva
