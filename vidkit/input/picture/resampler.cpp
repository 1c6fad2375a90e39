#include "vidkit/input/picture/resampler.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "decoder/base/allocator.h"
#include "decoder/base/cpu_features.h"
#include "vidkit/input/picture/double_precision.h"
#include "vidkit/input/picture/resample_rows.h"

namespace vidkit::picture {

double filter_kernel(int32_t kind, double x) {
  switch (kind) {
    case kFilterTriangle: {
      const double a = std::fabs(x);
      return a < 1.0 ? 1.0 - a : 0.0;
    }
    case kFilterBox:
      return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
    default: {
      const double a = std::fabs(x);
      if (a < 1.0) return (7.0 / 6.0) * a * a * a - 2.0 * x * x + 8.0 / 9.0;
      if (a < 2.0) return -(7.0 / 18.0) * a * a * a + 2.0 * x * x - (10.0 / 3.0) * a + 16.0 / 9.0;
      return 0.0;
    }
  }
}

double filter_support(int32_t kind) {
  switch (kind) {
    case kFilterTriangle: return 1.0;
    case kFilterBox: return 0.5;
    default: return 2.0;
  }
}

double axis_scale(int32_t in_size, int32_t out_size) {
  if (in_size == 1 || out_size == 1) return double(out_size) / double(in_size);
  return double(out_size - 1) / double(in_size - 1);
}

double axis_position(int32_t in_size, int32_t out_size, int32_t i) {
  // i / d written as one division of integers, exact at both ends of the axis.
  if (in_size == 1 || out_size == 1) return double(int64_t(i) * in_size) / double(out_size);
  return double(int64_t(i) * (in_size - 1)) / double(out_size - 1);
}

int32_t mirror_index(int64_t j, int32_t n) {
  if (n <= 1) return 0;
  const int64_t period = 2 * int64_t(n) - 2;
  int64_t m = j % period;
  if (m < 0) m += period;
  return int32_t(m < n ? m : period - m);
}

namespace {

struct AxisRange {
  double t;
  int64_t lo, hi;
};

// The inputs that may contribute to output i: the kernel's support around t, widened by 1 / d
// when shrinking.
AxisRange axis_range(int32_t kind, int32_t n, int32_t k, int32_t i) {
  const double d = axis_scale(n, k);
  const double r = filter_support(kind);
  const double t = axis_position(n, k, i);
  const double reach = d >= 1.0 ? r : r / d;
  return {t, int64_t(std::ceil(t - reach)), int64_t(std::floor(t + reach))};
}

// Upper bound of the list entries of an axis, or -1 beyond what can be allocated.
int64_t axis_entry_bound(int32_t kind, int32_t n, int32_t k) {
  int64_t total = 0;
  for (int32_t i = 0; i < k; ++i) {
    const AxisRange range = axis_range(kind, n, k, i);
    total += range.hi - range.lo + 1;
    if (total > (int64_t(1) << 40)) return -1;
  }
  return total;
}

// Fills an axis whose arrays hold k + 1 starts and the bound's entries.
void build_axis(int32_t kind, int32_t n, int32_t k, AxisContributions* axis) {
  const double d = axis_scale(n, k);
  const bool enlarging = d >= 1.0;
  int32_t used = 0;
  bool identity = n == k;
  bool picks = true;
  for (int32_t i = 0; i < k; ++i) {
    const AxisRange range = axis_range(kind, n, k, i);
    axis->first[i] = used;
    Contribution* out = axis->list + used;
    int32_t count = 0;
    double sum = 0.0;
    for (int64_t j = range.lo; j <= range.hi; ++j) {
      const double w = enlarging ? filter_kernel(kind, range.t - double(j))
                                 : d * filter_kernel(kind, (range.t - double(j)) * d);
      sum += w;
      out[count++] = {mirror_index(j, n), 0, w};
    }
    int32_t kept = 0;
    if (sum != 0.0 && std::isfinite(sum)) {
      for (int32_t c = 0; c < count; ++c) {
        const double w = out[c].weight / sum;
        if (w != 0.0) out[kept++] = {out[c].index, 0, w};
      }
    }
    if (kept == 0) {  // no kernel mass at all: the nearest sample alone
      out[0] = {mirror_index(int64_t(std::floor(range.t + 0.5)), n), 0, 1.0};
      kept = 1;
    }
    if (kept != 1 || out[0].weight != 1.0) picks = false;
    if (!picks || out[0].index != i) identity = false;
    used += kept;
  }
  axis->first[k] = used;
  axis->in_size = n;
  axis->out_size = k;
  axis->identity = identity;
  axis->picks = picks;
}

constexpr uint64_t kAlign = 32;

// The horizontally filtered rows kept at once: enough for every output row's span of input rows
// while that stays within a few megabytes; beyond, rows are filtered again when needed.
constexpr size_t kRowCacheBytes = size_t(8) << 20;

}  // namespace

struct Resampler {
  int32_t kind;
  ResampleRows rows;  // the row routines for the processor's enabled features at creation
  AxisContributions horizontal;
  AxisContributions vertical;
  // Apply scratch.
  uint32_t* fetched;      // one source row, 32-bit
  double* cache;          // cache_rows rows of out_width x 4 doubles
  int32_t* cache_tags;    // source row held by each cache row, -1 none
  int32_t cache_rows;
  double* sums;           // out_width x 4 vertical sums
  // The rows and weights of one output row's vertical taps.
  const double** tap_rows;
  double* tap_weights;
  // Whether every output row's input rows fit the cache at once.
  bool rows_fit;
};

Resampler* create_resampler(int32_t kind, int32_t in_width, int32_t in_height, int32_t out_width,
                            int32_t out_height) {
  if (in_width < 1 || in_height < 1 || out_width < 1 || out_height < 1) return nullptr;
  if (kind != kFilterTriangle && kind != kFilterBox) kind = kFilterCubic;
  // The bounds below and the lists built later must see the same doubles.
  DoublePrecisionScope precision;
  const int64_t h_entries = axis_entry_bound(kind, in_width, out_width);
  const int64_t v_entries = axis_entry_bound(kind, in_height, out_height);
  if (h_entries < 0 || v_entries < 0 || h_entries > INT32_MAX || v_entries > INT32_MAX)
    return nullptr;

  // The span of input rows one output row reads bounds the useful cache.
  int64_t span = 1;
  for (int32_t i = 0; i < out_height; ++i) {
    const AxisRange range = axis_range(kind, in_height, out_height, i);
    const int64_t reach = range.hi - range.lo + 1;
    span = reach > span ? reach : span;
  }
  const int64_t most_taps = span;  // entries of one output row, mirrored ones included
  if (span > in_height) span = in_height;
  const uint64_t row_doubles = uint64_t(out_width) * 4;
  const uint64_t row_bytes = row_doubles * sizeof(double);
  int64_t cache_rows = int64_t(kRowCacheBytes / row_bytes);
  if (cache_rows < 2) cache_rows = 2;
  if (cache_rows > span) cache_rows = span;

  const uint64_t parts[] = {
      sizeof(Resampler),
      (uint64_t(out_width) + 1) * sizeof(int32_t),
      uint64_t(h_entries) * sizeof(Contribution),
      (uint64_t(out_height) + 1) * sizeof(int32_t),
      uint64_t(v_entries) * sizeof(Contribution),
      uint64_t(in_width) * sizeof(uint32_t),
      uint64_t(cache_rows) * row_bytes,
      uint64_t(cache_rows) * sizeof(int32_t),
      row_bytes,
      uint64_t(most_taps) * sizeof(const double*),
      uint64_t(most_taps) * sizeof(double),
  };
  uint64_t total = 0;
  uint64_t offsets[std::size(parts)];
  for (size_t p = 0; p < std::size(parts); ++p) {
    offsets[p] = total;
    total += (parts[p] + kAlign - 1) & ~uint64_t(kAlign - 1);
  }
  // Blocks beyond 2 GB are refused, so that every offset fits the 32-bit builds.
  if (total > (uint64_t(1) << 31)) return nullptr;
  auto* block = static_cast<uint8_t*>(zerva::allocate(size_t(total)));
  if (!block) return nullptr;

  auto* r = reinterpret_cast<Resampler*>(block);
  r->kind = kind;
  r->rows = resample_rows_for(zerva::enabled_cpu_features());
  r->horizontal.first = reinterpret_cast<int32_t*>(block + offsets[1]);
  r->horizontal.list = reinterpret_cast<Contribution*>(block + offsets[2]);
  r->vertical.first = reinterpret_cast<int32_t*>(block + offsets[3]);
  r->vertical.list = reinterpret_cast<Contribution*>(block + offsets[4]);
  r->fetched = reinterpret_cast<uint32_t*>(block + offsets[5]);
  r->cache = reinterpret_cast<double*>(block + offsets[6]);
  r->cache_tags = reinterpret_cast<int32_t*>(block + offsets[7]);
  r->cache_rows = int32_t(cache_rows);
  r->sums = reinterpret_cast<double*>(block + offsets[8]);
  r->tap_rows = reinterpret_cast<const double**>(block + offsets[9]);
  r->tap_weights = reinterpret_cast<double*>(block + offsets[10]);
  r->rows_fit = cache_rows >= span;
  build_axis(kind, in_width, out_width, &r->horizontal);
  build_axis(kind, in_height, out_height, &r->vertical);
  return r;
}

void destroy_resampler(Resampler* resampler) { zerva::release(resampler); }

const AxisContributions& horizontal_contributions(const Resampler& r) { return r.horizontal; }
const AxisContributions& vertical_contributions(const Resampler& r) { return r.vertical; }
int32_t resampler_in_width(const Resampler& r) { return r.horizontal.in_size; }
int32_t resampler_in_height(const Resampler& r) { return r.vertical.in_size; }
int32_t resampler_out_width(const Resampler& r) { return r.horizontal.out_size; }
int32_t resampler_out_height(const Resampler& r) { return r.vertical.out_size; }

void apply_resampler(Resampler* r, const PictureView& source, uint8_t* dst, intptr_t dst_step) {
  if (!r || source.width != r->horizontal.in_size || source.height != r->vertical.in_size ||
      !fetch_row_for(source.bits) || (source.bits == 8 && !source.palette))
    return;
  DoublePrecisionScope precision;
  const ResampleRows& rows = r->rows;
  const AxisContributions& h = r->horizontal;
  const AxisContributions& v = r->vertical;
  const int32_t out_width = h.out_size;
  const size_t row_doubles = size_t(out_width) * 4;
  for (int32_t s = 0; s < r->cache_rows; ++s) r->cache_tags[s] = -1;

  // Source row y filtered horizontally: out_width x 4 doubles.
  auto filtered_row = [&](int32_t y) -> const double* {
    const int32_t slot = y % r->cache_rows;
    double* row = r->cache + size_t(slot) * row_doubles;
    if (r->cache_tags[slot] == y) return row;
    const uint32_t* pixels = fetch_picture_row(source, y, r->fetched);
    if (h.identity) {
      rows.widen(pixels, h.in_size, row);
    } else {
      rows.horizontal(pixels, h.first, h.list, out_width, row);
    }
    r->cache_tags[slot] = y;
    return row;
  };

  for (int32_t y = 0; y < v.out_size; ++y) {
    uint8_t* out = dst + intptr_t(y) * dst_step;
    const Contribution* c = v.list + v.first[y];
    const Contribution* end = v.list + v.first[y + 1];
    if (h.picks && end - c == 1 && c->weight == 1.0) {
      // Each output pixel is one source pixel times 1: the sums are its bytes, which the
      // rounding gives back unchanged.
      const uint32_t* pixels = fetch_picture_row(source, c->index, r->fetched);
      for (int32_t x = 0; x < out_width; ++x) std::memcpy(out + 4 * x, &pixels[h.list[x].index], 4);
      continue;
    }
    if (v.identity) {
      rows.round(filtered_row(c->index), row_doubles, out);
      continue;
    }
    if (r->rows_fit) {
      // Every input row of this output row stays in the cache while the others are filtered.
      int32_t taps = 0;
      for (; c < end; ++c, ++taps) {
        r->tap_rows[taps] = filtered_row(c->index);
        r->tap_weights[taps] = c->weight;
      }
      rows.vertical(r->tap_rows, r->tap_weights, taps, row_doubles, out);
      continue;
    }
    rows.scale(filtered_row(c->index), c->weight, row_doubles, r->sums);
    for (++c; c < end; ++c) rows.accumulate(filtered_row(c->index), c->weight, row_doubles, r->sums);
    rows.round(r->sums, row_doubles, out);
  }
}

}  // namespace vidkit::picture
