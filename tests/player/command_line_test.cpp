// The player's line: how it is assembled from the embedded line, the command line and the
// remembered settings, and what each switch does to the settings.
#include <gtest/gtest.h>

#include <string>

#include "player/player_flags.h"
#include "player/usage_text.h"
#include "tests/player/fake_environment.h"

namespace {

using player::Fraction;
using player::PlayerSettings;

// Puts a movie name in front of the switches so that the list is never empty, checks that the line
// parses without the usage text and that only the name remains in the list, then returns the
// settings the switches produced.
PlayerSettings settings_of(const std::string& command) {
  FakeEnvironment environment;
  environment.command = "movie " + command;
  player::ParsedLine parsed = environment.parse();
  EXPECT_FALSE(parsed.show_usage) << command;
  EXPECT_EQ(parsed.list, "movie") << command;
  return parsed.settings;
}

// With no switches the movie plays once, centred, with no size request and no flag bits, and size
// requests are worked out against an assumed 1024 x 768 screen.
TEST(PlayerSwitches, DefaultsWhenNoSwitchIsGiven) {
  PlayerSettings s = settings_of("");
  EXPECT_EQ(s.loop_count, 1);
  EXPECT_EQ(s.x, player::kCentred);
  EXPECT_EQ(s.y, player::kCentred);
  EXPECT_EQ(s.width_request, Fraction{});
  EXPECT_EQ(s.open_flags, 0u);
  EXPECT_EQ(s.copy_flags, 0u);
  EXPECT_EQ(s.surface_flags, 0u);
  EXPECT_EQ(s.screen_width, 1024);
  EXPECT_EQ(s.screen_height, 768);
  EXPECT_FALSE(s.black_fill || s.hide_cursor || s.summary || s.statistics || s.wave_out);
}

// One case: a switch string and the three flag words it must leave, one for opening the file, one
// for the copy to the screen and one for the surface.
struct FlagWordCase {
  const char* switches;
  uint32_t open_flags;
  uint32_t copy_flags;
  uint32_t surface_flags;
};

// The /A value is split into parts: 1000 sets bits in both the open word and the copy word, 100
// sets one open bit, and the remainder up to 7 goes into the top four bits. For example, /A1104
// gives 4 << 28 = 0x40000000. A valid /D value adds a surface bit next to the /B style in the low
// bits, as in "/B10 /D208"; an invalid /D value adds nothing.
TEST(PlayerSwitches, FlagWordsForTheDecoderAndTheSurface) {
  const FlagWordCase cases[] = {
      {"/F", player::kOpenReplaceRate, 0, 0},
      {"/F15", player::kOpenReplaceRate, 0, 0},
      {"/T0", 0, 0, 0},
      {"/T2", player::kOpenChooseTracks, 0, 0},
      {"/M0", 0, 0, 0},
      {"/M150000", player::kOpenSimulateReadRate, 0, 0},
      {"/E65536", player::kOpenReadAheadSize, 0, 0},
      {"/N /G /P /K", 0x00080000 | 0x00200000 | 0x2000 | 0x08000000, 0, 0},
      {"/A1104", 0x00100000 | 0x00020000 | 0x40000000, 0x00100800, 0},
      {"/A104", 0x00020000 | 0x40000000, 0, 0},
      {"/A1000", 0x00100000, 0x00100800, 0},
      {"/A9", 0x70000000, 0, 0},
      {"/A2500", 0x70000000, 0, 0},  // neither range: capped at 7
      {"/B3", 0, 0, 3},
      {"/B10 /D208", 0, 0, 0x00800000 | 10},
      {"/D14", 0, 0, 0},   // no resolution 14
      {"/D713", 0, 0, 0},  // no depth 7
  };
  // Each case is parsed on its own, and each word is checked with the switch text as the failure
  // message.
  for (const FlagWordCase& c : cases) {
    PlayerSettings s = settings_of(c.switches);
    EXPECT_EQ(s.open_flags, c.open_flags) << c.switches;
    EXPECT_EQ(s.copy_flags, c.copy_flags) << c.switches;
    EXPECT_EQ(s.surface_flags, c.surface_flags) << c.switches;
  }
}

// A lower-case switch works like its upper-case form, and /L with no number means zero. /F keeps
// decimal digits as a fraction over a power of ten, so 29.97 becomes 2997/100, while "a;b" gives
// the numerator and denominator directly.
TEST(PlayerSwitches, LoopCountsAndRates) {
  EXPECT_EQ(settings_of("/l").loop_count, 0);
  EXPECT_EQ(settings_of("/L3").loop_count, 3);
  EXPECT_EQ(settings_of("/F").rate, (Fraction{0, 0}));
  EXPECT_EQ(settings_of("/F15").rate, (Fraction{15, 1}));
  EXPECT_EQ(settings_of("/F29.97").rate, (Fraction{2997, 100}));
  EXPECT_EQ(settings_of("/F30000;1001").rate, (Fraction{30000, 1001}));
}

TEST(PlayerSwitches, ValuesOfTheOtherSwitches) {
  // /I102 splits into window style 2 plus 100 for always on top, /U6 is 2 + 4 (skip and quit), and
  // /W-1.5 keeps its sign as the fraction -3/2.
  PlayerSettings s = settings_of("/#4660 /T5 /M9000 /E12345 /U6 /I102 /Z /S /Q /J /C /X-10 /Y20 /W-1.5 /H200");
  EXPECT_EQ(s.parent_window, 4660);
  EXPECT_EQ(s.sound_track, 5);
  EXPECT_EQ(s.simulated_read_rate, 9000);
  EXPECT_EQ(s.read_ahead_size, 12345);
  EXPECT_EQ(s.disabled_controls, player::kControlSkip | player::kControlQuit);
  EXPECT_EQ(s.window_style, 2);
  EXPECT_TRUE(s.topmost);
  EXPECT_TRUE(s.wave_out && s.summary && s.statistics && s.keep_playing_without_focus && s.hide_cursor);
  EXPECT_FALSE(s.black_fill);
  EXPECT_EQ(s.x, -10);
  EXPECT_EQ(s.y, 20);
  EXPECT_EQ(s.width_request, (Fraction{-3, 2}));
  EXPECT_EQ(s.height_request, (Fraction{200, 1}));

  // /I1 with no 100 added leaves topmost off.
  PlayerSettings black = settings_of("/I1 /R");
  EXPECT_TRUE(black.black_fill);
  EXPECT_EQ(black.window_style, 2);  // black fill forces the bare window
  EXPECT_FALSE(black.topmost);
}

// /D211 is depth 200 (32-bit) plus resolution 11 (1024 x 768), and the chosen mode also becomes
// the screen size that size requests use.
TEST(PlayerSwitches, DisplayModeSetsTheScreenSizeForSizeRequests) {
  PlayerSettings s = settings_of("/D211");
  EXPECT_TRUE(s.change_display_mode);
  EXPECT_EQ(s.display_mode, (player::DisplayModeRequest{1024, 768, 32}));
  EXPECT_EQ(s.screen_width, 1024);
  EXPECT_EQ(s.screen_height, 768);

  // The hundreds pick the depth and the rest picks the resolution. Depths 400, 500 and 600 are
  // kept as the codes 1, 2 and 3 rather than a bit count; for example, 413 gives 1280 x 1024 with
  // code 1.
  const struct {
    int32_t value;
    player::DisplayModeRequest mode;
  } modes[] = {{1, {320, 200, 16}}, {102, {320, 240, 24}}, {308, {640, 480, 8}},
               {413, {1280, 1024, 1}}, {509, {800, 600, 2}}, {607, {640, 400, 3}}};
  for (const auto& m : modes) {
    player::DisplayModeRequest mode;
    ASSERT_TRUE(player::display_mode_for(m.value, &mode)) << m.value;
    EXPECT_EQ(mode, m.mode) << m.value;
  }
  // Each value here has resolution 0 or above 13, a depth above 6, or a negative sign. The value
  // is refused, and the parsed line then leaves the display mode alone and the screen width at its
  // default.
  for (int32_t outside : {0, 14, 100, 700, 713, -8}) {
    player::DisplayModeRequest mode;
    EXPECT_FALSE(player::display_mode_for(outside, &mode)) << outside;
    PlayerSettings ignored = settings_of("/D" + std::to_string(outside));
    EXPECT_FALSE(ignored.change_display_mode) << outside;
    EXPECT_EQ(ignored.screen_width, 1024) << outside;
  }
}

// The embedded line ends where the run of '~' begins, and the command line is joined straight on,
// so "/-l" lands after "/r" and cancels the earlier /l.
TEST(PlayerLine, EmbeddedLineIsCutAtItsPaddingAndJoinedWithoutSeparator) {
  FakeEnvironment e;
  e.embedded = ":115200 /l /r" + std::string(300, '~') + "/S";
  e.command = "/-l";
  player::ParsedLine parsed = e.parse();
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_EQ(parsed.list, ":115200");
  EXPECT_EQ(parsed.settings.loop_count, 1);  // the command line cancelled the embedded /l
  EXPECT_TRUE(parsed.settings.black_fill);
  EXPECT_FALSE(parsed.settings.summary);     // the text after the padding is not read

  // A command line that does not start with a blank or "/" joins the /r switch.
  e.command = "other.zrv";
  // Joined with no blank, the text reads "/rother.zrv", which is not a known switch.
  EXPECT_TRUE(e.parse().show_usage);
  e.command = " other.zrv";
  parsed = e.parse();
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_EQ(parsed.settings.loop_count, 0);
  // The switches are taken out of the list, but the blanks around them stay, which leaves three
  // blanks between the two items.
  EXPECT_EQ(parsed.list, ":115200   other.zrv");
}

// Here "movie" plus 505 blanks fills characters 0-509, so the 511-character cut keeps only the "/"
// of /S. With one blank fewer, /S fits and /L3 is cut off.
TEST(PlayerLine, OnlyTheFirst511CharactersOfTheResourceCount) {
  FakeEnvironment e;
  e.embedded = "movie" + std::string(505, ' ') + "/S/L3";  // "/S" ends at 512
  player::ParsedLine parsed = e.parse();
  ASSERT_TRUE(parsed.show_usage);  // "/" is left: 511 characters end inside /S
  e.embedded = "movie" + std::string(504, ' ') + "/S/L3";
  parsed = e.parse();
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_TRUE(parsed.settings.summary);
  EXPECT_EQ(parsed.settings.loop_count, 1);
}

// The stored settings are read only when /! appears, and the reads are counted to show this.
TEST(PlayerLine, RememberedSettingsAreReadOnlyOnRequest) {
  FakeEnvironment e;
  e.remembered = "/L4 /S";
  e.command = "movie /Q";
  player::ParsedLine parsed = e.parse();
  EXPECT_EQ(e.remembered_reads, 0);
  EXPECT_EQ(parsed.settings.loop_count, 1);

  e.command = "movie /! /Q";
  parsed = e.parse();
  EXPECT_EQ(e.remembered_reads, 1);
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_EQ(parsed.list, "movie");
  EXPECT_EQ(parsed.settings.loop_count, 4);
  // The loop count and summary come from the stored text and the statistics come from /Q on the
  // command line, so both sources apply.
  EXPECT_TRUE(parsed.settings.summary && parsed.settings.statistics);

  // The remembered text joins as its own item, so it may name a movie too.
  e.command = "/!";
  e.remembered = "intro /S";
  parsed = e.parse();
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_EQ(parsed.list, "intro");
}

// Usage is shown for an unknown switch even when it is packed straight after another switch, for
// an empty list, for a bare "/-", and for a non-numeric value. A quoted name containing a blank
// counts as a single list item.
TEST(PlayerLine, UnknownSwitchesAndEmptyListsShowTheUsageText) {
  const struct {
    const char* command;
    bool usage;
  } cases[] = {
      {"movie /V", true}, {"movie /L5/V", true}, {"/L3", true}, {"   ", true},
      {"", true},         {"movie /L5", false},  {"/-", true},  {"movie /Lx", true},
      {"\"my movie\" /W-1 /H-1", false},
  };
  for (const auto& c : cases) {
    FakeEnvironment e;
    e.command = c.command;
    EXPECT_EQ(e.parse().show_usage, c.usage) << c.command;
  }
}

// ":4096 " is 6 characters and " /S" is 3, so each command makes the full line exactly `length`
// characters long: 1023 is accepted and 1024 is refused.
TEST(PlayerLine, LinesLongerThan1023CharactersAreRefused) {
  for (size_t length : {1023u, 1024u, 2000u}) {
    FakeEnvironment e;
    e.embedded = ":4096 ";
    e.command = std::string(length - e.embedded.size() - 3, 'a') + " /S";
    EXPECT_EQ(e.parse().show_usage, length > 1023) << length;
  }
  FakeEnvironment e;
  e.command = "movie /!";
  e.remembered = std::string(1020, 'b');  // only 256 of them are taken
  EXPECT_FALSE(e.parse().show_usage);
  // The 803 command characters plus the 256 stored characters taken go over the 1023 limit.
  e.command = std::string(800, 'm') + " /!";
  EXPECT_TRUE(e.parse().show_usage);
}

// Screensaver handling applies only when the program name ends in ".scr" in any letter case; "scr"
// without the dot does not count. No argument or an unknown one gives 1, /c with or without a
// suffix gives 3, and /s gives 2. /p takes the number after a blank or colon, or 0 when none is
// given.
TEST(Screensaver, StartUpCodes) {
  const struct {
    const char* program;
    const char* command;
    bool active;
    uint32_t code;
  } cases[] = {
      {"C:\\Zerva\\zervaplay.exe", "/s", false, 0},
      {"C:\\Windows\\Zerva.SCR", "", true, 1},
      {"C:\\Windows\\zerva.scr", "/c", true, 3},
      {"C:\\Windows\\zerva.scr", "/c:1234", true, 3},
      {"C:\\Windows\\zerva.Scr", "-S", true, 2},
      {"C:\\Windows\\zerva.scr", "/p 4242", true, 4242},
      {"C:\\Windows\\zerva.scr", "/P:77", true, 77},
      {"C:\\Windows\\zerva.scr", "/p", true, 0},
      {"C:\\Windows\\zerva.scr", "/x", true, 1},
      {"scr", "/s", false, 0},
  };
  for (const auto& c : cases) {
    player::ScreensaverMode mode = player::screensaver_mode(c.program, c.command);
    EXPECT_EQ(mode.active, c.active) << c.program << " " << c.command;
    EXPECT_EQ(mode.code, c.code) << c.program << " " << c.command;
  }
}

// In screensaver mode the program's own command line is not joined to the line, so the list comes
// only from the embedded text. The fixed screensaver settings then override /L2 and /B3: the movie
// loops forever and uses a DIB section with surface flags 2.
TEST(Screensaver, PlaysForeverFullScreenThroughADibSection) {
  FakeEnvironment e;
  e.program = "C:\\Windows\\zerva.scr";
  e.embedded = ":65536 /L2 /B3 /I100";
  e.command = "/s";  // not part of the line
  player::ParsedLine parsed = e.parse();
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_EQ(parsed.list, ":65536");
  EXPECT_EQ(parsed.screensaver.code, player::kScreensaverFullScreen);
  const PlayerSettings& s = parsed.settings;
  EXPECT_EQ(s.loop_count, 0);
  EXPECT_TRUE(s.black_fill && s.hide_cursor && s.topmost);
  EXPECT_EQ(s.window_style, 2);
  EXPECT_EQ(s.blitting_style, player::kStyleDibSection);
  EXPECT_EQ(s.surface_flags, 2u);
}

// Builds one usage entry: four blanks, the label, a tab and a dash, then each line ending in a
// newline. Every line after the first starts with four blanks, a tab and four more blanks.
std::string usage_entry(const char* label, std::initializer_list<const char*> lines) {
  std::string text = std::string("    ") + label + "\t- ";
  bool first = true;
  for (const char* line : lines) {
    if (!first) text += "    \t    ";
    text += line;
    text += "\n";
    first = false;
  }
  return text;
}

// Checks the window title, then the two header lines, then every switch entry in order.
TEST(UsageText, HeaderAndEntriesInOrder) {
  const std::string text = player::usage_text();
  EXPECT_EQ(std::string(player::kUsageTitle), "Zerva Video Player Help");
  const std::string expected_start = "ZervaPlay version 1.0\n  SYNTAX: ZervaPlay <Zerva1 Zerva2 ...> [/Switches]:\n";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);

  const std::string expected_entries =
      usage_entry("/P", {"Preload the entire Zerva video into memory."}) +
      usage_entry("/L##", {"Loop the animation (just/L for infinite)."}) +
      usage_entry("/F#.#", {"Use this frame rate (just /F for fast)."}) +
      usage_entry("/T##", {"Play the specified sound track."}) +
      usage_entry("/Z", {"Use waveOut instead of DirectSound for audio output."}) +
      usage_entry("/S", {"Show the playback summary when finished."}) +
      usage_entry("/X##", {"Specifies the X coordinate of the playback."}) +
      usage_entry("/Y##", {"Specifies the Y coordinate of the playback."}) +
      usage_entry("/W#.#", {"Stretch to this width in pixels (can be slow). Use negative numbers for",
                            "scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1')."}) +
      usage_entry("/H#.#", {"Stretch to this height in pixels (can be slow)."}) +
      usage_entry("/R", {"Fill the screen with a black background."}) +
      usage_entry("/C", {"Hide the cursor when in the Zerva window."}) +
      usage_entry("/M##", {"Simulate this read speed (in bytes/second)."}) +
      usage_entry("/E##", {"Specified the amount of memory for read buffering."}) +
      usage_entry("/G", {"Don't load the read buffer when opening the Zerva (faster opening)."}) +
      usage_entry("/K", {"Do not use multi-threaded device reading."}) +
      usage_entry("/U##", {"Disable controls: 1=pause, 2=skip, 4=quit."}) +
      usage_entry("/N", {"Never skip frames when falling behind."}) +
      usage_entry("/Q", {"Show run-time playback statistics."}) +
      usage_entry("/J", {"Don't pause the video when the focus is lost."}) +
      usage_entry("/I#", {"Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top."}) +
      usage_entry("/A##", {"Display options: 1=2x height doubled, 2=2x height interlaced, 3=2x width doubled,",
                           "4=2x width and height doubled, 5=2x width and height interlaced,",
                           "6=1x height interlaced, 7=force none. Add 100 for grayscale, 1000 to show alpha."}) +
      usage_entry("/D##", {"Display resolution: 1=320x200, 2=320x240, 3=320x400, 4=400x300, 5=480x360,",
                           "6=512x384, 7=640x400, 8=640x480, 9=800x600, 10=960x720, 11=1024x768,",
                           "12=1152x864, 13=1280x1024. To set the color depth, add: 0 for 16-bit,",
                           "100 for 24-bit, 200 for 32-bit, 300 for 8-bit, 400 for at least",
                           "high-color (16, 32, then 24), 500 to try true-color (32, 24, then 16),",
                           "and 600 for true-color only (32, then 24)."}) +
      usage_entry("/B##", {"Blitting style: 0=Automatic, 1=DirectDraw primary display (best quality,",
                           "very fast), 2=DIBSection (best quality, most compatible), 3=YV12 overlay,",
                           "4=YUY2 overlay, 5=UYVY overlay, 6=YV12 off-screen, 7=YUY2 off-screen,",
                           "8=UYVY off-screen, 9=DirectDraw RGB video memory off-screen,",
                           "10=DirectDraw RGB system memory off-screen."});
  // The whole rest of the text is compared, so a missing, extra or reordered entry, or any
  // trailing text, fails.
  EXPECT_EQ(text.substr(expected_start.size()), expected_entries);
}

}  // namespace
