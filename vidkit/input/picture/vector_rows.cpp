/*
 * Hands out, per instruction set, tables of vector row routines for resampling and median
 * filtering. Each entry pairs a set name and a processor feature flag with that set's routines.
 * Builds without x86 vectors return a null table and a count of 0.
 */
#include "vidkit/input/picture/vector_rows.h"

#include <iterator>

#include "decoder/base/cpu_features.h"

namespace vidkit::picture {

int vector_resample_rows(const ResampleRowsEntry** entries) {
#if VIDKIT_PICTURE_X86_VECTORS
  // Later entries win where the processor has them.
  static const ResampleRowsEntry table[] = {
      {"sse2", zerva::kCpuSse2,
       {sse2::widen, sse2::horizontal, sse2::scale, sse2::accumulate, sse2::round, sse2::vertical}},
      {"avx2", zerva::kCpuAvx2,
       {avx2::widen, avx2::horizontal, avx2::scale, avx2::accumulate, avx2::round, avx2::vertical}},
  };
  *entries = table;
  // The count comes from the array itself at compile time, so adding a set to the table needs no
  // other change here.
  return int(std::size(table));
#else
  *entries = nullptr;
  return 0;
#endif
}

int vector_median_rows(const MedianRowEntry** entries) {
#if VIDKIT_PICTURE_X86_VECTORS
  static const MedianRowEntry table[] = {{"sse2", zerva::kCpuSse2, sse2::median_row}};
  *entries = table;
  return int(std::size(table));
#else
  *entries = nullptr;
  return 0;
#endif
}

}  // namespace vidkit::picture
