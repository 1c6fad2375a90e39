// The vector rows of the picture chain for each instruction set, gathered in vector_rows.cpp.
#pragma once

#include "vidkit/input/picture/picture_steps.h"
#include "vidkit/input/picture/resample_rows.h"

namespace vidkit::picture {

// Declares the six resampling row routines inside a namespace named after the instruction set,
// with one signature per routine, so every set's versions fill the same slots of a resampling
// table entry.
#define VIDKIT_RESAMPLE_ROWS(set)                                                               \
  namespace set {                                                                               \
  void widen(const uint32_t* pixels, int32_t count, double* out);                               \
  void horizontal(const uint32_t* pixels, const int32_t* first, const Contribution* list,        \
                  int32_t out_width, double* out);                                              \
  void scale(const double* row, double weight, size_t count, double* sums);                     \
  void accumulate(const double* row, double weight, size_t count, double* sums);                \
  void round(const double* sums, size_t count, uint8_t* out);                                   \
  void vertical(const double* const* rows, const double* weights, int32_t taps, size_t count,   \
                uint8_t* out);                                                                  \
  }
// One expansion per set in the resampling table of vector_rows.cpp; the macro is undefined right
// after, so its name stays out of every file that includes this header.
VIDKIT_RESAMPLE_ROWS(sse2)
VIDKIT_RESAMPLE_ROWS(avx2)
#undef VIDKIT_RESAMPLE_ROWS

namespace sse2 {
// Median filtering has only an SSE2 version: it reads count pixels from the row and from the rows
// above and below it, and writes count pixels to out.
void median_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, int32_t count,
                uint32_t* out);
}

}  // namespace vidkit::picture
