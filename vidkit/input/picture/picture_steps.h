// The steps of the picture chain after resampling: field rebuild and the five colour filters.
// Each reads a picture of any fetchable depth and writes a 32-bit picture of the same size with
// rows 4 x width bytes apart. scratch holds kStepScratchRows rows of width 32-bit pixels.
#pragma once

#include <cstdint>

#include "vidkit/input/picture/picture.h"

namespace vidkit::picture {

constexpr int32_t kStepScratchRows = 6;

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
// and the values 251 to 255; border rows and columns are copied.
void apply_median(const PictureView& source, uint8_t* dst, uint32_t* scratch);

// The row routines of the steps.
void average_row(const uint32_t* a, const uint32_t* b, int32_t count, uint32_t* out);
void mix_field_row(const uint32_t* line, const uint32_t* other, int32_t count, uint32_t* out);
void channel_table_row(const uint32_t* in, int32_t count, const uint8_t table[256], uint32_t* out);
void threshold_row(const uint32_t* in, int32_t count, int32_t threshold, uint32_t* out);
void median_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, int32_t count,
                uint32_t* out);

}  // namespace vidkit::picture
