// The pack-mode repack: when it applies, the conversion of every depth to 24-bit rows, and the
// thinning of smooth areas with the ordered dither.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "tests/vidkit_picture/test_pictures.h"
#include "vidkit/input/picture/pack_repack.h"

namespace vidkit::picture {
namespace {

using test::OwnedPicture;

TEST(PackMode, WhenTheRepackApplies) {
  struct Case {
    int mode;
    bool eight_bit_output;
    int bits;
    uint32_t frames;
    bool want;
  } cases[] = {
      {1, false, 8, 1, true},     // mode 1 always, true-colour output too
      {1, true, 32, 1, true},
      {0, true, 32, 10, true},    // mode 0: 8-bit output, more than 8 bits, at least 10 frames
      {0, true, 16, 500, true},
      {0, true, 32, 9, false},
      {0, true, 8, 100, false},
      {0, false, 32, 100, false},
      {2, true, 32, 100, false},  // mode 2 never
      {7, true, 32, 100, true},   // other modes act as 0
      {-1, true, 32, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pack_mode_repacks(c.mode, c.eight_bit_output, c.bits, c.frames), c.want)
        << "mode " << c.mode << ", " << c.bits << " bits, " << c.frames << " frames";
}

std::vector<uint8_t> repack(const PictureView& v) {
  std::vector<uint8_t> out(size_t(v.width) * v.height * 3 + 4, 0xEE);
  std::vector<uint32_t> scratch(size_t(v.width) * 3);
  repack_rows(v, out.data(), intptr_t(v.width) * 3, scratch.data());
  EXPECT_EQ(out[size_t(v.width) * v.height * 3], 0xEE) << "written past the rows";
  out.resize(size_t(v.width) * v.height * 3);
  return out;
}

TEST(PackRepack, EveryDepthBecomesBlueGreenRedRows) {
  // Random pictures of one or two rows are only converted, whatever their content; so are
  // pictures two pixels wide.
  std::mt19937 rng(4);
  for (int bits : {8, 16, 24, 32})
    for (auto [w, h] : {std::pair{5, 1}, {7, 2}, {2, 6}, {1, 4}}) {
      OwnedPicture src = test::random_picture(bits, w, h, &rng, bits == 16);
      const std::vector<uint8_t> got = repack(src.view);
      const std::vector<uint8_t> all = test::as_32(src.view);
      for (size_t i = 0; i < size_t(w) * h; ++i)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(got[i * 3 + c], all[i * 4 + c]) << bits << " bits, " << w << "x" << h;
    }
}

// A 3 x 3 picture of grey g with the centre's blue set to centre_blue.
OwnedPicture grey_with_centre(uint32_t g, uint32_t centre_blue) {
  std::vector<uint32_t> pixels(9, pack_bgra(g, g, g, 0xAA));
  pixels[4] = pack_bgra(centre_blue, g, g, 0xAA);
  return test::picture_32(3, 3, pixels);
}

TEST(PackRepack, SmoothAreasAreThinnedOnlyForRangesFrom5To15) {
  // The one interior pixel takes counter 55 (56 -> 63 at the row start, minus 8): threshold 13.
  // 105 & 15 = 9 and 100 & 15 = 4 are not above 13: every channel goes down to 96.
  struct Case {
    const char* what;
    uint32_t grey, centre_blue;
    uint8_t want_blue, want_green;
  } cases[] = {
      {"range 4: converted only", 100, 104, 104, 100},
      {"range 5: thinned", 100, 105, 96, 96},
      {"range 15: thinned", 100, 115, 112, 96},  // 115 & 15 = 3 is below 13: down to 112
      {"range 16: converted only", 100, 116, 116, 100},
      {"dark (all maxima below 32): converted only", 20, 25, 25, 20},
      {"maximum of 32 is not dark", 27, 32, 32, 16},  // 27 & 15 = 11 < 13: down; 32 stays 32
  };
  for (const Case& c : cases) {
    OwnedPicture src = grey_with_centre(c.grey, c.centre_blue);
    const std::vector<uint8_t> got = repack(src.view);
    EXPECT_EQ(got[4 * 3 + 0], c.want_blue) << c.what;
    EXPECT_EQ(got[4 * 3 + 1], c.want_green) << c.what;
    EXPECT_EQ(got[4 * 3 + 2], c.want_green) << c.what;
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(got[i * 3], c.grey) << c.what << ", border";
  }
}

TEST(PackRepack, TheDitherFollowsTheCounterAcrossRowsAndPixels) {
  // 5 x 5 picture: blue and green 106 (106 & 15 = 10, so up to 112 when the threshold is below
  // 10, else down to 96), red alternating 100 and 106 for a range of 6 everywhere.
  // Counters: row 1 starts at 63 -> pixels 55, 47, 39 (thresholds 13, 7, 14); row 2 starts at
  // 38 -> 30, 22, 14 (9, 2, 11); row 3 starts at 13 -> 5, 61, 53 (12, 6, 14).
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) pixels.push_back(pack_bgra(106, 106, (x + y) % 2 ? 106 : 100));
  OwnedPicture src = test::picture_32(5, 5, pixels);
  const std::vector<uint8_t> got = repack(src.view);
  const uint8_t want[3][3] = {{96, 112, 96}, {112, 112, 96}, {96, 112, 96}};
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x) {
      EXPECT_EQ(got[(y * 5 + x) * 3 + 0], want[y - 1][x - 1]) << x << "," << y;
      EXPECT_EQ(got[(y * 5 + x) * 3 + 1], want[y - 1][x - 1]) << x << "," << y;
    }
  // The red channel dithers by the same threshold: 100 & 15 = 4 goes up where it is below 4.
  EXPECT_EQ(got[(2 * 5 + 2) * 3 + 2], 112);  // threshold 2, red 100
}

// The rule written out pixel by pixel, to check the row routines on random pictures.
std::vector<uint8_t> reference_repack(const PictureView& v) {
  static const uint8_t table[64] = {0, 11, 3, 14, 1, 12, 3, 15, 8, 4, 11, 7, 8, 5, 11, 7,
                                    2, 13, 1, 12, 2, 14, 2, 13, 9, 6, 8, 5, 10, 6, 9, 5,
                                    0, 12, 3, 15, 0, 12, 3, 14, 8, 4, 11, 7, 8, 4, 11, 7,
                                    2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9, 5, 10, 6, 9, 5};
  const std::vector<uint8_t> all = test::as_32(v);
  auto at = [&](int x, int y, int c) { return int(all[(size_t(y) * v.width + x) * 4 + c]); };
  std::vector<uint8_t> out(size_t(v.width) * v.height * 3);
  int k = 56;
  for (int y = 0; y < v.height; ++y) {
    const bool interior_row = y > 0 && y < v.height - 1;
    if (interior_row) {
      if (k % 8 == 0) k += 8;
      k -= 1;
    }
    for (int x = 0; x < v.width; ++x) {
      for (int c = 0; c < 3; ++c) out[(size_t(y) * v.width + x) * 3 + c] = uint8_t(at(x, y, c));
      if (!interior_row || x == 0 || x == v.width - 1) continue;
      k = ((k - 8) % 64 + 64) % 64;
      int range = 0;
      bool dark = true;
      for (int c = 0; c < 3; ++c) {
        int hi = 0, lo = 255;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            hi = std::max(hi, at(x + dx, y + dy, c));
            lo = std::min(lo, at(x + dx, y + dy, c));
          }
        dark = dark && hi < 32;
        range += hi - lo;
      }
      if (dark || range < 5 || range > 15) continue;
      for (int c = 0; c < 3; ++c) {
        const int value = at(x, y, c);
        out[(size_t(y) * v.width + x) * 3 + c] =
            uint8_t(table[k] < (value & 15) ? std::min(255, 16 * ((value >> 4) + 1)) : 16 * (value >> 4));
      }
    }
  }
  return out;
}

TEST(PackRepack, EqualsTheRuleOnRandomSmoothPictures) {
  std::mt19937 rng(12);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + round % 13, h = 1 + round / 5;
    const int bits = std::array<int, 4>{8, 16, 24, 32}[round % 4];
    OwnedPicture src = test::random_picture(bits, w, h, &rng, round % 3 == 0);
    // Small steps around a base, so that ranges from 0 to 20 and dark areas all occur.
    const uint8_t base = uint8_t(rng() % 2 ? 20 : 200);
    if (bits != 16)
      for (auto& b : src.bytes) b = uint8_t(base + rng() % 5);
    for (auto& b : src.palette) b = uint8_t(base + rng() % 5);
    ASSERT_EQ(repack(src.view), reference_repack(src.view)) << bits << " bits, " << w << "x" << h;
  }
}

TEST(PackRepack, LevelsStopAt255) {
  std::vector<uint32_t> pixels(9, pack_bgra(250, 250, 250));
  pixels[4] = pack_bgra(255, 250, 250);  // range 5; 255 & 15 = 15 > 13: up to min(255, 256)
  OwnedPicture src = test::picture_32(3, 3, pixels);
  const std::vector<uint8_t> got = repack(src.view);
  EXPECT_EQ(got[12], 255);
  EXPECT_EQ(got[13], 240);  // 250 & 15 = 10, not above 13: down
}

TEST(PackRepack, TheVisibleRectangleOfTheChainResult) {
  std::mt19937 rng(9);
  OwnedPicture src = test::random_picture(8, 9, 6, &rng);
  // Columns 2 .. 6 of rows 1 .. 4.
  PictureView visible = src.view;
  visible.start = src.view.row(1) + 2;
  visible.width = 5;
  visible.height = 4;
  PictureChain chain;
  PictureView result;
  ASSERT_TRUE(repack_visible(&chain, visible, &result));
  EXPECT_EQ(result.bits, 24);
  EXPECT_EQ(result.row_step, 15);
  EXPECT_EQ(std::vector<uint8_t>(result.start, result.start + 60), repack(visible));
  PictureView empty = visible;
  empty.width = 0;
  EXPECT_FALSE(repack_visible(&chain, empty, &result));
  destroy_picture_chain(&chain);
}

}  // namespace
}  // namespace vidkit::picture
