// The resampler's row routines. A row of doubles holds four per pixel (blue, green, red, fourth
// byte). Every vector routine computes exactly the doubles of its plain twin: the same products
// and sums in the same order, without fused multiply-adds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/picture/resampler.h"

namespace vidkit::picture {

struct ResampleRows {
  // count 32-bit pixels as 4 x count doubles.
  void (*widen)(const uint32_t* pixels, int32_t count, double* out);
  // out[x] = sum over list[first[x]] .. list[first[x + 1] - 1] of weight * pixels[index] (each
  // byte as a double), from 0.
  void (*horizontal)(const uint32_t* pixels, const int32_t* first, const Contribution* list,
                     int32_t out_width, double* out);
  // sums[i] = weight * row[i]
  void (*scale)(const double* row, double weight, size_t count, double* sums);
  // sums[i] += weight * row[i]
  void (*accumulate)(const double* row, double weight, size_t count, double* sums);
  // out[i] = final_round(sums[i])
  void (*round)(const double* sums, size_t count, uint8_t* out);
  // out[i] = final_round(weights[0] * rows[0][i] + weights[1] * rows[1][i] + ...), summed in
  // that order: the vertical pass of one output row when all its rows are at hand (taps >= 1).
  void (*vertical)(const double* const* rows, const double* weights, int32_t taps, size_t count,
                   uint8_t* out);
};

// The plain routines.
const ResampleRows& plain_resample_rows();
// The routines for the given processor features: the plain ones with the vector routines that
// the features allow put in their place. Each resampler takes those of the enabled features
// when it is created.
ResampleRows resample_rows_for(uint32_t cpu_features);

// Every vector routine beside its plain twin, for the tests and the benchmark.
struct ResampleRowsEntry {
  const char* name;
  uint32_t needs;  // processor feature bits
  ResampleRows rows;  // null where the entry has no vector routine
};
int vector_resample_rows(const ResampleRowsEntry** entries);

}  // namespace vidkit::picture
