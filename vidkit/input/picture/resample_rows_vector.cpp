/*
 * Lists no vector entries, so resample_rows_for keeps every plain routine.
 */
#include "vidkit/input/picture/resample_rows.h"

namespace vidkit::picture {

int vector_resample_rows(const ResampleRowsEntry** entries) {
  *entries = nullptr;
  return 0;
}

}  // namespace vidkit::picture
