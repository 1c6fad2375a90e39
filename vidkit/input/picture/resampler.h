// The resampler: a picture of one size filtered to another with one of three kernels, in double
// precision, horizontally first and then vertically, rounded to bytes by a fixed rule.
#pragma once

#include <cstdint>

#include "vidkit/input/picture/picture.h"

namespace vidkit::picture {

enum FilterKind : int32_t {
  kFilterCubic = 0,     // cubic with B = C = 1/3, support 2
  kFilterTriangle = 1,  // support 1
  kFilterBox = 2,       // support 1/2
};

// The kernel of a filter kind at x, and its support (any other kind acts as the cubic).
double filter_kernel(int32_t kind, double x);
double filter_support(int32_t kind);

// Where an output sample of an axis sits on the input axis, and the scale of the axis:
// d = (k - 1) / (n - 1), or k / n when either size is 1; position i / d, computed so that the
// first and the last samples of both sizes coincide exactly.
double axis_scale(int32_t in_size, int32_t out_size);
double axis_position(int32_t in_size, int32_t out_size, int32_t i);

// An index outside 0 .. n - 1 reflected at the edge samples, as often as needed: -1 -> 1,
// n -> n - 2. A one-sample axis maps every index to 0.
int32_t mirror_index(int64_t j, int32_t n);

// One input sample's share in an output sample.
struct Contribution {
  int32_t index;
  int32_t unused;
  double weight;
};

// The contributions of every output position of one axis: those of position i are
// list[first[i]] .. list[first[i + 1] - 1], in input order, weights divided by their sum.
// Inputs whose weight is exactly 0 are left out: they add nothing to any sum.
struct AxisContributions {
  int32_t in_size;
  int32_t out_size;
  bool identity;  // every output sample is its input sample with weight 1
  bool picks;     // every output sample is one input sample with weight 1
  int32_t* first;
  Contribution* list;
};

struct Resampler;

// Null when the sizes are not at least 1 or memory runs out.
Resampler* create_resampler(int32_t kind, int32_t in_width, int32_t in_height, int32_t out_width,
                            int32_t out_height);
void destroy_resampler(Resampler* resampler);

const AxisContributions& horizontal_contributions(const Resampler& resampler);
const AxisContributions& vertical_contributions(const Resampler& resampler);
int32_t resampler_in_width(const Resampler& resampler);
int32_t resampler_in_height(const Resampler& resampler);
int32_t resampler_out_width(const Resampler& resampler);
int32_t resampler_out_height(const Resampler& resampler);

// Filters source (of the resampler's input size, any fetchable depth) into dst, a 32-bit
// picture of the output size whose rows are dst_step bytes apart. Every output byte is
//   sum over the vertical contributions (y', v) of v * (sum over the horizontal
//   contributions (x', h) of h * source byte at (x', y'))
// summed in list order in doubles, then final_round. A source of another size or depth, or an
// 8-bit source without palette, is not read and dst is left as it is.
void apply_resampler(Resampler* resampler, const PictureView& source, uint8_t* dst,
                     intptr_t dst_step);

// A filtered sum as a byte: 0 when not above 0, 255 from 254.5 on, otherwise the integer
// nearest to sum + 0.4999989867, ties to even.
inline uint8_t final_round(double sum) {
  if (!(sum > 0.0)) return 0;
  if (sum >= 254.5) return 255;
  // Adding and removing 2^52 + 2^51 rounds to the nearest integer, ties to even, in the
  // processor's rounding mode; the value is far below 2^51.
  const double lifted = sum + 0.4999989867;
  const double rounded = (lifted + 6755399441055744.0) - 6755399441055744.0;
  return uint8_t(int32_t(rounded));
}

}  // namespace vidkit::picture
