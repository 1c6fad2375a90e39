// Displayed sizes from /W and /H: targets, stretch classes for the surface and doubling modes.
#include <gtest/gtest.h>

#include "player/display_size.h"
#include "player/player_flags.h"

namespace {

using player::DisplaySize;
using player::Fraction;

// A value-initialised Fraction stands for a missing /W or /H; in every case that uses it, the
// expected size on that axis is the movie's own.
constexpr Fraction kNone{};
// Minus one asks for the screen size; with both axes asked, the movie is fitted inside the 1024 by
// 768 screen keeping its aspect ratio, so 200 by 400 scales by 768 / 400 = 1.92 and gives 384 by
// 768.
constexpr Fraction kScreen{-1, 1};

// Negative requests are factors of the movie size and positive ones are pixel counts that are
// truncated, so /W-1.5 of 320 gives 480 and /W400.7 gives 400. A doubling mode is expected only
// without has_mode and only for an exact doubling; /H480 on a height of 240 expects the same mode
// as /H-2, so the mode follows the resulting size and not the form of the switch.
TEST(DisplaySize, TargetsStretchClassesAndDoublingModes) {
  const struct {
    const char* what;
    int32_t width, height;
    bool has_mode;
    Fraction w, h;
    DisplaySize size;
  } cases[] = {
      {"no request", 320, 240, false, kNone, kNone, {320, 240, 0, 0}},
      {"/W-2, movie with a mode", 320, 240, true, {-2, 1}, kNone, {640, 240, 0x80000000, 0}},
      {"/W-2, doubled by the decoder", 320, 240, false, {-2, 1}, kNone, {640, 240, 0, 3}},
      {"/W-2 /H-2", 320, 240, false, {-2, 1}, {-2, 1}, {640, 480, 0, 4}},
      {"/W-2 /H-2, movie with a mode", 320, 240, true, {-2, 1}, {-2, 1}, {640, 480, 0x88000000, 0}},
      {"/H-2", 320, 240, false, kNone, {-2, 1}, {320, 480, 0, 1}},
      {"/H480", 320, 240, false, kNone, {480, 1}, {320, 480, 0, 1}},
      {"/W160", 320, 240, false, {160, 1}, kNone, {160, 240, 0x20000000, 0}},
      {"/W200", 320, 240, false, {200, 1}, kNone, {200, 240, 0x10000000, 0}},
      {"/W400.7", 320, 240, false, {4007, 10}, kNone, {400, 240, 0x40000000, 0}},
      {"/W-1.5", 320, 240, false, {-3, 2}, kNone, {480, 240, 0x40000000, 0}},
      {"/W-3 /H-0.5", 320, 240, false, {-3, 1}, {-1, 2}, {960, 120, 0x82000000, 0}},
      {"/H-1", 320, 240, false, kNone, kScreen, {320, 768, 0x04000000, 0}},
      {"/W-1 /H-1 wide screen", 320, 240, false, kScreen, kScreen, {1024, 768, 0x44000000, 0}},
      {"/W-1 /H-1 wide movie", 320, 200, false, kScreen, kScreen, {1024, 640, 0x44000000, 0}},
      {"/W-1 /H-1 tall movie", 200, 400, false, kScreen, kScreen, {384, 768, 0x44000000, 0}},
      {"/W0.5: nothing wide", 320, 240, false, {1, 2}, kNone, {0, 240, 0x10000000, 0}},
      {"/W-2 on an empty movie", 0, 0, false, {-2, 1}, kNone, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The screen is 1024 by 768 in every case; only the kScreen cases depend on it.
    DisplaySize size = player::display_size(c.width, c.height, c.has_mode, c.w, c.h, 1024, 768);
    EXPECT_EQ(size.width, c.size.width) << c.what;
    EXPECT_EQ(size.height, c.size.height) << c.what;
    EXPECT_EQ(size.stretch_flags, c.size.stretch_flags) << c.what;
    EXPECT_EQ(size.doubling_mode, c.size.doubling_mode) << c.what;
  }
}

TEST(DisplaySize, HugeFactorsStayInRange) {
  // Both products are far beyond int32_t (4000 times INT32_MIN, 3000 times two thousand million
  // over three), and the expected result saturates each axis at INT32_MAX instead of wrapping to a
  // negative size.
  DisplaySize size = player::display_size(4000, 3000, true, {INT32_MIN, 1}, {-2000000000, 3}, 1024, 768);
  EXPECT_EQ(size.width, INT32_MAX);
  EXPECT_EQ(size.height, INT32_MAX);
}

// The same settings object is passed to both calls, and the second movie's result depends on the
// first call.
TEST(DisplaySize, LaterMoviesOfAListKeepTheFirstMoviesSize) {
  player::PlayerSettings requested;
  requested.screen_width = 1024;
  requested.screen_height = 768;
  requested.width_request = {-2, 1};
  EXPECT_EQ(player::size_movie(320, 240, false, &requested), (DisplaySize{640, 240, 0, 3}));
  // A 160 by 120 movie after a 320 by 240 one still expects 640 by 240, now reached through
  // stretch flags with no doubling mode.
  EXPECT_EQ(player::size_movie(160, 120, false, &requested),
            (DisplaySize{640, 240, 0x80000000 | 0x08000000, 0}));

  player::PlayerSettings plain;
  plain.screen_width = 1024;
  plain.screen_height = 768;
  // Without a size request, each movie keeps its own size.
  EXPECT_EQ(player::size_movie(320, 240, false, &plain), (DisplaySize{320, 240, 0, 0}));
  EXPECT_EQ(player::size_movie(160, 120, false, &plain), (DisplaySize{160, 120, 0, 0}));
}

}  // namespace
