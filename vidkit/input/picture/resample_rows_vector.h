// The vector resampler rows of each instruction set, gathered in resample_rows_vector.cpp.
#pragma once

#include "vidkit/input/picture/resample_rows.h"

namespace vidkit::picture {

// Declares the six row routines that resample_rows_sse2.cpp and resample_rows_avx2.cpp define,
// inside a namespace named after the instruction set, so that a list of entries can take their
// addresses.
#define VIDKIT_RESAMPLE_ROWS(set)                                                               \
  namespace set {                                                                               \
  void widen(const uint32_t* pixels, int32_t count, double* out);                               \
  void horizontal(const double* row, const int32_t* first, const Contribution* list,            \
                  int32_t out_width, double* out);                                              \
  void scale(const double* row, double weight, size_t count, double* sums);                     \
  void accumulate(const double* row, double weight, size_t count, double* sums);                \
  void round(const double* sums, size_t count, uint8_t* out);                                   \
  void vertical(const double* const* rows, const double* weights, int32_t taps, size_t count,   \
                uint8_t* out);                                                                  \
  }
// One block of declarations per instruction set. The macro is undefined after use, so the name
// does not leak into files that include this header.
VIDKIT_RESAMPLE_ROWS(sse2)
VIDKIT_RESAMPLE_ROWS(avx2)
#undef VIDKIT_RESAMPLE_ROWS

}  // namespace vidkit::picture
