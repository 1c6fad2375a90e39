// The set-up of the resampling stages, the field rebuild, the colour filters and the chain that
// runs them in order through the two work buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/vidkit_picture/direct_resampler.h"
#include "tests/vidkit_picture/test_pictures.h"
#include "vidkit/input/picture/double_precision.h"
#include "vidkit/input/picture/picture_chain.h"
#include "vidkit/input/picture/picture_steps.h"

namespace vidkit::picture {
namespace {

using test::as_32;
using test::OwnedPicture;
using test::pixel_at;

// The cases read the flags as bit fields. 0x800 gives mode 1 and 0x1000 gives mode 2, and 2 takes
// precedence when both are set (0x1800). 0x2000 adds 8 to either, so 0x2800 gives 9. For the
// filter, 0x4000 selects the triangle even alongside 0x8000, and with neither bit the cubic stays.
TEST(ChainSetUp, FlagsGiveFieldModeAndFilterKind) {
  EXPECT_EQ(field_mode_from_flags(0), 0);
  EXPECT_EQ(field_mode_from_flags(0x800), 1);
  EXPECT_EQ(field_mode_from_flags(0x1000), 2);
  EXPECT_EQ(field_mode_from_flags(0x1800), 2);
  EXPECT_EQ(field_mode_from_flags(0x2000), 8);
  EXPECT_EQ(field_mode_from_flags(0x2800), 9);
  EXPECT_EQ(filter_kind_from_flags(0), kFilterCubic);
  EXPECT_EQ(filter_kind_from_flags(0x4000), kFilterTriangle);
  EXPECT_EQ(filter_kind_from_flags(0x8000), kFilterBox);
  EXPECT_EQ(filter_kind_from_flags(0xC000), kFilterTriangle);
}

// Each case lists the stages the plan must hold, in order. The low 16 bits of the softening act on
// the width and the high 16 on the height, in units of 1/25600 of the target size. For example,
// 2560 takes the width 320 to 320 x 23040 / 25600 = 288 before the second stage enlarges it back,
// and a target of 310 passes through 279. Field mode 8 alone acts as a vertical amount of one
// half, and a vertical 19200 leaves 240 x 6400 / 25600 = 60.
TEST(ChainSetUp, ResamplingPlans) {
  struct Case {
    const char* what;
    int W, H, w, h;
    uint32_t softening;
    int field_mode;
    std::vector<ResampleStage> want;
  } cases[] = {
      {"same size, nothing", 320, 240, 320, 240, 0, 0, {}},
      {"plain scaling, one stage", 320, 240, 160, 120, 0, 0, {{320, 240, 160, 120}}},
      {"10 % horizontally at an unchanged width: to 90 % and back", 320, 240, 320, 240, 2560, 0,
       {{320, 240, 288, 240}, {288, 240, 320, 240}}},
      {"vertical amount in the high half", 320, 240, 320, 240, 2560u << 16, 0,
       {{320, 240, 320, 216}, {320, 216, 320, 240}}},
      {"a size change beyond the amount drops it", 320, 240, 160, 240, 2560, 0,
       {{320, 240, 160, 240}}},
      {"a change below the amount keeps it", 320, 240, 310, 240, 2560, 0,
       {{320, 240, 279, 240}, {279, 240, 310, 240}}},
      {"field mode 8 alone: the height to half and back", 320, 240, 320, 240, 0, 8,
       {{320, 240, 320, 120}, {320, 120, 320, 240}}},
      {"field mode 8 keeps a larger vertical amount", 320, 240, 320, 240, 19200u << 16, 8,
       {{320, 240, 320, 60}, {320, 60, 320, 240}}},
      {"field mode 9 does not raise the amount", 320, 240, 320, 240, 0, 9, {}},
      {"field mode 8 with halved height: dropped", 320, 240, 320, 120, 0, 8, {{320, 240, 320, 120}}},
      {"amounts above 25599 act as 25599, sizes stay at least 1", 100, 100, 100, 100, 0xFFFFFFFF, 0,
       {{100, 100, 1, 1}, {1, 1, 100, 100}}},
      {"an enlarging change beyond the amount drops it", 90, 10, 100, 10, 2816, 0,
       {{90, 10, 100, 10}}},
  };
  for (const Case& c : cases) {
    const ResamplePlan plan = plan_resampling(c.W, c.H, c.w, c.h, c.softening, c.field_mode);
    // The count is asserted first so that plan.stages is only read at indices the plan reports as
    // filled. A mismatch ends the test at that case.
    ASSERT_EQ(plan.stage_count, int(c.want.size())) << c.what;
    for (size_t s = 0; s < c.want.size(); ++s) {
      const ResampleStage& g = plan.stages[s];
      const ResampleStage& e = c.want[s];
      EXPECT_EQ(g.in_width, e.in_width) << c.what;
      EXPECT_EQ(g.in_height, e.in_height) << c.what;
      EXPECT_EQ(g.out_width, e.out_width) << c.what;
      EXPECT_EQ(g.out_height, e.out_height) << c.what;
    }
  }
}

// A picture one pixel wide whose row y has all four bytes v[y].
OwnedPicture column(const std::vector<uint8_t>& v) {
  std::vector<uint32_t> pixels;
  // Multiplying by 0x01010101 copies the byte into all four bytes, so 40 becomes 0x28282828.
  for (uint8_t b : v) pixels.push_back(b * 0x01010101u);
  return test::picture_32(1, int(v.size()), pixels);
}

TEST(FieldRebuild, RowsFromOneField) {
  struct Case {
    int mode;
    std::vector<uint8_t> rows, want;
  } cases[] = {
      {1, {0, 40, 80, 120}, {0, 40, 80, 80}},          // last row repeats the one above
      {2, {0, 40, 80, 120}, {40, 80, 120, 120}},
      {1, {0, 40, 80, 120, 160}, {0, 40, 80, 120, 160}},
      {2, {0, 40, 80, 120, 160}, {40, 80, 120, 120, 120}},  // odd height: the last two repeat
      {3, {0, 40, 80, 120}, {40, 80, 120, 120}},        // 3 acts as 2
      {1, {0, 41, 81}, {0, 40, 81}},                    // (a + b) / 2 truncated
      // With 8: each field line first mixed (3L + other) / 4 with the other line of its pair.
      {9, {0, 40, 80, 120}, {10, 50, 90, 90}},
      {10, {0, 40, 80, 120}, {30, 70, 110, 110}},
      {9, {0, 40, 80, 120, 160}, {10, 50, 90, 125, 160}},  // the last line has no pair
      {9, {0, 41}, {10, 10}},                            // truncated
      {2, {7, 9}, {9, 9}},
  };
  for (const Case& c : cases) {
    OwnedPicture src = column(c.rows);
    // The output starts as 0xEE, a value no case expects, so a row the rebuild never writes cannot
    // pass.
    std::vector<uint8_t> out(c.rows.size() * 4, 0xEE);
    // Scratch is kStepScratchRows rows of the picture width, here one pixel; the next test scales
    // it by 13.
    std::vector<uint32_t> scratch(kStepScratchRows);
    rebuild_fields(src.view, c.mode, out.data(), scratch.data());
    std::vector<uint8_t> got;
    for (size_t y = 0; y < c.rows.size(); ++y) {
      // column() gives every byte of a row the same value, so a per-byte rebuild must leave all
      // four output bytes equal.
      for (int b = 1; b < 4; ++b) ASSERT_EQ(out[y * 4 + b], out[y * 4]) << "every byte alike";
      got.push_back(out[y * 4]);
    }
    EXPECT_EQ(got, c.want) << "mode " << c.mode << ", height " << c.rows.size();
  }
}

// The 13 x 7 source is 24-bit and bottom-up, while the rebuilt rows are 32-bit at 13 x 4 = 52
// bytes. Byte x of row y therefore sits at y * 52 + x both in out and in the as_32 copy of the
// input.
TEST(FieldRebuild, AWideBottomUpSourceMatchesTheRowRule) {
  std::mt19937 rng(3);
  OwnedPicture src = test::random_picture(24, 13, 7, &rng, true);
  std::vector<uint8_t> out(13 * 7 * 4);
  std::vector<uint32_t> scratch(13 * kStepScratchRows);
  rebuild_fields(src.view, 1, out.data(), scratch.data());
  const std::vector<uint8_t> in = as_32(src.view);
  for (int x = 0; x < 13 * 4; ++x) {
    EXPECT_EQ(out[2 * 52 + x], in[2 * 52 + x]);                         // row 2 = row 2
    EXPECT_EQ(out[3 * 52 + x], (in[2 * 52 + x] + in[4 * 52 + x]) / 2);  // row 3 = avg(2, 4)
  }
}

// A gamma within about 1e-4 of 1 counts as neutral. So do zero, a negative value, NaN and
// infinity. Threshold and contrast are neutral at zero or below. Brightness 100 is neutral, while
// -1 is not, since brightness below 0 maps every level to 0.
TEST(ColourFilters, NeutralArguments) {
  EXPECT_TRUE(gamma_is_neutral(1.0f));
  EXPECT_TRUE(gamma_is_neutral(1.00005f));
  EXPECT_TRUE(gamma_is_neutral(0.99995f));
  EXPECT_FALSE(gamma_is_neutral(1.0002f));
  EXPECT_TRUE(gamma_is_neutral(0.0f));
  EXPECT_TRUE(gamma_is_neutral(-2.0f));
  EXPECT_TRUE(gamma_is_neutral(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(gamma_is_neutral(std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(threshold_is_neutral(0));
  EXPECT_TRUE(threshold_is_neutral(-4));
  EXPECT_FALSE(threshold_is_neutral(1));
  EXPECT_TRUE(contrast_is_neutral(0));
  EXPECT_TRUE(contrast_is_neutral(-7));
  EXPECT_TRUE(brightness_is_neutral(100));
  EXPECT_FALSE(brightness_is_neutral(-1));
}

// Gamma maps v to 255 x (v / 255)^gamma, as 128 -> 64.25 -> 64 and, at 0.5, 1 -> 15.97 -> 16 show.
// Contrast c gives (v - c) x 255 / (255 - 2c), truncated and clamped: at 10, an input of 100 gives
// 97.6 -> 97 and 244 gives 253.9 -> 253. Brightness b gives v x b / 100, truncated and capped at
// 255, so at 50 the 255 becomes 127 and 3 becomes 1.
TEST(ColourFilters, ChannelTables) {
  struct Case {
    const char* what;
    void (*build)(uint8_t*);
    std::vector<std::pair<int, int>> values;
  } cases[] = {
      {"gamma 2", [](uint8_t* t) { gamma_table(2.0f, t); },
       {{0, 0}, {1, 0}, {128, 64}, {254, 253}, {255, 255}}},
      {"gamma 0.5", [](uint8_t* t) { gamma_table(0.5f, t); },
       {{0, 0}, {1, 16}, {254, 255}, {64, 128}}},
      {"contrast 128: below 127 black, the rest white", [](uint8_t* t) { contrast_table(128, t); },
       {{0, 0}, {126, 0}, {127, 255}, {128, 255}, {255, 255}}},
      {"contrast above 128 acts as 128", [](uint8_t* t) { contrast_table(500, t); },
       {{126, 0}, {127, 255}}},
      {"contrast 10", [](uint8_t* t) { contrast_table(10, t); },
       {{10, 0}, {11, 1}, {100, 97}, {244, 253}, {245, 255}}},
      {"brightness 200", [](uint8_t* t) { brightness_table(200, t); },
       {{0, 0}, {10, 20}, {127, 254}, {128, 255}, {200, 255}}},
      {"brightness 50", [](uint8_t* t) { brightness_table(50, t); }, {{255, 127}, {3, 1}}},
      {"brightness below 0 acts as 0", [](uint8_t* t) { brightness_table(-30, t); }, {{255, 0}}},
      {"brightness without overflow", [](uint8_t* t) { brightness_table(0x7FFFFFFF, t); },
       {{0, 0}, {1, 255}, {255, 255}}},
  };
  for (const Case& c : cases) {
    uint8_t table[256];
    c.build(table);
    for (auto [v, want] : c.values) EXPECT_EQ(table[v], want) << c.what << " at " << v;
  }
}

// As a uint32 the low byte is blue, then green, then red, and the top byte is the fourth.
// 0x4D000AC8 holds blue 200 and green 10, which become 255 and 20. Red 0 and 0x4D stay. The second
// pixel moves the 200 to red, showing the table applies to each channel on its own.
TEST(ColourFilters, TablesKeepTheFourthByteAndTheNeighbouringChannels) {
  // Brightness 200 on a channel of 200 gives 255 and leaves the neighbouring channels alone.
  OwnedPicture src = test::picture_32(2, 1, {0x4D00'0AC8u, 0x12C8'0A00u});
  uint8_t table[256];
  brightness_table(200, table);
  std::vector<uint32_t> out(2), scratch(kStepScratchRows * 2);
  apply_channel_table(src.view, table, reinterpret_cast<uint8_t*>(out.data()), scratch.data());
  EXPECT_EQ(out[0], 0x4D00'14FFu);
  EXPECT_EQ(out[1], 0x12FF'1400u);
}

// A pixel turns black only when blue, green and red are all at most the threshold, here 0x3C = 60.
// The fourth byte survives either way.
TEST(ColourFilters, Threshold) {
  struct Case {
    int threshold;
    uint32_t pixel, want;
  } cases[] = {
      {60, 0x7F3C3C3Cu, 0x7F000000u},  // all three at most 60: black, fourth byte kept
      {60, 0x003C3D3Cu, 0x003C3D3Cu},  // green above
      {255, 0x11FFFFFFu, 0x11000000u},  // 255 blackens every pixel
      {1000, 0x00FFFFFFu, 0x00000000u},
  };
  for (const Case& c : cases) {
    uint32_t out;
    threshold_row(&c.pixel, 1, c.threshold, &out);
    EXPECT_EQ(out, c.want) << c.threshold << ", " << std::hex << c.pixel;
  }
}

// The median by its definition: sort the nine values with 251 .. 255 and take the fifth.
uint32_t reference_median(const std::vector<uint8_t>& in, int w, int x, int y, int byte) {
  // The nine neighbours plus 251 .. 255 make fourteen values, and the fifth smallest is taken.
  // With fewer than five neighbours below 251, a starting value can therefore be the result.
  std::vector<int> v{251, 252, 253, 254, 255};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v.push_back(in[(size_t(y + dy) * w + x + dx) * 4 + byte]);
  std::sort(v.begin(), v.end());
  return uint32_t(v[4]);
}

TEST(Median, BrightRegionWithFourDarkPixelsGives251) {
  // Four dark pixels in the 3 x 3 block and five of 255: the fifth smallest of the fourteen is
  // the starting value 251.
  OwnedPicture src = test::picture_32(3, 3, {0xFFFFFFFFu, 0, 0xFFFFFFFFu,  //
                                             0, 0xFFFFFFFFu, 0,            //
                                             0xFFFFFFFFu, 0, 0xFFFFFFFFu});
  std::vector<uint32_t> out(9), scratch(kStepScratchRows * 3);
  apply_median(src.view, reinterpret_cast<uint8_t*>(out.data()), scratch.data());
  EXPECT_EQ(out[4], 0xFBFBFBFBu);  // all four bytes
  // Only the centre of a 3 x 3 picture has a full block around it, so the eight border pixels must
  // come out as plain copies of the source.
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(out[i], pixel_at(src.view, i % 3, i / 3));

  // With all nine neighbours at 255, the fifth smallest of the fourteen is 255 itself.
  OwnedPicture bright = test::picture_32(3, 3, std::vector<uint32_t>(9, 0xFFFFFFFFu));
  apply_median(bright.view, reinterpret_cast<uint8_t*>(out.data()), scratch.data());
  EXPECT_EQ(out[4], 0xFFFFFFFFu);
}

TEST(Median, EqualsTheDefinitionOnRandomPictures) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    // Widths run 1 .. 9 and heights 1 .. 10, so pictures with no interior pixel at all are covered
    // too.
    const int w = 1 + round % 9, h = 1 + round / 3;
    OwnedPicture src = test::random_picture(32, w, h, &rng, false, 0);
    // Mostly bright values, so that the starting values take part.
    for (auto& b : src.bytes) b = uint8_t(b % 2 ? 255 - b % 8 : b);
    const std::vector<uint8_t> in = as_32(src.view);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    std::vector<uint32_t> scratch(kStepScratchRows * size_t(w));
    apply_median(src.view, out.data(), scratch.data());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int b = 0; b < 4; ++b) {
          // Pixels in the first or last row or column are expected unchanged; only interior pixels
          // take the median of their block.
          const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
          const uint32_t want = border ? in[(size_t(y) * w + x) * 4 + b] : reference_median(in, w, x, y, b);
          ASSERT_EQ(out[(size_t(y) * w + x) * 4 + b], want) << w << "x" << h << " at " << x << "," << y;
        }
  }
}

// With every option neutral and the size unchanged, no step runs. The result is the source view
// itself, with its 16-bit depth and row step.
TEST(PictureChain, NeutralArgumentsLeaveTheSourceAsItIs) {
  std::mt19937 rng(1);
  OwnedPicture src = test::random_picture(16, 6, 5, &rng);
  PictureChain chain;
  ChainOptions options;
  options.gamma = 1.00005f;  // treated as 1
  PictureView result;
  ASSERT_TRUE(run_picture_chain(&chain, src.view, 6, 5, options, &result));
  EXPECT_EQ(result.start, src.view.start);
  EXPECT_EQ(result.bits, 16);
  EXPECT_EQ(result.row_step, src.view.row_step);
  EXPECT_EQ(chain.work[0], nullptr) << "buffers are allocated on first use";
  destroy_picture_chain(&chain);
}

// Each step writes the next work buffer in turn, starting at work[0]. The buffer holding the
// result therefore shows how many steps ran: two end in work[1], three go 0, 1, 0, and four end in
// work[1]. Threshold 60 blackens the grey 50 before brightness 200 acts, so the order shows as a
// centre of 0 rather than 100.
TEST(PictureChain, StepsRunInOrderThroughTheWorkBuffersInTurn) {
  OwnedPicture src = test::picture_32(3, 3, std::vector<uint32_t>(9, 0x00323232u));  // 50 each
  struct Case {
    const char* what;
    ChainOptions options;
    uint32_t centre;
    int buffer;
  };
  ChainOptions threshold_then_brightness;
  threshold_then_brightness.threshold = 60;
  threshold_then_brightness.brightness = 200;
  ChainOptions brightness_only;
  brightness_only.brightness = 200;
  ChainOptions three;
  three.gamma = 2.0f;      // 50 -> 9.8 -> 10
  three.contrast = 5;      // (10 - 5) * 255 / 245 = 5
  three.brightness = 300;  // 15
  ChainOptions with_median = three;
  // The median keeps the uniform 15: nine 15s with 251 .. 255 give 15 as the fifth smallest.
  with_median.median = 1;
  const Case cases[] = {
      {"threshold before brightness", threshold_then_brightness, 0, 1},
      {"brightness alone", brightness_only, 0x00646464u, 0},
      {"gamma, contrast, brightness", three, 0x000F0F0Fu, 0},
      {"and the median last", with_median, 0x000F0F0Fu, 1},
  };
  for (const Case& c : cases) {
    PictureChain chain;
    PictureView result;
    ASSERT_TRUE(run_picture_chain(&chain, src.view, 3, 3, c.options, &result)) << c.what;
    EXPECT_EQ(result.start, chain.work[c.buffer]) << c.what;
    EXPECT_EQ(result.bits, 32);
    // The row step is 3 pixels of 4 bytes each.
    EXPECT_EQ(result.row_step, 12);
    EXPECT_EQ(pixel_at(result, 1, 1), c.centre) << c.what;
    destroy_picture_chain(&chain);
  }
}

// Mode 8 without 1 or 2 plans a vertical halving and restoring, 6 x 8 to 6 x 4 and back, but
// rebuilds no rows. The expected bytes come from two direct triangle passes (kind 1), and after
// two stages the result sits in work[1].
TEST(PictureChain, FieldModeEightAloneSoftensWithoutRebuilding) {
  std::mt19937 rng(8);
  OwnedPicture src = test::random_picture(32, 6, 8, &rng);
  PictureChain chain;
  ChainOptions options;
  options.field_mode = 8;
  options.filter_kind = kFilterTriangle;
  PictureView result;
  ASSERT_TRUE(run_picture_chain(&chain, src.view, 6, 8, options, &result));
  std::vector<uint8_t> want = test::direct_resample(1, as_32(src.view), 6, 8, 6, 4);
  want = test::direct_resample(1, want, 6, 4, 6, 8);
  EXPECT_EQ(as_32(result), want);
  EXPECT_EQ(result.start, chain.work[1]);
  destroy_picture_chain(&chain);
}

// Going from 10 x 10 to 5 x 5 takes one stage, so only resamplers[0] exists, and a second run at
// the same sizes must reuse that object. A softening of 2560 at an unchanged 10 x 10 then plans 10
// -> 9 -> 10, which needs two resamplers.
TEST(PictureChain, ResamplersAreKeptWhileTheSizesStay) {
  std::mt19937 rng(2);
  OwnedPicture src = test::random_picture(32, 10, 10, &rng);
  PictureChain chain;
  ChainOptions options;
  PictureView result;
  ASSERT_TRUE(run_picture_chain(&chain, src.view, 5, 5, options, &result));
  Resampler* first = chain.resamplers[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(chain.resamplers[1], nullptr);
  ASSERT_TRUE(run_picture_chain(&chain, src.view, 5, 5, options, &result));
  EXPECT_EQ(chain.resamplers[0], first);
  options.softening = 2560;
  ASSERT_TRUE(run_picture_chain(&chain, src.view, 10, 10, options, &result));
  ASSERT_NE(chain.resamplers[1], nullptr);
  EXPECT_EQ(resampler_out_width(*chain.resamplers[0]), 9);  // 10 x 0.9
  EXPECT_EQ(resampler_out_width(*chain.resamplers[1]), 10);
  destroy_picture_chain(&chain);
  // After destroy_picture_chain, the resampler and work buffer pointers read null.
  EXPECT_EQ(chain.resamplers[0], nullptr);
  EXPECT_EQ(chain.work[0], nullptr);
}

// Three inputs are refused: an 8-bit view without a palette, a depth of 4 bits, and a target width
// of 0. The smallest target, 1 x 1, is accepted. On refusal, result still points at the source
// start.
TEST(PictureChain, RefusesWhatItCannotRead) {
  std::mt19937 rng(2);
  OwnedPicture src = test::random_picture(8, 4, 4, &rng);
  PictureChain chain;
  PictureView result;
  PictureView no_palette = src.view;
  no_palette.palette = nullptr;
  EXPECT_FALSE(run_picture_chain(&chain, no_palette, 8, 8, ChainOptions{}, &result));
  EXPECT_EQ(result.start, no_palette.start);
  PictureView odd_depth = src.view;
  odd_depth.bits = 4;
  EXPECT_FALSE(run_picture_chain(&chain, odd_depth, 8, 8, ChainOptions{}, &result));
  EXPECT_FALSE(run_picture_chain(&chain, src.view, 0, 8, ChainOptions{}, &result));
  EXPECT_TRUE(run_picture_chain(&chain, src.view, 1, 1, ChainOptions{}, &result));
  destroy_picture_chain(&chain);
}

// The run must leave the x87 precision control as it found it. The 7 x 7 to 3 x 9 target shrinks
// one axis and enlarges the other, so a resampling stage runs.
TEST(PictureChain, PrecisionControlIsRestored) {
  const int before = x87_precision_control();
  std::mt19937 rng(2);
  OwnedPicture src = test::random_picture(32, 7, 7, &rng);
  PictureChain chain;
  PictureView result;
  ASSERT_TRUE(run_picture_chain(&chain, src.view, 3, 9, ChainOptions{}, &result));
  EXPECT_EQ(x87_precision_control(), before);
  destroy_picture_chain(&chain);
}

}  // namespace
}  // namespace vidkit::picture
