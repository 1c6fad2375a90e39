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

#if defined(__i386__) || defined(__x86_64__)
#define ZERVA_ENTRIES(ns, feature, label)                                                     \
  {label " bgr32", feature, kFormatBgr0, false, false,                                        \
   any_row<ns::bgr32, fixed_rgb<4, false>, 4>, fixed_rgb<4, false>},                          \
  {label " rgb32", feature, kFormatRgb0, false, false,                                        \
   any_row<ns::rgb32, fixed_rgb<4, false>, 4>, fixed_rgb<4, false>},                          \
  {label " bgra32", feature, kFormatBgra, true, false,                                        \
   any_row<ns::bgra32, fixed_rgb<4, true>, 4>, fixed_rgb<4, true>},                           \
  {label " rgba32", feature, kFormatRgba, true, false,                                        \
   any_row<ns::rgba32, fixed_rgb<4, true>, 4>, fixed_rgb<4, true>},                           \
  {label " bgr24", feature, kFormatBgr24, false, false,                                       \
   any_row<ns::bgr24, fixed_rgb<3, false>, 3>, fixed_rgb<3, false>},                          \
  {label " rgb24", feature, kFormatRgb24, false, false,                                       \
   any_row<ns::rgb24, fixed_rgb<3, false>, 3>, fixed_rgb<3, false>},                          \
  {label " 16-bit", feature, -1, false, false,                                                \
   any_row<ns::rgb16, fixed_rgb<2, false>, 2>, fixed_rgb<2, false>},                          \
  {label " 16-bit with alpha", feature, -2, true, false,                                      \
   any_row<ns::rgba16, fixed_rgb<2, true>, 2>, fixed_rgb<2, true>},                           \
  {label " palettised", feature, kFormatPalette332, false, false,                             \
   any_row<ns::palette8, fixed_rgb<1, false>, 1>, fixed_rgb<1, false>},                       \
  {label " yuy2", feature, kFormatYuy2, false, false,                                         \
   any_row<ns::yuy2, plain_packed<false>, 2>, plain_packed<false>},                           \
  {label " uyvy", feature, kFormatUyvy, false, false,                                         \
   any_row<ns::uyvy, plain_packed<true>, 2>, plain_packed<true>}

#define ZERVA_DOUBLED_ENTRIES(ns, feature, label)                                             \
  {label " yuy2 doubled", feature, kFormatYuy2, false, true,                                  \
   any_row<ns::yuy2_doubled, plain_packed_doubled<false>, 4>, plain_packed_doubled<false>},   \
  {label " uyvy doubled", feature, kFormatUyvy, false, true,                                  \
   any_row<ns::uyvy_doubled, plain_packed_doubled<true>, 4>, plain_packed_doubled<true>}

// Best first: the first entry whose features the processor has wins.
const VectorRowEntry kEntries[] = {
    ZERVA_ENTRIES(avx2, kCpuAvx2, "avx2"),
    ZERVA_ENTRIES(sse2, kCpuSse2, "sse2"),
    ZERVA_DOUBLED_ENTRIES(sse2, kCpuSse2, "sse2"),
};
#undef ZERVA_ENTRIES
#undef ZERVA_DOUBLED_ENTRIES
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

RowFunction find(int format, bool with_alpha, bool doubled, uint32_t cpu) {
  for (int i = 0; i < kEntryCount; ++i) {
    const VectorRowEntry& e = kEntries[i];
    if ((cpu & e.needs) == e.needs && entry_accepts(e, format, with_alpha, doubled))
      return e.vector;
  }
  return nullptr;
}

}  // namespace

RowFunction vector_rgb_row(int format, bool with_alpha, uint32_t cpu_features) {
  const FormatLayout& f = kFormatLayouts[format & 15];
  if (!f.rgb) return nullptr;
  return find(format, with_alpha && f.has_alpha_field, false, cpu_features);
}

RowFunction vector_packed_row(int format, bool doubled, uint32_t cpu_features) {
  return find(format, false, doubled, cpu_features);
}

bool vector_entry_accepts(const VectorRowEntry& entry, int format) {
  return entry_accepts(entry, format, entry.with_alpha, entry.doubled);
}

int vector_row_entries(const VectorRowEntry** entries) {
  *entries = kEntries;
  return kEntryCount;
}

}  // namespace zerva
