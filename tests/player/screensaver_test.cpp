// Screensaver mode: what each start-up code does to the settings, and what may end it.
#include <gtest/gtest.h>

#include "player/command_line.h"
#include "player/player_flags.h"
#include "player/screensaver.h"

namespace {

using player::EndTrigger;
using player::ScreensaverMode;
using player::ScreensaverSession;
using player::ScreensaverStart;

// Builds an active screensaver mode carrying the given start-up code.
ScreensaverMode saver(uint32_t code) { return {true, code}; }

// Code 0 exits at once, codes 1 and 2 play full screen, and code 3 expects NoSettings while still
// full screen. A large code such as 4242 plays as a preview, and an inactive mode plays as an
// ordinary player.
TEST(ScreensaverStartUp, EachCodeDecidesWhatRuns) {
  const struct {
    ScreensaverMode mode;
    ScreensaverStart start;
    bool full_screen;
    bool preview;
  } cases[] = {
      {{false, 0}, ScreensaverStart::Play, false, false},  // an ordinary player
      {saver(0), ScreensaverStart::ExitAtOnce, false, false},  // /p without a window
      {saver(1), ScreensaverStart::Play, true, false},
      {saver(2), ScreensaverStart::Play, true, false},
      {saver(3), ScreensaverStart::NoSettings, true, false},
      {saver(4242), ScreensaverStart::Play, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(player::screensaver_start(c.mode), c.start) << c.mode.code;
    EXPECT_EQ(player::screensaver_full_screen(c.mode), c.full_screen) << c.mode.code;
    EXPECT_EQ(player::screensaver_preview(c.mode), c.preview) << c.mode.code;
  }
}

// For codes 1 and 2, the window is topmost with all of the 15 control bits disabled and no parent,
// and kOpenChooseTracks stays clear so sound plays. An inactive mode leaves the settings at their
// defaults.
TEST(ScreensaverStartUp, FullScreenIsTopmostWithEveryControlDisabled) {
  for (uint32_t code : {1u, 2u}) {
    player::PlayerSettings s;
    player::adjust_for_screensaver(saver(code), 0, 0, &s);
    EXPECT_TRUE(s.topmost) << code;
    EXPECT_EQ(s.disabled_controls, 15) << code;
    EXPECT_EQ(s.parent_window, 0) << code;
    EXPECT_EQ(s.open_flags & player::kOpenChooseTracks, 0u) << "sound plays";
  }
  player::PlayerSettings untouched;
  player::adjust_for_screensaver({false, 0}, 0, 0, &untouched);
  EXPECT_FALSE(untouched.topmost);
  EXPECT_EQ(untouched.disabled_controls, 0);
}

// The code itself becomes the parent window, and the two sizes given become pixel width and height
// requests. The position is zeroed, and sound is silenced by choosing track -1. Display mode
// changes are cleared both in the bool and in its surface bit, while other surface bits such as 2
// survive.
TEST(ScreensaverStartUp, PreviewIsASilentChildFillingItsParent) {
  player::PlayerSettings s;
  s.change_display_mode = true;
  s.surface_flags = player::kSurfaceChangeDisplayMode | 2;
  s.x = 100;
  player::adjust_for_screensaver(saver(0x10046), 152, 112, &s);
  EXPECT_EQ(s.parent_window, 0x10046);
  EXPECT_FALSE(s.topmost);
  EXPECT_EQ(s.disabled_controls, 0);
  EXPECT_EQ(s.sound_track, -1) << "an identifier no track has";
  EXPECT_NE(s.open_flags & player::kOpenChooseTracks, 0u);
  EXPECT_FALSE(s.change_display_mode);
  EXPECT_EQ(s.surface_flags, 2u) << "no display mode change";
  EXPECT_EQ(s.width_request, (player::Fraction{152, 1}));
  EXPECT_EQ(s.height_request, (player::Fraction{112, 1}));
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
}

// Tracing the list: the first point repeats the start, then 501, 502, (502, 401), 503 and 504 are
// moves one to five, the repeated points do not count, and 505 is the sixth move, which ends.
TEST(ScreensaverEnding, TheSixthChangeOfPointerPositionEnds) {
  ScreensaverSession session(saver(1));
  session.pointer_at(500, 400);
  std::vector<bool> ends;
  // The same position again is no move; five moves are ignored, the sixth ends.
  const int moves[][2] = {{500, 400}, {501, 400}, {501, 400}, {502, 400}, {502, 401},
                          {502, 401}, {503, 401}, {504, 401}, {505, 401}};
  for (const auto& m : moves) ends.push_back(session.pointer_moved(m[0], m[1]));
  EXPECT_EQ(ends, (std::vector<bool>{false, false, false, false, false, false, false, false, true}));
  // The count starts again after the attempt.
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(session.pointer_moved(505 + i, 401)) << i;
  EXPECT_TRUE(session.pointer_moved(600, 401));
}

// Code 1 ends on any trigger without calling check. Code 2 calls check on Input and Deactivation
// and ends only if it passes, but ends on PowerSuspend without calling it. After one pass it ends
// without checking again, which is why checks stays at 3. Previews and ordinary players refuse
// every trigger shown.
TEST(ScreensaverEnding, OnlyFullScreenCodeTwoAsksForThePasswordAndOnlyUntilItPassed) {
  int checks = 0;
  bool entered = false;
  auto check = [&] {
    ++checks;
    return entered;
  };
  ScreensaverSession run(saver(1));
  EXPECT_TRUE(run.may_end(EndTrigger::Input, check));
  EXPECT_TRUE(run.may_end(EndTrigger::PointerMove, check));
  EXPECT_EQ(checks, 0) << "code 1 ends without a password";

  ScreensaverSession full(saver(2));
  EXPECT_FALSE(full.may_end(EndTrigger::Input, check)) << "the password was not entered";
  EXPECT_FALSE(full.may_end(EndTrigger::Deactivation, check));
  EXPECT_EQ(checks, 2);
  EXPECT_TRUE(full.may_end(EndTrigger::PowerSuspend, check)) << "a suspend needs no password";
  EXPECT_EQ(checks, 2);
  entered = true;
  EXPECT_TRUE(full.may_end(EndTrigger::PointerMove, check));
  entered = false;
  EXPECT_TRUE(full.may_end(EndTrigger::Input, check)) << "once verified it stays verified";
  EXPECT_EQ(checks, 3);

  ScreensaverSession preview(saver(4242));
  EXPECT_FALSE(preview.may_end(EndTrigger::Input, check)) << "a preview is ended by its parent";
  EXPECT_FALSE(preview.may_end(EndTrigger::PowerSuspend, check));
  ScreensaverSession player({false, 0});
  EXPECT_FALSE(player.may_end(EndTrigger::Deactivation, check));
}

}  // namespace
