/*
 * Implements the chain steps that follow resampling: field rebuild, per-channel tables, threshold
 * and median. Every step fetches source rows through fetch_picture_row into caller scratch. Each
 * step writes a packed 32-bit picture whose rows are width x 4 bytes apart. The tables are built
 * once per picture and then applied row by row. The median row routine can be swapped for a vector
 * routine chosen from the CPU features.
 */
#include "vidkit/input/picture/picture_steps.h"

#include <cmath>
#include <cstring>

#include "decoder/base/cpu_features.h"

namespace vidkit::picture {
namespace {

// Destination rows are packed tightly, with no row step of their own.
uint32_t* dst_row(uint8_t* dst, int32_t width, int32_t y) {
  return reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(width) * 4);
}

uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

}  // namespace

// Field rebuild ------------------------------------------------------------------------------

void average_row(const uint32_t* a, const uint32_t* b, int32_t count, uint32_t* out) {
  // The masks keep each halved byte from pulling a bit in from the byte above. Example: bytes 3
  // and 5 give 1 + 2 + 1 = 4; bytes 3 and 4 give 1 + 2 + 0 = 3.
  for (int32_t x = 0; x < count; ++x) {
    // Per byte (a + b) / 2, truncated: the sum of the halves plus the carry of the low bits.
    out[x] = ((a[x] >> 1) & 0x7F7F7F7Fu) + ((b[x] >> 1) & 0x7F7F7F7Fu) + (a[x] & b[x] & 0x01010101u);
  }
}

void mix_field_row(const uint32_t* line, const uint32_t* other, int32_t count, uint32_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8)
      v |= ((3 * channel(line[x], shift) + channel(other[x], shift)) >> 2) << shift;
    out[x] = v;
  }
}

// Output row 2k is field line k. Row 2k + 1 is the average of lines k and k + 1. Rows past the
// last pair repeat the row above. scratch must hold four rows of width pixels.
void rebuild_fields(const PictureView& source, int32_t field_mode, uint8_t* dst, uint32_t* scratch) {
  const int32_t w = source.width, h = source.height;
  // Field mode 1 takes even source rows; 2 and 3 take odd ones.
  const int32_t field = (field_mode & 3) == 1 ? 0 : 1;
  const bool mixed = (field_mode & 8) != 0;
  // Example: h = 5 with field 1 gives (5 - 1 + 1) / 2 = 2 lines (rows 1 and 3); with field 0 it
  // gives 3 lines (rows 0, 2 and 4).
  const int32_t lines = (h - field + 1) / 2;  // field lines: source rows field, field + 2, ...
  uint32_t* fetch_a = scratch;
  uint32_t* fetch_b = scratch + size_t(w);
  uint32_t* line_rows[2] = {scratch + 2 * size_t(w), scratch + 3 * size_t(w)};

  // Field line k, mixed when asked with the other row of its pair of rows (itself when the
  // picture ends before it), into out.
  auto field_line = [&](int32_t k, uint32_t* out) {
    const int32_t y = field + 2 * k;
    const uint32_t* line = fetch_picture_row(source, y, fetch_a);
    // Pairs rows (0, 1), (2, 3), ...; so an odd field line mixes with the even row above it.
    const int32_t other_y = y ^ 1;
    if (mixed && other_y < h) {
      mix_field_row(line, fetch_picture_row(source, other_y, fetch_b), w, out);
    } else {
      std::memcpy(out, line, size_t(w) * 4);
    }
  };

  // A one-row picture has no field structure and is copied as it stands.
  if (h < 2) {
    std::memcpy(dst_row(dst, w, 0), fetch_picture_row(source, 0, fetch_a), size_t(w) * 4);
    return;
  }
  // y only increases, so lines k and k + 1 are all that is ever needed. Each field line is
  // therefore built once into one of the two slots.
  int32_t held[2] = {-1, -1};  // the field line each of line_rows holds
  auto line_row = [&](int32_t k) -> const uint32_t* {
    for (int i = 0; i < 2; ++i)
      if (held[i] == k) return line_rows[i];
    // Slots start at -1, so the first two lines fill both slots before any eviction.
    const int i = held[0] < held[1] ? 0 : 1;  // the older line is no longer needed
    field_line(k, line_rows[i]);
    held[i] = k;
    return line_rows[i];
  };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* out = dst_row(dst, w, y);
    const int32_t k = y / 2;
    const bool between = (y & 1) != 0;
    if (k >= lines || (between && k + 1 >= lines)) {
      std::memcpy(out, dst_row(dst, w, y - 1), size_t(w) * 4);  // row 0 always has its line
    } else if (!between) {
      std::memcpy(out, line_row(k), size_t(w) * 4);
    } else {
      // Line k is already held from row y - 1, so line k + 1 replaces the other slot and upper
      // stays valid.
      const uint32_t* upper = line_row(k);
      average_row(upper, line_row(k + 1), w, out);
    }
  }
}

// Per-channel filters ------------------------------------------------------------------------

bool gamma_is_neutral(float gamma) {
  // NaN, infinities, zero and negative values all count as neutral, so gamma_table only sees
  // finite positive values.
  const double g = gamma;
  if (!std::isfinite(g) || !(g > 0.0)) return true;
  return std::fabs(g - 1.0) <= 0.0001;
}

// Example with gamma 2: v = 128 gives 255 x 0.50196 squared, about 64.25, which rounds to 64.
// Results above 254 become 255.
void gamma_table(float gamma, uint8_t table[256]) {
  const double g = gamma;
  for (int v = 0; v < 256; ++v) {
    const double r = 255.0 * std::pow(double(v) / 255.0, g);
    if (r > 254.0) table[v] = 255;
    else if (!(r > 0.0)) table[v] = 0;
    else table[v] = uint8_t(std::floor(r + 0.5));
  }
}

// The division runs only when c < v < 255 - c, which forces 255 - 2c >= 2, so the divisor is never
// zero or negative. Example: c = 64 maps 64 and below to 0, 191 and above to 255, and 128 to 16320
// / 127 = 128.
void contrast_table(int32_t contrast, uint8_t table[256]) {
  const int32_t c = limit_contrast(contrast);
  for (int32_t v = 0; v < 256; ++v) {
    int32_t r;
    if (v >= 255 - c) r = 255;
    else if (v <= c) r = 0;
    else r = (v - c) * 255 / (255 - 2 * c);
    table[v] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
  }
}

// 64-bit math keeps v x brightness from overflowing for large percentages. Example: 150 % maps 200
// to 300, which clamps to 255.
void brightness_table(int32_t brightness, uint8_t table[256]) {
  const int64_t b = brightness < 0 ? 0 : brightness;
  for (int64_t v = 0; v < 256; ++v) {
    const int64_t r = v * b / 100;
    table[v] = uint8_t(r > 255 ? 255 : r);
  }
}

// The fourth byte passes through unchanged; only blue, green and red go through the table.
void channel_table_row(const uint32_t* in, int32_t count, const uint8_t table[256], uint32_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t p = in[x];
    out[x] = table[p & 0xFF] | uint32_t(table[(p >> 8) & 0xFF]) << 8 |
             uint32_t(table[(p >> 16) & 0xFF]) << 16 | (p & 0xFF000000u);
  }
}

void threshold_row(const uint32_t* in, int32_t count, int32_t threshold, uint32_t* out) {
  const uint32_t t = threshold < 0 ? 0 : threshold > 255 ? 255 : uint32_t(threshold);
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t p = in[x];
    const bool dark = (p & 0xFF) <= t && ((p >> 8) & 0xFF) <= t && ((p >> 16) & 0xFF) <= t;
    // A dark pixel keeps its fourth byte and gets zero colour channels.
    out[x] = dark ? p & 0xFF000000u : p;
  }
}

void apply_channel_table(const PictureView& source, const uint8_t table[256], uint8_t* dst,
                         uint32_t* scratch) {
  // One scratch row is enough, because each output row depends only on the same source row.
  for (int32_t y = 0; y < source.height; ++y)
    channel_table_row(fetch_picture_row(source, y, scratch), source.width, table,
                      dst_row(dst, source.width, y));
}

void apply_threshold(const PictureView& source, int32_t threshold, uint8_t* dst, uint32_t* scratch) {
  for (int32_t y = 0; y < source.height; ++y)
    threshold_row(fetch_picture_row(source, y, scratch), source.width, threshold,
                  dst_row(dst, source.width, y));
}

// Median -------------------------------------------------------------------------------------

namespace {

inline uint32_t max_of(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline uint32_t min_of(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The fifth smallest of the nine values and 251, 252, 253, 254, 255. With a0 <= ... <= a4 the
// five smallest of the nine, the fifth smallest of all fourteen is
// min(a4, max(a3, 251), max(a2, 252), max(a1, 253), max(a0, 254)) (255 bounds it anyway).
uint32_t median_with_start(uint32_t v[9]) {
#define VIDKIT_COMPARE(a, b)                  \
  {                                           \
    const uint32_t lo = min_of(v[a], v[b]);   \
    v[b] = max_of(v[a], v[b]);                \
    v[a] = lo;                                \
  }
  VIDKIT_FIVE_OF_NINE_NETWORK(VIDKIT_COMPARE)
#undef VIDKIT_COMPARE
  uint32_t r = min_of(v[4], max_of(v[3], 251));
  r = min_of(r, max_of(v[2], 252));
  r = min_of(r, max_of(v[1], 253));
  r = min_of(r, max_of(v[0], 254));
  return r;
}

}  // namespace

void median_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, int32_t count,
                uint32_t* out) {
  // The first and last pixels are copied, and only x = 1 to count - 2 read the 3 x 3
  // neighbourhood; the fourth byte is filtered like the colours.
  if (count <= 0) return;
  out[0] = row[0];
  for (int32_t x = 1; x + 1 < count; ++x) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t v[9] = {channel(above[x - 1], shift), channel(above[x], shift),
                       channel(above[x + 1], shift), channel(row[x - 1], shift),
                       channel(row[x], shift),       channel(row[x + 1], shift),
                       channel(below[x - 1], shift), channel(below[x], shift),
                       channel(below[x + 1], shift)};
      result |= median_with_start(v) << shift;
    }
    out[x] = result;
  }
  if (count > 1) out[count - 1] = row[count - 1];
}

// A later entry whose needed features are all present overrides an earlier one. With no match, the
// scalar median_row stays in use.
MedianRow median_row_for(uint32_t cpu_features) {
  MedianRow chosen = median_row;
  const MedianRowEntry* entries;
  const int count = vector_median_rows(&entries);
  for (int i = 0; i < count; ++i)
    if ((cpu_features & entries[i].needs) == entries[i].needs) chosen = entries[i].row;
  return chosen;
}

void apply_median(const PictureView& source, uint8_t* dst, uint32_t* scratch, MedianRow row) {
  // A null row routine means the routine is chosen anew from the enabled CPU features on each
  // call.
  if (!row) row = median_row_for(zerva::enabled_cpu_features());
  const int32_t w = source.width, h = source.height;
  uint32_t* fetched[3] = {scratch, scratch + size_t(w), scratch + 2 * size_t(w)};
  // Rows 0 and h - 1 are copied. Every interior row fetches all three of its source rows again
  // into fixed scratch slots, so scratch must hold three rows.
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* out = dst_row(dst, w, y);
    if (y == 0 || y == h - 1) {
      std::memcpy(out, fetch_picture_row(source, y, fetched[0]), size_t(w) * 4);
      continue;
    }
    row(fetch_picture_row(source, y - 1, fetched[0]), fetch_picture_row(source, y, fetched[1]),
        fetch_picture_row(source, y + 1, fetched[2]), w, out);
  }
}

}  // namespace vidkit::picture
