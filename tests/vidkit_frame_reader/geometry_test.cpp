// The frame reader's arithmetic: range, scaled size, placement of the frame window, rates and
// counts.
#include <gtest/gtest.h>

#include "vidkit/input/frame_reader/frame_geometry.h"

namespace {

using namespace vidkit::frames;

// Each row gives one-based first and last frames and the expected zero-based start and count. With
// 10..0 of 100, first becomes index 9 and a zero last means the end, so the count is 100 - 9 = 91.
// With 10..0 of 5, the first frame is held to frame 5, so it is index 4 with count 1. With 30..20,
// last is raised to 30, so the count is 1. With 1..1000 of 7, last is held to 7.
TEST(FrameRange, ArgumentsAreLimitedToTheSource) {
  struct Case {
    int32_t first, last;
    uint32_t total;
    uint32_t first_index, count;
  } cases[] = {
      {0, 0, 100, 0, 100},   // the whole source
      {10, 0, 100, 9, 91},   // from frame 10 to the end
      {10, 20, 100, 9, 11},
      {10, 0, 5, 4, 1},      // first frame 10 of a 5-frame source: exactly frame 5
      {30, 20, 100, 29, 1},  // last raised to first
      {1, 1000, 7, 0, 7},
      {-3, -1, 4, 0, 4},     // negative arguments mean not given
  };
  for (const Case& c : cases) {
    const FrameRange range = frame_range(c.first, c.last, c.total);
    EXPECT_EQ(range.first_index, c.first_index) << c.first << ".." << c.last << " of " << c.total;
    EXPECT_EQ(range.count, c.count) << c.first << ".." << c.last << " of " << c.total;
  }
}

// In these rows, 0 keeps the source size and a positive code is an exact size. A code of -1
// follows the other side's aspect: 240 * 320 / 200 = 384. Codes -2 and -3 multiply. A code from
// -1001 to -1999 takes (-code - 1000) thousandths: -1500 gives 320 * 500 / 1000 = 160, and -1999
// gives 320 * 999 / 1000 = 319.68, truncated to 319. Flag 0x400 halves the width and 0x200 halves
// the height.
TEST(ScaledSize, WidthAndHeightCodes) {
  struct Case {
    int32_t width_code, height_code;
    uint32_t flags, source_width, source_height;
    uint32_t width, height;
  } cases[] = {
      {0, 0, 0, 320, 200, 320, 200},
      {-1500, 0, 0, 320, 200, 160, 200},   // -1500 halves
      {-2, -3, 0, 320, 200, 640, 600},     // -2 doubles, -3 triples
      {-1, 240, 0, 320, 200, 384, 240},    // width kept in aspect
      {160, -1, 0, 320, 200, 160, 100},    // height kept in aspect
      {-1, -1, 0, 320, 200, 320, 200},
      {100, 50, 0, 320, 200, 100, 50},
      {0, 0, 0x400, 320, 200, 160, 200},   // halving flags
      {0, 0, 0x200, 320, 200, 320, 100},
      {0, 0, 0x600, 1, 1, 1, 1},           // 0 becomes 1
      {-1999, 0, 0, 320, 200, 319, 200},
      {-1001, 0, 0, 100, 100, 100, 100},   // 0.1 % of 100 is 0, which means the source width
  };
  for (const Case& c : cases) {
    const ScaledSize size = scaled_size(c.width_code, c.height_code, c.flags, c.source_width, c.source_height);
    EXPECT_FALSE(size.too_large);
    EXPECT_EQ(size.width, c.width) << c.width_code << " x " << c.height_code;
    EXPECT_EQ(size.height, c.height) << c.width_code << " x " << c.height_code;
  }
}

// The last row is the accepted edge: a width of 32768 at height 1 passes, while 40000 x 10 is
// refused.
TEST(ScaledSize, AbsurdSizesAreRefused) {
  EXPECT_TRUE(scaled_size(-1000, 0, 0, 640, 480).too_large) << "1000 times the width";
  EXPECT_TRUE(scaled_size(40000, 10, 0, 640, 480).too_large);
  EXPECT_TRUE(scaled_size(30000, 30000, 0, 640, 480).too_large) << "a work buffer above 2 GB";
  EXPECT_FALSE(scaled_size(32768, 1, 0, 640, 480).too_large);
}

// In every row, before + visible + after equals the window. With 300+100 on 320, the window ends
// at 400, 80 past the picture's 320, so 20 columns are visible. With -10+400, 10 columns fall
// before, 320 are visible and 70 fall after. picture_start stays within 0..picture.
TEST(Placement, WindowAgainstThePicture) {
  struct Case {
    int32_t position, window, picture;
    AxisPlacement expected;
  } cases[] = {
      {0, 320, 320, {0, 320, 0, 0}},
      {10, 100, 320, {10, 100, 0, 0}},      // inside
      {300, 100, 320, {300, 20, 0, 80}},    // beyond the right edge
      {400, 100, 320, {320, 0, 0, 100}},    // entirely beyond
      {-10, 320, 320, {0, 310, 10, 0}},     // a 10-pixel band at the left
      {-10, 400, 320, {0, 320, 10, 70}},    // both sides
      {-500, 100, 320, {0, 0, 100, 0}},     // entirely before
  };
  for (const Case& c : cases) {
    const AxisPlacement p = place_axis(c.position, c.window, c.picture);
    EXPECT_EQ(p.picture_start, c.expected.picture_start) << c.position << "+" << c.window << " on " << c.picture;
    EXPECT_EQ(p.visible, c.expected.visible) << c.position << "+" << c.window << " on " << c.picture;
    EXPECT_EQ(p.before, c.expected.before) << c.position << "+" << c.window << " on " << c.picture;
    EXPECT_EQ(p.after, c.expected.after) << c.position << "+" << c.window << " on " << c.picture;
  }
}

TEST(Rates, OutputCountsAndRateCodes) {
  struct Case {
    const char* what;
    Fraction file;
    int32_t in_n, in_d, out_n, out_d;
    uint32_t frames;
    Fraction input, output;
    int32_t code;
    uint32_t count;
  } cases[] = {
      {"file rate throughout", {30, 1}, 0, 0, 0, 0, 100, {30, 1}, {30, 1}, -3333, 100},
      {"half the rate drops every other frame", {25, 1}, 30, 1, 15, 1, 100, {30, 1}, {15, 1}, -6666, 50},
      {"twice the rate repeats each frame", {30, 1}, 0, 0, 60, 1, 100, {30, 1}, {60, 1}, -1666, 200},
      {"fractions are reduced", {60, 2}, 0, 7, 3000, 100, 10, {30, 1}, {30, 1}, -3333, 10},
      {"NTSC", {30000, 1001}, 0, 0, 0, 0, 300, {30000, 1001}, {30000, 1001}, -3336, 300},
      {"an output rate giving no frame is not taken", {30, 1}, 0, 0, 1, 100, 1, {30, 1}, {30, 1}, -3333, 1},
      {"an output rate giving no frame leaves the input rate", {30, 1}, 0, 0, 1, 1, 29, {30, 1}, {30, 1}, -3333, 29},
      {"one output frame at least", {30, 1}, 0, 0, 1, 1, 30, {30, 1}, {1, 1}, -100000, 1},
  };
  for (const Case& c : cases) {
    const RatePlan plan = plan_rates(c.file, c.in_n, c.in_d, c.out_n, c.out_d, c.frames);
    EXPECT_EQ(plan.input_rate.numerator, c.input.numerator) << c.what;
    EXPECT_EQ(plan.input_rate.denominator, c.input.denominator) << c.what;
    EXPECT_EQ(plan.output_rate.numerator, c.output.numerator) << c.what;
    EXPECT_EQ(plan.output_rate.denominator, c.output.denominator) << c.what;
    EXPECT_EQ(plan.frame_rate_code, c.code) << c.what;
    EXPECT_EQ(plan.output_frame_count, c.count) << c.what;
    EXPECT_FALSE(plan.file_rate_invalid || plan.ignored_input_rate || plan.ignored_output_rate) << c.what;
  }
}

// When the file rate is not positive, the input rate falls back to 15/1. Negative input or output
// rates are flagged and replaced by the file rate.
TEST(Rates, RatesThatAreNotPositive) {
  RatePlan plan = plan_rates({0, 1}, 0, 0, 0, 0, 10);
  EXPECT_TRUE(plan.file_rate_invalid);
  EXPECT_EQ(plan.input_rate.numerator, 15);
  EXPECT_EQ(plan.input_rate.denominator, 1);

  plan = plan_rates({30, 1}, -1, 2, 0, 0, 10);
  EXPECT_TRUE(plan.ignored_input_rate) << "-1/2 stays negative after the command line's conversion";
  EXPECT_EQ(plan.input_rate.numerator, 30);

  plan = plan_rates({30, 1}, 0, 0, 25, -1, 10);
  EXPECT_TRUE(plan.ignored_output_rate);
  EXPECT_EQ(plan.output_rate.numerator, 30);
}

// 4e9 * 999 overflows 32 bits, and 4e9 * 3e9 = 1.2e19 still fits below 2^64 before the division by
// 7.
TEST(Rates, HugeCountsStayExact) {
  // 64-bit intermediates: 4e9 frames at 1000/1 to 999/1.
  const RatePlan plan = plan_rates({1000, 1}, 0, 0, 999, 1, 4000000000u);
  EXPECT_EQ(plan.output_frame_count, 3996000000u);
  EXPECT_EQ(mul_div(UINT64_C(4000000000), UINT64_C(3000000000), 7), UINT64_C(1714285714285714285));
  // Here 4 source frames at 30/1 become 2 at 15/1, and output frame 3 maps back to source frame 6.
  EXPECT_EQ(source_to_output(4, {30, 1}, {15, 1}), 2u);
  EXPECT_EQ(output_to_source(3, {30, 1}, {15, 1}), 6u);
}

}  // namespace
