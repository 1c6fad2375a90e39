// Vector row converters: the kernels of each instruction set wrapped so that any start column
// and any count work. A lone pixel at an odd start and the pixels past the last whole vector
// are converted by the plain twin, which computes the same bytes.
#include "decoder/base/cpu_features.h"
#include "decoder/display/row_kernels.h"

namespace zerva {
namespace {

// Accepts any start parity and any count around a kernel that handles only whole vectors. An odd
// start converts one pixel with the twin (first_odd 1, count 1), then recurses with luma one pixel
// on and colour one sample on, which starts even. The pixels the kernel leaves go to the twin with
// colour at done / 2.
template <RowKernel Kernel, RowFunction Twin, int Bytes>
void any_row(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext& ctx) {
  if (first_odd && count > 0) {
    Twin(in, dst, 1, 1, ctx);
    RowSource rest;
    rest.y = in.y + 1;
    // Formats without alpha may pass a null alpha plane; it is offset only when present.
    rest.a = in.a ? in.a + 1 : nullptr;
    // The lone pixel was the second of pair 0, so the rest starts at colour sample 1.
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

// The rows of a many-row call one at a time, from pixel skip on: the source pointers of row r.
inline RowSource row_of(const RowsSource& in, int r, int skip) {
  // Two luma rows share one colour row, hence r / 2, and the pixel offset is halved for colour.
  // With r = 3 and skip = 17, luma starts 3 strides plus 17 in, and colour 1 stride plus 8 in.
  RowSource row;
  row.y = in.first.y + r * in.luma_stride + skip;
  row.a = in.first.a ? in.first.a + r * in.alpha_stride + skip : nullptr;
  row.cr = in.first.cr + (r / 2) * in.colour_stride + skip / 2;
  row.cb = in.first.cb + (r / 2) * in.colour_stride + skip / 2;
  return row;
}

// Splits the work the same way any_row does, across rows. First the lone odd pixel of every row,
// then one kernel call for all rows, then each row's tail through the twin. Even and odd rows take
// ctx[0] and ctx[1] so each gets its own dither row.
template <RowsKernel Kernel, RowFunction Twin, int Bytes>
void any_rows(const RowsSource& in, uint8_t* dst, intptr_t dst_step, int first_odd, int count,
              int rows, const RowContext* ctx) {
  if (count <= 0 || rows <= 0) return;
  RowsSource rest = in;
  if (first_odd) {
    for (int r = 0; r < rows; ++r) Twin(row_of(in, r, 0), dst + r * dst_step, 1, 1, ctx[r & 1]);
    // row_of with skip 1 moves luma and alpha on by one pixel but leaves colour at 1 / 2 = 0.
    rest.first = row_of(in, 0, 1);
    // The lone pixel was the second of its pair: the rest starts with the next colour sample.
    rest.first.cr = in.first.cr + 1;
    rest.first.cb = in.first.cb + 1;
    dst += Bytes;
    --count;
  }
  // The kernel gets the destination step and the row count and handles all rows in one call.
  const int done = Kernel(rest, dst, dst_step, count, rows, ctx);
  if (done < count)
    for (int r = 0; r < rows; ++r)
      Twin(row_of(rest, r, done), dst + r * dst_step + done * Bytes, 0, count - done, ctx[r & 1]);
}

#if defined(__i386__) || defined(__x86_64__)
// ROWS(kernel, twin, bytes) makes the many-row form where an instruction set has one.
#define ZERVA_WITH_ROWS(kernel, ...) any_rows<kernel, __VA_ARGS__>
// Discards its arguments, so an entry made with it has a null many-row function.
#define ZERVA_NO_ROWS(kernel, ...) nullptr

// Defines one table entry per output format for instruction set ns. Each gives a name, the
// required feature bit, and a format code, where -1 and -2 stand for the 16-bit groups. It also
// gives the alpha and doubled flags, the wrapped vector converter, its plain twin, and the
// many-row form or nullptr.
#define ZERVA_ENTRIES(ns, feature, label, ROWS)                                               \
  {label " bgr32", feature, kFormatBgr0, false, false,                                        \
   any_row<ns::bgr32, fixed_rgb<4, false>, 4>, fixed_rgb<4, false>,                           \
   ROWS(ns::bgr32_rows, fixed_rgb<4, false>, 4)},                                             \
  {label " rgb32", feature, kFormatRgb0, false, false,                                        \
   any_row<ns::rgb32, fixed_rgb<4, false>, 4>, fixed_rgb<4, false>,                           \
   ROWS(ns::rgb32_rows, fixed_rgb<4, false>, 4)},                                             \
  {label " bgra32", feature, kFormatBgra, true, false,                                        \
   any_row<ns::bgra32, fixed_rgb<4, true>, 4>, fixed_rgb<4, true>,                            \
   ROWS(ns::bgra32_rows, fixed_rgb<4, true>, 4)},                                             \
  {label " rgba32", feature, kFormatRgba, true, false,                                        \
   any_row<ns::rgba32, fixed_rgb<4, true>, 4>, fixed_rgb<4, true>,                            \
   ROWS(ns::rgba32_rows, fixed_rgb<4, true>, 4)},                                             \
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
   ROWS(ns::yuy2_rows, plain_packed<false>, 2)},                                              \
  {label " uyvy", feature, kFormatUyvy, false, false,                                         \
   any_row<ns::uyvy, plain_packed<true>, 2>, plain_packed<true>,                              \
   ROWS(ns::uyvy_rows, plain_packed<true>, 2)}

// Only SSE2 has entries for the doubled packed formats.
#define ZERVA_DOUBLED_ENTRIES(ns, feature, label)                                             \
  {label " yuy2 doubled", feature, kFormatYuy2, false, true,                                  \
   any_row<ns::yuy2_doubled, plain_packed_doubled<false>, 4>, plain_packed_doubled<false>,    \
   nullptr},                                                                                  \
  {label " uyvy doubled", feature, kFormatUyvy, false, true,                                  \
   any_row<ns::uyvy_doubled, plain_packed_doubled<true>, 4>, plain_packed_doubled<true>,      \
   nullptr}

// Best first: the first entry whose features the processor has wins.
const VectorRowEntry kEntries[] = {
    ZERVA_ENTRIES(avx2, kCpuAvx2, "avx2", ZERVA_WITH_ROWS),
    ZERVA_ENTRIES(sse2, kCpuSse2, "sse2", ZERVA_NO_ROWS),
    ZERVA_DOUBLED_ENTRIES(sse2, kCpuSse2, "sse2"),
};
#undef ZERVA_ENTRIES
#undef ZERVA_DOUBLED_ENTRIES
#undef ZERVA_WITH_ROWS
#undef ZERVA_NO_ROWS
// Counts the entries so find can walk the whole table.
constexpr int kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);
#else
// Without x86 the table is empty, so every lookup returns nullptr.
const VectorRowEntry* const kEntries = nullptr;
constexpr int kEntryCount = 0;
#endif

// Entries for all 16-bit formats carry format -1 (without alpha) or -2 (with alpha: 7 and 8).
bool entry_accepts(const VectorRowEntry& e, int format, bool with_alpha, bool doubled) {
  // The alpha and doubled flags must match exactly before the format is checked.
  if (e.with_alpha != with_alpha || e.doubled != doubled) return false;
  // -1 accepts every code from kFormat4444 through kFormat466 inclusive; -2 accepts only the two
  // codes with alpha.
  if (e.format == -1) return format >= int{kFormat4444} && format <= int{kFormat466};
  if (e.format == -2) return format == int{kFormat4444} || format == int{kFormat1555};
  return e.format == format;
}

// Searches the table in order. An entry qualifies only when every bit of its needs is set in cpu,
// so a processor with both AVX2 and SSE2 gets the AVX2 entries, which are listed first.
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
  // Alpha is dropped for a format without an alpha field, so such a request finds the entry
  // without alpha.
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

// Can be null even when an entry exists: the SSE2, 24-bit, 16-bit and palettised entries have no
// many-row form.
RowsFunction vector_rgb_rows(int format, bool with_alpha, uint32_t cpu_features) {
  const VectorRowEntry* e = find_rgb(format, with_alpha, cpu_features);
  return e ? e->rows : nullptr;
}

RowsFunction vector_packed_rows(int format, uint32_t cpu_features) {
  // doubled is always false here, so only plain packed entries are found.
  const VectorRowEntry* e = find(format, false, false, cpu_features);
  return e ? e->rows : nullptr;
}

bool vector_entry_accepts(const VectorRowEntry& entry, int format) {
  // Passes the entry's own alpha and doubled flags, so only the format test can fail.
  return entry_accepts(entry, format, entry.with_alpha, entry.doubled);
}

int vector_row_entries(const VectorRowEntry** entries) {
  *entries = kEntries;
  // On non-x86 builds this returns a null table with a count of 0.
  return kEntryCount;
}

}  // namespace zerva
