// The frame reader's arithmetic: the frame range, the scaled size, the frame window's placement,
// and rates and counts. Plain functions of the open arguments and the source's properties.
#pragma once

#include <cstdint>

namespace vidkit::frames {

struct Fraction {
  int32_t numerator = 0;
  int32_t denominator = 1;
};

// The fraction in lowest terms (denominator kept positive when both parts are).
Fraction reduced(int64_t numerator, int64_t denominator);

// floor(a * b / c) without overflow in the product; saturates at UINT64_MAX; c of 0 gives 0.
uint64_t mul_div(uint64_t a, uint64_t b, uint64_t c);

// Frames are numbered from 1; arguments of 0 (or below) mean the first frame and the end.
struct FrameRange {
  uint32_t first_index = 0;  // first source frame, from 0
  uint32_t count = 0;        // source frames in the range
};
FrameRange frame_range(int32_t first_frame, int32_t last_frame, uint32_t total_frames);

// The scaled size from the width and height codes, the halving flags and the source size.
struct ScaledSize {
  bool too_large = false;  // above 32768 on an axis, or a work buffer above 2^31 bytes
  uint32_t width = 0;
  uint32_t height = 0;
};
ScaledSize scaled_size(int32_t width_code, int32_t height_code, uint32_t flags, uint32_t source_width,
                       uint32_t source_height);

// One axis of the frame window against the picture: the window of `window` pixels starts at
// `position` on a picture of `picture` pixels (position may be negative).
struct AxisPlacement {
  int32_t picture_start = 0;  // first visible picture column (row)
  int32_t visible = 0;        // visible columns (rows)
  int32_t before = 0;         // window columns left of (above) the picture
  int32_t after = 0;          // window columns right of (below) the picture
};
AxisPlacement place_axis(int32_t position, int32_t window, int32_t picture);

// Rates and counts.
struct RatePlan {
  Fraction file_rate;
  Fraction input_rate;
  Fraction output_rate;
  int32_t frame_rate_code = 0;
  uint32_t output_frame_count = 1;
  bool file_rate_invalid = false;     // not positive: 15/1 is used
  bool ignored_input_rate = false;    // an argument with a negative part
  bool ignored_output_rate = false;
};
RatePlan plan_rates(Fraction file_rate, int32_t input_numerator, int32_t input_denominator,
                    int32_t output_numerator, int32_t output_denominator, uint32_t source_frames);

// Source position -> output position: position x output rate / input rate, rounded down.
uint64_t source_to_output(uint64_t position, Fraction input_rate, Fraction output_rate);
// Output position -> source position: position x input rate / output rate, rounded down.
uint64_t output_to_source(uint64_t position, Fraction input_rate, Fraction output_rate);

}  // namespace vidkit::frames
