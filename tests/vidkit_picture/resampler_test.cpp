// The pixel fetch and the resampler: fetch of every depth, the rounding rule, mirroring, the
// positions of the samples, and the resampler against the direct formula over random sizes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/vidkit_picture/direct_resampler.h"
#include "tests/vidkit_picture/test_pictures.h"
#include "vidkit/input/picture/picture_chain.h"
#include "vidkit/input/picture/resampler.h"

namespace vidkit::picture {
namespace {

using test::as_32;
using test::direct_resample;
using test::OwnedPicture;

// Palette entries are three bytes in red, green, blue order, so index 1 reads 40, 50, 60 and comes
// out with blue 60 in the low byte. The 16-bit pixel is little-endian 0xFC30, with red in bits 14
// .. 10, green in 9 .. 5 and blue in 4 .. 0.
TEST(PixelFetch, EveryDepthGivesBlueGreenRedAndFourthByte) {
  const uint8_t palette_bytes[768] = {10, 20, 30, 40, 50, 60};  // entry 0 and 1: red, green, blue
  struct Case {
    int bits;
    std::vector<uint8_t> bytes;
    uint32_t want;
  } cases[] = {
      {32, {1, 2, 3, 4}, 0x04030201u},
      {24, {1, 2, 3}, 0x00030201u},
      // 5-5-5: red 0x1F, green 0x01, blue 0x10, top bit ignored: each field shifted left by 3.
      {16, {0x30, 0xFC}, uint32_t(0x10 << 3) | uint32_t(0x01 << 3) << 8 | uint32_t(0x1F << 3) << 16},
      {8, {1}, 60u | 50u << 8 | 40u << 16},
  };
  for (const Case& c : cases) {
    uint32_t got = 0;
    fetch_row_for(c.bits)(c.bytes.data(), palette_bytes, 1, &got);
    EXPECT_EQ(got, c.want) << c.bits << " bits";
  }
  // A depth with no converter gives a null function.
  EXPECT_EQ(fetch_row_for(15), nullptr);
}

// Reversing the stored rows and pointing start at the last one with a negative step must describe
// the same picture at every depth.
TEST(PixelFetch, BottomUpRowsAreReadThroughTheNegativeStep) {
  std::mt19937 rng(5);
  for (int bits : {8, 16, 24, 32}) {
    OwnedPicture down = test::random_picture(bits, 5, 4, &rng, false);
    OwnedPicture up = down;
    // The same rows stored in the opposite order.
    const intptr_t step = down.view.row_step;
    for (int y = 0; y < 4; ++y)
      std::copy(down.bytes.begin() + y * step, down.bytes.begin() + (y + 1) * step,
                up.bytes.begin() + (3 - y) * step);
    // The view fields go start, row step, depth, palette, width, height; only the 8-bit view
    // carries a palette.
    up.view = PictureView{up.bytes.data() + 3 * step, -step, bits,
                          bits == 8 ? up.palette.data() : nullptr, 5, 4};
    EXPECT_EQ(as_32(up.view), as_32(down.view)) << bits << " bits";
  }
}

// final_round gives 0 for anything not above zero, NaN included, and 255 from 254.5 up. Otherwise
// it gives the nearest integer to sum + 0.4999989867: 2.5 becomes 2.9999989867 -> 3, and 1e-7
// stays below 0.5 -> 0. round_sum in the direct resampler uses the same rule, which lets later
// tests demand equal bytes.
TEST(Resampler, FinalRoundingRule) {
  struct Case {
    double sum;
    int want;
  } cases[] = {
      {0.0, 0},    {-0.0, 0},   {-3.0, 0},      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e-7, 0},   {0.0000005, 0}, {0.25, 1},   {0.5, 1},  {1.0, 1},
      {3.6, 4},    {3.5, 4},    {2.5, 3},       {254.4, 255}, {254.5, 255}, {300.0, 255},
      {1.0000020, 2},  // lifted past 1.5 by the constant
      {1.0000000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(final_round(c.sum), c.want) << c.sum;
}

// An index below 0 reflects to -j, and one at n or above reflects to 2n - 2 - j, repeating until
// it is inside. For example, 9 of 5 goes to -1 and then 1. With n = 1 every index maps to 0.
TEST(Resampler, MirroringReflectsUntilInside) {
  struct Case {
    long long j;
    int n;
    int want;
  } cases[] = {
      {-1, 5, 1}, {-4, 5, 4}, {-5, 5, 3}, {5, 5, 3}, {8, 5, 0}, {9, 5, 1}, {-9, 5, 1},
      {3, 2, 1},  {-2, 2, 0}, {7, 1, 0},  {-7, 1, 0}, {4, 5, 4}, {0, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mirror_index(c.j, c.n), c.want) << c.j << " of " << c.n;
}

// axis_position(n, k, i) is i x (n - 1) / (k - 1), so the end samples of both axes line up
// exactly. axis_scale is (k - 1) / (n - 1), or k / n when either size is 1.
TEST(Resampler, FirstAndLastSamplesCoincide) {
  // 320 x 240 to 160 x 120: output pixel 159 sits exactly on source pixel 319.
  EXPECT_EQ(axis_position(320, 160, 159), 319.0);
  EXPECT_EQ(axis_position(240, 120, 119), 239.0);
  EXPECT_EQ(axis_scale(320, 160), 159.0 / 319.0);
  for (int n = 2; n < 80; ++n)
    for (int k = 2; k < 80; ++k) {
      ASSERT_EQ(axis_position(n, k, 0), 0.0);
      ASSERT_EQ(axis_position(n, k, k - 1), double(n - 1)) << n << " -> " << k;
    }
  // A size of 1: d = k / n.
  EXPECT_EQ(axis_scale(1, 4), 4.0);
  EXPECT_EQ(axis_scale(4, 1), 0.25);
  // With the triangle, output 159 of the 320 -> 160 axis is centred on input 319: its taps
  // are symmetric, the mirrored ones folded onto 318 and 317.
  Resampler* r = create_resampler(kFilterTriangle, 320, 1, 160, 1);
  ASSERT_NE(r, nullptr);
  const AxisContributions& h = horizontal_contributions(*r);
  std::vector<double> weight_of[320];
  // The contributions of output i run from list[first[i]] up to, but not including, list[first[i +
  // 1]].
  for (int c = h.first[159]; c < h.first[160]; ++c)
    weight_of[h.list[c].index].push_back(h.list[c].weight);
  ASSERT_EQ(weight_of[319].size(), 1u);
  ASSERT_EQ(weight_of[318].size(), 2u);
  ASSERT_EQ(weight_of[317].size(), 2u);
  EXPECT_EQ(weight_of[318][0], weight_of[318][1]);
  EXPECT_EQ(weight_of[317][0], weight_of[317][1]);
  EXPECT_GT(weight_of[319][0], weight_of[318][0]);
  destroy_resampler(r);
}

// The cases cover shrinks, enlargements, size-1 axes and an unchanged axis, for every kind. Each
// output must have at least one tap, every index already mirrored into 0 .. n - 1, no tap of
// weight exactly 0, and weights summing to 1 within 1e-12.
TEST(Resampler, WeightsAreNormalisedAndZeroWeightsLeftOut) {
  for (int kind : {0, 1, 2})
    for (auto [n, k] : {std::pair{7, 3}, {3, 7}, {1, 5}, {5, 1}, {64, 2}, {2, 64}, {10, 10}}) {
      Resampler* r = create_resampler(kind, n, 1, k, 1);
      ASSERT_NE(r, nullptr);
      const AxisContributions& a = horizontal_contributions(*r);
      for (int i = 0; i < k; ++i) {
        double sum = 0;
        ASSERT_LT(a.first[i], a.first[i + 1]);
        for (int c = a.first[i]; c < a.first[i + 1]; ++c) {
          ASSERT_NE(a.list[c].weight, 0.0);
          ASSERT_GE(a.list[c].index, 0);
          ASSERT_LT(a.list[c].index, n);
          sum += a.list[c].weight;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << "kind " << kind << ", " << n << " -> " << k;
      }
      destroy_resampler(r);
    }
}

// The 9 x 9 to 4 x 9 resampler changes only the width. On the unchanged height, the triangle and
// box weigh 1 at the sample and 0 elsewhere, so that axis counts as identity.
TEST(Resampler, AnUnchangedAxisIsIdentityOnlyForTriangleAndBox) {
  for (int kind : {0, 1, 2}) {
    Resampler* r = create_resampler(kind, 9, 9, 4, 9);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(horizontal_contributions(*r).identity);
    // The cubic with B = C = 1/3 blurs even at scale 1: 1/18, 8/9, 1/18.
    EXPECT_EQ(vertical_contributions(*r).identity, kind != 0) << kind;
    destroy_resampler(r);
  }
}

// A zero or negative size on either side gives null instead of a resampler.
TEST(Resampler, RefusesSizesBelowOne) {
  EXPECT_EQ(create_resampler(0, 0, 5, 5, 5), nullptr);
  EXPECT_EQ(create_resampler(0, 5, 5, 5, -1), nullptr);
}

// Output rows are packed at w x 4 bytes, and 8 guard bytes of 0xEE after them catch any write
// beyond the picture.
std::vector<uint8_t> apply(int kind, const PictureView& src, int w, int h) {
  Resampler* r = create_resampler(kind, src.width, src.height, w, h);
  EXPECT_NE(r, nullptr);
  if (!r) return {};
  std::vector<uint8_t> out(size_t(w) * h * 4 + 8, 0xEE);
  apply_resampler(r, src, out.data(), intptr_t(w) * 4);
  destroy_resampler(r);
  EXPECT_EQ(out[size_t(w) * h * 4], 0xEE) << "written past the picture";
  out.resize(size_t(w) * h * 4);
  return out;
}

// A source of size 1 makes d = k / n. Every output pixel must then equal the single input, fourth
// byte 0x80 included, for all three kinds.
TEST(Resampler, OnePixelPicturesEnlargeToTheirColour) {
  for (int kind : {0, 1, 2}) {
    OwnedPicture one = test::picture_32(1, 1, {0x80FF4010u});
    const std::vector<uint8_t> got = apply(kind, one.view, 5, 3);
    for (size_t i = 0; i < got.size(); i += 4) {
      EXPECT_EQ(got[i + 0], 0x10);
      EXPECT_EQ(got[i + 1], 0x40);
      EXPECT_EQ(got[i + 2], 0xFF);
      EXPECT_EQ(got[i + 3], 0x80);
    }
  }
}

TEST(Resampler, ShrinkingToOnePixelAveragesWithinTheKernel) {
  // A box over 4 pixels to 1: d = 1/4, t = 0, inputs -2 .. 2 at box positions (t - j) d of
  // 0.5 .. -0.5; the box is (-0.5, 0.5], so j = 2 drops out and -2, -1, 0, 1 (mirrored to 2, 1,
  // 0, 1) weigh 1/4 each.
  OwnedPicture row = test::picture_32(4, 1, {0, 40, 80, 120});
  const std::vector<uint8_t> got = apply(kFilterBox, row.view, 1, 1);
  // (40 + 0 + 40 + 80) / 4 = 40.
  EXPECT_EQ(got[0], 40);
}

// The kind changes every round and the depth every three rounds. Sizes 1 .. 64 cover shrinking,
// enlarging and size-1 axes, and every byte must match the direct formula exactly.
TEST(Resampler, EqualsTheDirectFormulaOverRandomSizes) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> size(1, 64);
  for (int round = 0; round < 400; ++round) {
    const int kind = round % 3;
    const int bits = std::array<int, 4>{32, 24, 16, 8}[(round / 3) % 4];
    const int W = size(rng), H = size(rng), w = size(rng), h = size(rng);
    OwnedPicture src = test::random_picture(bits, W, H, &rng, (round & 1) != 0);
    const std::vector<uint8_t> got = apply(kind, src.view, w, h);
    const std::vector<uint8_t> want = direct_resample(kind, as_32(src.view), W, H, w, h);
    ASSERT_EQ(got, want) << "kind " << kind << ", " << bits << " bits, " << W << "x" << H << " -> "
                         << w << "x" << h;
  }
}

TEST(Resampler, RowsTooWideForTheCacheGiveTheSameBytes) {
  // 8000 output pixels of 32 bytes each: a few megabytes hold fewer rows than the 64 a row of
  // the 64 -> 1 shrink reads, so the vertical sums are gathered one input row at a time.
  std::mt19937 rng(23);
  OwnedPicture src = test::random_picture(32, 8100, 64, &rng);
  const std::vector<uint8_t> got = apply(kFilterTriangle, src.view, 8000, 1);
  EXPECT_EQ(got, direct_resample(kFilterTriangle, as_32(src.view), 8100, 64, 8000, 1));
}

// Each half of the softening is drawn up to 26000, past the 25599 cap. Every fourth round keeps
// the width and every fifth keeps the height, so the amounts take effect, and every seventh adds
// field mode 8. The expected bytes chain one direct pass per planned stage.
TEST(Resampler, TwoStageSofteningEqualsTwoDirectPasses) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(1, 48);
  std::uniform_int_distribution<uint32_t> amount(0, 26000);
  for (int round = 0; round < 120; ++round) {
    const int kind = round % 3;
    const int W = size(rng), H = size(rng);
    const int w = round % 4 == 0 ? W : size(rng), h = round % 5 == 0 ? H : size(rng);
    ChainOptions options;
    options.filter_kind = kind;
    options.softening = amount(rng) | amount(rng) << 16;
    options.field_mode = round % 7 == 0 ? 8 : 0;
    OwnedPicture src = test::random_picture(32, W, H, &rng);
    PictureChain chain;
    PictureView result;
    ASSERT_TRUE(run_picture_chain(&chain, src.view, w, h, options, &result));
    const ResamplePlan plan = plan_resampling(W, H, w, h, options.softening, options.field_mode);
    std::vector<uint8_t> want = as_32(src.view);
    int cw = W, ch = H;
    for (int s = 0; s < plan.stage_count; ++s) {
      want = direct_resample(kind, want, cw, ch, plan.stages[s].out_width, plan.stages[s].out_height);
      cw = plan.stages[s].out_width;
      ch = plan.stages[s].out_height;
    }
    // The last planned stage must land exactly on the requested size.
    ASSERT_EQ(cw, w);
    ASSERT_EQ(ch, h);
    ASSERT_EQ(as_32(result), want) << "round " << round;
    destroy_picture_chain(&chain);
  }
}

}  // namespace
}  // namespace vidkit::picture
