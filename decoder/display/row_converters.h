// Row converters: each converts a run of pixels of one source row into one destination format.
// The frame copy walks the rows and areas and calls one row converter per run; the vector
// converters have a plain twin that computes exactly the same bytes.
#pragma once

#include <cstdint>

#include "decoder/display/pixel_formats.h"

namespace zerva {

// The source of one run. y and a point at the run's first pixel; cr and cb at the colour sample
// of that pixel (column x / 2). a is null when the picture has no alpha plane.
struct RowSource {
  const uint8_t* y;
  const uint8_t* cr;
  const uint8_t* cb;
  const uint8_t* a;
};

// Tables of the plain routines: intermediate channel value -> field bits. Indices are offset by
// kChannelBias; the range covers luma 0-255 plus colour terms plus the largest dither.
constexpr int kChannelBias = 320;
constexpr int kChannelTableSize = 960;

struct PlainTables {
  int16_t luma[256];       // L[Y]
  int16_t red_cr[256];     // 4 C[Cr] - 2
  int16_t green_cr[256];   // -2 C[Cr]
  int16_t green_cb[256];   // -C[Cb] + 1
  int16_t blue_cb[256];    // 5 C[Cb] - 1
};

struct FormatTables {
  uint32_t channel[3][kChannelTableSize];  // red, green, blue
  uint32_t alpha[256];
};

// Everything a row converter needs besides its pixels. Built once per copy for each row parity.
struct RowContext {
  const PlainTables* plain;
  const FormatTables* format;
  // Plain routines: dither added to each channel's intermediate value, by column parity.
  int16_t dither[3][2];
  // Vector arithmetic: per channel the constant added last (centring plus dither) by column
  // parity, and the right shift taking the 16-bit value with four fraction bits to the field.
  int16_t fixed_constant[3][2];
  uint8_t fixed_drop[3];
  uint8_t shift[3];
  uint8_t alpha_shift;
  uint8_t alpha_drop;
};

// Converts count pixels starting at a column whose parity is first_odd (the first pixel of an
// odd column is the second of its pair and takes colour sample cr[0]). dst is where the first
// pixel goes.
using RowFunction = void (*)(const RowSource& in, uint8_t* dst, int first_odd, int count,
                             const RowContext& ctx);

// The same run of consecutive source rows from an even row on: the row pointers of RowSource for
// the first row and the strides to the next row. The colour row advances after every odd row.
struct RowsSource {
  RowSource first;
  intptr_t luma_stride, alpha_stride, colour_stride;
};

// Converts the same run of rows source rows into destination rows dst_step bytes apart; ctx[0]
// and ctx[1] are the contexts of even and odd rows. One call for a whole rectangle saves the
// per-row calls, and rows sharing a colour row can share its arithmetic.
using RowsFunction = void (*)(const RowsSource& in, uint8_t* dst, intptr_t dst_step, int first_odd,
                              int count, int rows, const RowContext* ctx);

// Tables of the plain routines, built on first use.
const PlainTables& plain_tables();
const FormatTables& format_tables(int format);

// Row contexts for a format, for even (0) and odd (1) source rows.
void build_row_context(int format, int row_parity, RowContext* ctx);

// The vector arithmetic, as constants and one scalar step shared by every twin.
constexpr int kFixedLumaScale = 19081;    // (Y x 64 x this) >> 16
constexpr int kFixedChromaScale = 26640;  // (Cb x 16 x this) >> 16, (Cr x 32 x this) >> 16
constexpr int kFixedRedConstant = 0x61D0;
constexpr int kFixedGreenConstant = 0x78A7;
constexpr int kFixedBlueConstant = 0x5E8D;
constexpr int kFixedFloor = 0x7000;

constexpr int fixed_luma(int y) { return (y * 64 * kFixedLumaScale) >> 16; }
constexpr int fixed_cb(int cb) { return (cb * 16 * kFixedChromaScale) >> 16; }
constexpr int fixed_cr(int cr) { return (cr * 32 * kFixedChromaScale) >> 16; }
// Saturating add of the constant, then the unsigned saturating removal of the floor: the
// result is 0-4095, the channel with four fraction bits.
constexpr int fixed_channel(int sum, int constant) {
  int s = sum + constant;
  if (s > 32767) s = 32767;
  if (s < -32768) s = -32768;
  s -= kFixedFloor;
  return s < 0 ? 0 : s;
}

// The row converter templates, instantiated in row_plain.cpp for 1-4 bytes per pixel.
template <int Bytes, bool Alpha>
void plain_rgb(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext& ctx);
template <int Bytes, bool Alpha>
void fixed_rgb(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext& ctx);
template <bool Uyvy>
void plain_packed(const RowSource& in, uint8_t* dst, int first_odd, int count, const RowContext&);
template <bool Uyvy>
void plain_packed_doubled(const RowSource& in, uint8_t* dst, int first_odd, int count,
                          const RowContext&);

// Plain, table driven, exact.
RowFunction plain_rgb_row(int format, bool with_alpha);
RowFunction plain_packed_row(int format, bool doubled);

// Plain twins of the vector converters: the vector arithmetic computed one pixel at a time.
RowFunction fixed_rgb_row(int format, bool with_alpha);

// Vector converters for the given processor features, or null when none applies.
RowFunction vector_rgb_row(int format, bool with_alpha, uint32_t cpu_features);
RowFunction vector_packed_row(int format, bool doubled, uint32_t cpu_features);
// The many-row form of the converter vector_*_row chose, or null when it has none.
RowsFunction vector_rgb_rows(int format, bool with_alpha, uint32_t cpu_features);
RowsFunction vector_packed_rows(int format, uint32_t cpu_features);

// Every vector row converter with its twin, for the tests and the benchmark.
struct VectorRowEntry {
  const char* name;
  uint32_t needs;        // processor feature bits
  int format;            // pixel format it converts to; -1 all 16-bit, -2 16-bit with alpha
  bool with_alpha;
  bool doubled;          // packed YUV with each pixel doubled
  RowFunction vector;
  RowFunction twin;
  RowsFunction rows;  // the same conversion for many rows at once, or null
};
int vector_row_entries(const VectorRowEntry** entries);
bool vector_entry_accepts(const VectorRowEntry& entry, int format);

// Pixel store helpers shared by the row converters.
inline void store_pixel(uint8_t* dst, uint32_t v, int bytes) {
  switch (bytes) {
    case 1: dst[0] = static_cast<uint8_t>(v); break;
    case 2:
      dst[0] = static_cast<uint8_t>(v);
      dst[1] = static_cast<uint8_t>(v >> 8);
      break;
    case 3:
      dst[0] = static_cast<uint8_t>(v);
      dst[1] = static_cast<uint8_t>(v >> 8);
      dst[2] = static_cast<uint8_t>(v >> 16);
      break;
    default:
      dst[0] = static_cast<uint8_t>(v);
      dst[1] = static_cast<uint8_t>(v >> 8);
      dst[2] = static_cast<uint8_t>(v >> 16);
      dst[3] = static_cast<uint8_t>(v >> 24);
      break;
  }
}

}  // namespace zerva
