/*
 * Pure arithmetic behind the frame reader: fractions are reduced and kept inside 32 bits, and
 * mul_div scales a count by a ratio without overflowing 64 bits. From the open arguments and the
 * source's properties it derives the clipped frame range, the scaled size from the width and
 * height codes, where the frame window falls against a picture on one axis, and the input and
 * output rates with the output frame count. Nothing is shared between calls: plan_rates is built
 * on reduced and mul_div, and the two position conversions use mul_div alone.
 */
#include "vidkit/input/frame_reader/frame_geometry.h"

#include <cstdlib>
#include <limits>

namespace vidkit::frames {
namespace {

// Euclid's algorithm. With one argument 0 it returns the other, so a zero part leaves its partner
// unreduced. For example, gcd64(12, 18) steps through (18, 12), (12, 6) and (6, 0), and returns 6.
uint64_t gcd64(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// scaled_size checks both limits: the side limit per axis, and the work buffer limit at 4 bytes
// per pixel.
constexpr uint32_t kLargestScaledSide = 32768;
constexpr uint64_t kLargestWorkBuffer = uint64_t{1} << 31;

// Codes below -1000 are per-mille of the size: -1500 on 640 gives 500 * 640 / 1000 = 320. Codes
// from -2 to -1000 are multiples: -3 on 640 gives 1920. Every other code, including -1 and 0, is
// returned as is for scaled_size to interpret.
int64_t scaled_by_code(int32_t code, uint32_t size) {
  if (code < -1000) return (-int64_t{code} - 1000) * size / 1000;
  if (code <= -2) return -int64_t{code} * size;
  return code;
}

}  // namespace

Fraction reduced(int64_t numerator, int64_t denominator) {
  // A zero denominator is returned without reduction, with the numerator cut to 32 bits.
  if (denominator == 0) return {int32_t(numerator), 0};
  // The sign moves to the numerator so the gcd and the 32-bit loop see a positive denominator.
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  const uint64_t g = gcd64(uint64_t(std::llabs(numerator)), uint64_t(denominator));
  if (g > 1) {
    numerator /= int64_t(g);
    denominator /= int64_t(g);
  }
  // Parts beyond 32 bits keep their ratio roughly.
  while (numerator > INT32_MAX || numerator < -INT32_MAX || denominator > INT32_MAX) {
    numerator /= 2;
    denominator /= 2;
    // A denominator halved to 0 becomes 1 so the fraction stays usable. For example, 3000000000/1
    // halves to 1500000000/0 and ends as 1500000000/1.
    if (denominator == 0) denominator = 1;
  }
  return {int32_t(numerator), int32_t(denominator)};
}

// Common factors of c are cancelled first against a and then against b, so the exact product fits
// more often. For example, mul_div(30, 1001, 30000) cancels 30 to give 1 * 1001 / 1000 = 1.
uint64_t mul_div(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0;
  uint64_t g = gcd64(a, c);
  if (g > 1) {
    a /= g;
    c /= g;
  }
  g = gcd64(b, c);
  if (g > 1) {
    b /= g;
    c /= g;
  }
  if (a == 0 || b == 0) return 0;
  if (a <= UINT64_MAX / b) return a * b / c;
  // a * b / c = (a / c) * b + (a % c) * b / c, each piece again without overflow where it fits.
  const uint64_t whole = a / c;
  // The whole part times b alone would overflow, so the result saturates.
  if (whole != 0 && whole > UINT64_MAX / b) return UINT64_MAX;
  // The remainder's share is computed in long double, and the sum is then truncated towards zero.
  const long double rest = static_cast<long double>(a % c) * static_cast<long double>(b) / static_cast<long double>(c);
  const long double total = static_cast<long double>(whole * b) + rest;
  if (total >= 18446744073709551615.0L) return UINT64_MAX;
  return static_cast<uint64_t>(total);
}

// The range is clamped into the source, and count is at least 1 even when total_frames is 0. For
// example, with total 100, arguments 0 and 0 give index 0 and count 100, while 150 and 120 both
// clamp to 100 and give index 99 and count 1.
FrameRange frame_range(int32_t first_frame, int32_t last_frame, uint32_t total_frames) {
  int64_t first = first_frame > 0 ? first_frame : 1;
  int64_t last = last_frame > 0 ? last_frame : 0xFFFFFF;
  if (first > total_frames) first = total_frames;
  if (last > total_frames) last = total_frames;
  if (last < first) last = first;
  FrameRange range;
  range.first_index = first > 0 ? uint32_t(first - 1) : 0;
  range.count = uint32_t(last - first + 1);
  return range;
}

// A code of -1 on one axis keeps the source's aspect from the other axis. For example, source 640
// x 480 with width code 320 and height -1 gives a height of 480 * 320 / 640 = 240. A result of 0
// means the source size on that axis, and a negative result means 1.
ScaledSize scaled_size(int32_t width_code, int32_t height_code, uint32_t flags, uint32_t source_width,
                       uint32_t source_height) {
  int64_t width = scaled_by_code(width_code, source_width);
  int64_t height = scaled_by_code(height_code, source_height);
  if (width_code == -1 && height_code == -1) {
    width = source_width;
    height = source_height;
  } else if (width_code == -1) {
    width = source_height != 0 ? int64_t{source_width} * height / source_height : 0;
  } else if (height_code == -1) {
    height = source_width != 0 ? int64_t{source_height} * width / source_width : 0;
  }
  if (width <= 0) width = width == 0 ? source_width : 1;
  if (height <= 0) height = height == 0 ? source_height : 1;
  // The halving flags apply after the codes, and a side halved to 0 becomes 1.
  if (flags & 0x400u) width /= 2;
  if (flags & 0x200u) height /= 2;
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  ScaledSize size;
  // The work buffer is 4 bytes per pixel plus 4.
  if (width > kLargestScaledSide || height > kLargestScaledSide ||
      uint64_t(width) * uint64_t(height) * 4 + 4 > kLargestWorkBuffer) {
    size.too_large = true;
    return size;
  }
  size.width = uint32_t(width);
  size.height = uint32_t(height);
  return size;
}

// For example, position -10, window 100, picture 50 gives before 10, visible 50, start 0, after
// 40. Position 20 on the same sizes gives start 20, visible 30, before 0, after 70. A position
// past the picture gives visible 0 and the whole window after it.
AxisPlacement place_axis(int32_t position, int32_t window, int32_t picture) {
  AxisPlacement axis;
  if (window < 0) window = 0;
  if (picture < 0) picture = 0;
  if (position >= 0) {
    axis.picture_start = position < picture ? position : picture;
    const int64_t room = int64_t{picture} - position;
    axis.visible = int32_t(room <= 0 ? 0 : room < window ? room : window);
    axis.before = 0;
  } else {
    const int64_t before = -int64_t{position};
    axis.before = int32_t(before < window ? before : window);
    const int64_t end = int64_t{position} + window;
    axis.visible = int32_t(end < 0 ? 0 : end < picture ? end : picture);
    axis.picture_start = 0;
  }
  axis.after = window - axis.before - axis.visible;
  return axis;
}

// For example, input 30/1 and output 15/1 map source position 10 to 10 * 15 / 30 = 5.
uint64_t source_to_output(uint64_t position, Fraction input_rate, Fraction output_rate) {
  return mul_div(position, uint64_t(output_rate.numerator) * uint64_t(input_rate.denominator),
                 uint64_t(input_rate.numerator) * uint64_t(output_rate.denominator));
}

uint64_t output_to_source(uint64_t position, Fraction input_rate, Fraction output_rate) {
  return mul_div(position, uint64_t(input_rate.numerator) * uint64_t(output_rate.denominator),
                 uint64_t(input_rate.denominator) * uint64_t(output_rate.numerator));
}

// A file rate that is not positive becomes 15/1. The input rate falls back to the file rate, and
// the output rate falls back to the input rate unless the given one yields at least one frame. For
// example, 300 source frames at 30/1 to 15/1 give 150 output frames. The frame rate code for 30/1
// is -(100000 / 30) = -3333.
RatePlan plan_rates(Fraction file_rate, int32_t input_numerator, int32_t input_denominator,
                    int32_t output_numerator, int32_t output_denominator, uint32_t source_frames) {
  RatePlan plan;
  if (file_rate.numerator <= 0 || file_rate.denominator <= 0) {
    plan.file_rate_invalid = true;
    file_rate = {15, 1};
  }
  plan.file_rate = reduced(file_rate.numerator, file_rate.denominator);

  const bool input_given = input_numerator != 0 && input_denominator != 0;
  if (input_given && (input_numerator < 0 || input_denominator < 0)) plan.ignored_input_rate = true;
  plan.input_rate = input_given && !plan.ignored_input_rate ? reduced(input_numerator, input_denominator)
                                                              : plan.file_rate;

  auto count_for = [&](Fraction output) {
    return mul_div(source_frames, uint64_t(plan.input_rate.denominator) * uint64_t(output.numerator),
                   uint64_t(output.denominator) * uint64_t(plan.input_rate.numerator));
  };
  const bool output_given = output_numerator != 0 && output_denominator != 0;
  if (output_given && (output_numerator < 0 || output_denominator < 0)) plan.ignored_output_rate = true;
  plan.output_rate = plan.input_rate;
  if (output_given && !plan.ignored_output_rate) {
    const Fraction output = reduced(output_numerator, output_denominator);
    if (count_for(output) >= 1) plan.output_rate = output;
  }
  const int64_t code = -(int64_t{100000} * plan.output_rate.denominator / plan.output_rate.numerator);
  plan.frame_rate_code = int32_t(code < INT32_MIN ? INT32_MIN : code);
  const uint64_t count = count_for(plan.output_rate);
  // The output count is clamped into [1, UINT32_MAX].
  plan.output_frame_count = count < 1 ? 1 : count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
  return plan;
}

}  // namespace vidkit::frames
