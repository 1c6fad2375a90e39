// The status window's and dialog frame's rules that need no window.
#include <gtest/gtest.h>

#include <string>

#include "vidkit/ui/status_texts.h"

namespace {

using namespace vidkit::ui;

// Each of the four low hex digits is added to 'A'. 0x1234 gives B, C, D, E; 0xFFFF gives PPPP;
// 0xABCD0F01 takes 0F01 and gives APAB. Modules whose low 16 bits are zero give AAAA.
TEST(StatusRules, ClassNameTakesTheFourLowDigitsOfTheModule) {
  struct Case {
    uintptr_t module;
    const char* name;
  } cases[] = {
      {0x00400000, "QELSTATUSAAAA"},
      {0x10000000, "QELSTATUSAAAA"},
      {0x1234, "QELSTATUSBCDE"},
      {0xFFFF, "QELSTATUSPPPP"},
      {0xABCD0F01, "QELSTATUSAPAB"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_class_name(c.module), c.name) << std::hex << c.module;
}

// kLineCapacity holds 255 characters plus the terminator. set_line cuts longer text,
// append_to_line stops at the cap (253 + " Y" = 255), and a null text leaves an empty line.
TEST(StatusRules, LinesKeep255Characters) {
  char line[kLineCapacity];
  std::string long_text(300, 'x');
  set_line(line, long_text.c_str());
  EXPECT_EQ(std::string(line), std::string(255, 'x'));
  set_line(line, std::string(253, 'q').c_str());
  append_to_line(line, " Yes.");
  EXPECT_EQ(std::string(line), std::string(253, 'q') + " Y");
  set_line(line, nullptr);
  EXPECT_STREQ(line, "");
}

TEST(StatusRules, ReportAndDoneTitle) {
  EXPECT_EQ(status_report("Converter", "movie.avi", "Frame 12"), "Converter - movie.avi\r\n  Frame 12");
  EXPECT_EQ(status_report("", "", ""), " - \r\n  ");
  std::string long_line(255, 'a');
  // The parts are not cut here: 3 × 255 characters plus 7 separator bytes, 3 for " - " and 4 for
  // "\r\n  ".
  EXPECT_EQ(status_report(long_line.c_str(), long_line.c_str(), long_line.c_str()).size(), 3 * 255 + 7u);
  EXPECT_EQ(dialog_done_title("Converter"), "Converter - Done!");
}

// With caption metrics 18 and 19 on a 1024×768 screen, the window is 32 × 18 = 576 wide and 7 × 19
// = 133 high. It is centred at (1024 − 576) / 2 = 224 and (768 − 133) / 2 = 317.
TEST(StatusRules, GeometryFollowsTheCaptionSizes) {
  StatusGeometry geometry = status_geometry(18, 19, 1024, 768);
  EXPECT_EQ(geometry.window, (Rect{224, 317, 224 + 576, 317 + 133}));
  EXPECT_EQ(geometry.button, (Rect{252, 50, 252 + 72, 50 + 26}));
  EXPECT_EQ(status_first_baseline(100), 29);
  EXPECT_EQ(status_second_baseline(100), 91);
}

// Traced through the rows: 300 over a 600-wide owner is centred at 100 + 150 = 250, since 900 <
// 1200. 400 over 600 is not narrower (1200), so it goes to 600 − 20 = 580. 500 would reach 1180,
// so it is pulled back to 1024 − 500 = 524. The low owner puts the top at 480, and the bottom at
// 780 is lifted to 768.
TEST(DialogRules, PlacementOverTheOwner) {
  Rect screen{0, 0, 1024, 768};
  Rect owner{100, 100, 700, 500};  // 600 x 400
  Rect exact_owner{0, 0, 600, 400};
  Rect low_owner{100, 500, 700, 760};
  struct Case {
    const char* what;
    Rect dialog;
    const Rect* owner;
    Rect placed;
  } cases[] = {
      {"narrow: centred on the owner", {0, 0, 300, 100}, &owner, {250, 250, 550, 350}},
      {"1.5 x width = owner width: hangs off the owner's right edge", {0, 0, 400, 100}, &exact_owner,
       {580, 150, 980, 250}},
      {"wide, sticking out at the right: moved back", {0, 0, 500, 100}, &owner, {524, 250, 1024, 350}},
      {"sticking out at the bottom: moved up", {0, 0, 300, 300}, &low_owner, {250, 468, 550, 768}},
      {"no owner: centred on the screen", {0, 0, 300, 100}, nullptr, {362, 334, 662, 434}},
  };
  for (const Case& c : cases) EXPECT_EQ(place_dialog(c.dialog, c.owner, screen), c.placed) << c.what;
}

// Bit 0x20 adds Cancel to both kinds. The low values 0, 1 and 2 give question defaults 1, 0 and 2
// and message defaults 0, 0 and 1.
TEST(DialogRules, StylesPickButtonsAndDefaults) {
  struct Case {
    int32_t style;
    Buttons question_buttons;
    int question_default;
    Buttons message_buttons;
    int message_default;
  } cases[] = {
      {0x00, Buttons::YesNo, 1, Buttons::Ok, 0},
      {0x01, Buttons::YesNo, 0, Buttons::Ok, 0},
      {0x02, Buttons::YesNo, 2, Buttons::Ok, 1},
      {0x20, Buttons::YesNoCancel, 1, Buttons::OkCancel, 0},
      {0x21, Buttons::YesNoCancel, 0, Buttons::OkCancel, 0},
      {0x22, Buttons::YesNoCancel, 2, Buttons::OkCancel, 1},
      {0x40, Buttons::YesNo, 1, Buttons::Ok, 0},  // other bits above the low five are ignored
      {0x61, Buttons::YesNoCancel, 0, Buttons::OkCancel, 0},
      {0x1F, Buttons::YesNo, 0, Buttons::Ok, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    MessageStyle question = dialog_question_style(c.style);
    EXPECT_EQ(question.buttons, c.question_buttons);
    EXPECT_EQ(question.default_button, c.question_default);
    MessageStyle message = dialog_message_style(c.style);
    EXPECT_EQ(message.buttons, c.message_buttons);
    EXPECT_EQ(message.default_button, c.message_default);
  }
}

}  // namespace
