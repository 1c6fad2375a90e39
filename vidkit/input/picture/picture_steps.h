// The steps of the picture chain after resampling: field rebuild and the five colour filters.
// Each reads a picture of any fetchable depth and writes a 32-bit picture of the same size with
// rows 4 x width bytes apart. scratch holds kStepScratchRows rows of width 32-bit pixels.
#pragma once

#include <cstdint>

#include "vidkit/input/picture/picture.h"

namespace vidkit::picture {

constexpr int32_t kStepScratchRows = 6;

// A median row: out gets row's pixels 1 .. count - 2 filtered with their rows above and below,
// and row's first and last pixels as they are.
using MedianRow = void (*)(const uint32_t* above, const uint32_t* row, const uint32_t* below,
                           int32_t count, uint32_t* out);

// The arguments at which a step does nothing.
bool gamma_is_neutral(float gamma);  // |g - 1| <= 0.0001, or not a finite positive number
inline bool threshold_is_neutral(int32_t threshold) { return threshold <= 0; }
// Contrast is taken within 0 .. 128.
inline int32_t limit_contrast(int32_t contrast) {
  return contrast < 0 ? 0 : contrast > 128 ? 128 : contrast;
}
inline bool contrast_is_neutral(int32_t contrast) { return limit_contrast(contrast) == 0; }
// Brightness below 0 acts as 0.
inline bool brightness_is_neutral(int32_t brightness) { return brightness == 100; }

// Field rebuild: field_mode & 3 is 1 (keep the field of the first line) or 2 (the second; 3 acts
// as 2); with field_mode & 8 each field line is first mixed with the other line of its pair.
// Rows whose field lines do not exist repeat the row above them. Pictures of one row are copied.
void rebuild_fields(const PictureView& source, int32_t field_mode, uint8_t* dst, uint32_t* scratch);

// The channel tables of the per-channel filters: blue, green and red of each pixel go through
// the table, the fourth byte is kept.
void gamma_table(float gamma, uint8_t table[256]);
void contrast_table(int32_t contrast, uint8_t table[256]);
void brightness_table(int32_t brightness, uint8_t table[256]);

void apply_channel_table(const PictureView& source, const uint8_t table[256], uint8_t* dst,
                         uint32_t* scratch);
// Pixels whose blue, green and red are all at most threshold become black (fourth byte kept).
void apply_threshold(const PictureView& source, int32_t threshold, uint8_t* dst, uint32_t* scratch);
// Each byte of every pixel off the border becomes the fifth smallest of its 3 x 3 neighbourhood
// and the values 251 to 255; border rows and columns are copied. row: the routine to use,
// null for the one of the enabled processor features.
void apply_median(const PictureView& source, uint8_t* dst, uint32_t* scratch,
                  MedianRow row = nullptr);

// The row routines of the steps.
void average_row(const uint32_t* a, const uint32_t* b, int32_t count, uint32_t* out);
void mix_field_row(const uint32_t* line, const uint32_t* other, int32_t count, uint32_t* out);
void channel_table_row(const uint32_t* in, int32_t count, const uint8_t table[256], uint32_t* out);
void threshold_row(const uint32_t* in, int32_t count, int32_t threshold, uint32_t* out);
void median_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, int32_t count,
                uint32_t* out);

// The median row routine for the processor's features, and every vector one with what it needs,
// for the tests and the benchmark.
MedianRow median_row_for(uint32_t cpu_features);
struct MedianRowEntry {
  const char* name;
  uint32_t needs;
  MedianRow row;
};
int vector_median_rows(const MedianRowEntry** entries);

// The comparators that leave the five smallest of nine values in places 0 to 4, in order.
#define VIDKIT_FIVE_OF_NINE_NETWORK(CE)                                                        \
  CE(0, 3) CE(1, 7) CE(2, 5) CE(4, 8) CE(0, 7) CE(2, 4) CE(3, 8) CE(5, 6) CE(0, 2) CE(1, 3)  \
  CE(4, 5) CE(7, 8) CE(1, 4) CE(3, 6) CE(5, 7) CE(0, 1) CE(2, 4) CE(3, 5) CE(2, 3) CE(4, 5)  \
  CE(1, 2) CE(3, 4)

}  // namespace vidkit::picture
