// The playback loop with a fake window and surface and a clock moved by the loop's own sleeps:
// lists, loops, keys, focus, the closing clip and the errors, as a person would meet them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decoder/core/timer.h"
#include "player/playback.h"
#include "player/player_flags.h"
#include "player/player_settings.h"
#include "player/statistics_text.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

// ---- the clock: moved only by sleeps ----
uint64_t fake_counter = 0;
const zerva::ClockSource fake_source = {[] { return uint64_t{1000}; }, [] { return fake_counter; },
                                        [] { return static_cast<uint32_t>(fake_counter); },
                                        [] { return static_cast<uint32_t>(fake_counter); }};

// A movie of frames of one flat grey each (grey n x 20 for frame n), so the picture tells the
// frame; frame_count tells the movie.
std::vector<uint8_t> flat_movie(uint32_t frames, uint32_t width = 32, uint32_t height = 32) {
  zrvenc::MovieSpec recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.rate_numerator = 30;
  for (uint32_t n = 1; n <= frames; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = width;
    video.height = height;
    video.luma.blocks.assign((width / 8) * (height / 8), zrvenc::blocks::fill(static_cast<uint8_t>(20 * n)));
    video.colour1.blocks.assign((width / 16) * (height / 16), zrvenc::blocks::fill(128));
    video.colour2.blocks.assign((width / 16) * (height / 16), zrvenc::blocks::fill(128));
    zrvenc::FrameSpec frame;
    zrvenc::write_video_packet(video, &frame.video);
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

struct Shown {
  uint32_t frame_count;  // which movie
  uint32_t frame;        // which of its frames
  uint32_t time;
};

class FakeHost : public player::PlayerHost {
 public:
  player::PlayerLoop* loop = nullptr;
  std::vector<Shown> shown;
  std::vector<std::pair<std::string, std::string>> boxes;  // text, title
  std::vector<std::function<bool(FakeHost&)>> script;      // each runs until it answers true
  bool quit = false;
  bool destroyed = false;
  int web_pages = 0;
  std::vector<std::unique_ptr<ZervaSurface>> surfaces;
  std::vector<std::vector<uint8_t>> buffers;

  uint32_t now() const { return QELTimerRead(); }
  uint32_t shown_of(uint32_t frame_count) const {
    uint32_t n = 0;
    for (const Shown& s : shown) n += s.frame_count == frame_count;
    return n;
  }

  // What the loop asked of the window and the surface, in order: "open W H FLAGS",
  // "close N" (the surface's number, from 0), "mode W H D", "move X Y W H", "place X Y",
  // "align X Y", "box TITLE", "refresh", "screensaver ended", "fill", "shown" (a frame copied).
  std::vector<std::string> log;
  template <typename... Values>
  void note(const char* what, Values... values) {
    std::string entry = what;
    ((entry += " " + std::to_string(values)), ...);
    log.push_back(entry);
  }
  size_t position_of(const std::string& entry) const {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == entry) return i;
    return log.size();
  }
  std::vector<std::string> entries_starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& entry : log)
      if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    return found;
  }

  void install_sound_output(bool) override {}
  uint32_t started = 0;
  bool class_registers = true;
  bool register_window_class() override { return class_registers; }
  bool create_window() override {
    started = now();
    return true;
  }
  bool pump_messages() override {
    for (auto& event : script)
      if (event && event(*this)) event = nullptr;
    bool endless = shown.size() > 5000 || QELTimerRead() > 600000;
    if (endless) ADD_FAILURE() << "the loop does not end";
    return !quit && !endless;
  }
  void sleep_ms(uint32_t ms) override { fake_counter += ms; }
  void timer_resolution(bool) override {}
  void destroy_window() override {
    destroyed = true;
    quit = true;
  }
  void hide_window() override {}
  int32_t window_place[4] = {};  // the last x, y, width, height given
  void move_window(int32_t x, int32_t y, int32_t width, int32_t height) override {
    window_place[0] = x;
    window_place[1] = y;
    window_place[2] = width;
    window_place[3] = height;
    note("move", x, y, width, height);
  }
  int32_t origin_x = 0, origin_y = 0;  // where the window is when the loop asks
  void window_origin(int32_t* x, int32_t* y) override {
    *x = origin_x;
    *y = origin_y;
  }
  // A real window answers an invalidation with a paint.
  void invalidate_client() override {
    if (loop) loop->on_paint();
  }
  void fill_client_black() override { note("fill"); }
  void refresh_screen() override { note("refresh"); }
  void end_screensaver_running() override { note("screensaver ended"); }
  void error_box(const std::string& text, const char* title) override {
    boxes.push_back({text, title});
    log.push_back(std::string("box ") + title);
  }
  void info_box(const std::string& text, const char* title) override {
    boxes.push_back({text, title});
    log.push_back(std::string("box ") + title);
  }
  void open_web_page() override { ++web_pages; }
  struct StatisticsLine {
    int32_t left, top, width;
    bool operator==(const StatisticsLine&) const = default;
  };
  std::vector<StatisticsLine> statistics;
  void draw_statistics(const std::string&, int32_t left, int32_t top, int32_t width) override {
    statistics.push_back({left, top, width});
  }
  int32_t statistics_line_height() override { return 16; }
  // A font of 8 pixels a character.
  int32_t text_width(const std::string& text) override { return static_cast<int32_t>(text.size()) * 8; }
  int32_t mode_width = 0, mode_height = 0;
  void request_display_mode(int32_t width, int32_t height, int32_t depth) override {
    mode_width = width;
    mode_height = height;
    note("mode", width, height, depth);
  }

  // Frames of a captioned window: 3 pixels each side, 22 above, 3 below.
  int failing_opens = 0;  // this many opens fail first
  ZervaSurface* surface_open(uint32_t width, uint32_t height, uint32_t flags) override {
    note("open", width, height, flags);
    if (failing_opens > 0) {
      --failing_opens;
      return nullptr;
    }
    auto surface = std::make_unique<ZervaSurface>();
    surface->picture_width = width;
    surface->picture_height = height;
    bool changed_mode = (flags & player::kSurfaceChangeDisplayMode) && mode_width;
    surface->screen_width = changed_mode ? static_cast<uint32_t>(mode_width) : 1280;
    surface->screen_height = changed_mode ? static_cast<uint32_t>(mode_height) : 1024;
    surface->display_bits = 32;
    surface->copy_flags = 3;
    surface->frame_offset_x = 3;
    surface->frame_offset_y = 22;
    surface->frame_width = 6;
    surface->frame_height = 25;
    surface->target_width = width;
    surface->target_height = height;
    buffers.emplace_back(size_t{width} * height * 4);
    surface->buffer = buffers.back().data();
    surface->pitch = static_cast<int32_t>(width * 4);
    surfaces.push_back(std::move(surface));
    return surfaces.back().get();
  }
  int32_t number_of(ZervaSurface* s) const {
    for (size_t i = 0; i < surfaces.size(); ++i)
      if (surfaces[i].get() == s) return static_cast<int32_t>(i);
    return -1;
  }
  void surface_close(ZervaSurface* s) override { note("close", number_of(s)); }
  void surface_set_size(ZervaSurface* s, uint32_t w, uint32_t h) override {
    s->target_width = w;
    s->target_height = h;
  }
  // Aligns x up to a multiple of 8, so that tests see the answer used.
  void surface_align(ZervaSurface*, int32_t* x, int32_t* y) override {
    note("align", *x, *y);
    *x = (*x + 7) & ~7;
  }
  void surface_place(ZervaSurface*, int32_t x, int32_t y) override { note("place", x, y); }
  bool surface_lock(ZervaSurface*) override { return true; }
  void surface_unlock(ZervaSurface*) override {
    ZervaMovie* movie = loop->movie();
    shown.push_back({movie->frame_count, movie->current_frame, now()});
    note("shown");
  }
  void surface_blit(ZervaSurface*, const ZervaRect*, uint32_t) override {}
  void surface_clear(ZervaSurface*) override {}
  std::string surface_error_text() override { return "No capable blitting style available."; }
  std::string surface_style_name(ZervaSurface*) override { return "DIB Section"; }

  bool password_entered = true;
  int password_checks = 0;
  bool verify_password() override {
    ++password_checks;
    return password_entered;
  }
  bool update_chosen = false;
  int reminders = 0;
  bool remind_to_update() override {
    ++reminders;
    return update_chosen;
  }
};

class PlayerLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_counter = 1000000;
    zerva::timer_set_source(&fake_source);
    QELTimerRead();
    dir = std::filesystem::temp_directory_path() / ("zerva-loop-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    for (uint32_t frames : {3u, 4u, 5u}) zrvenc::write_file(path(frames), flat_movie(frames));
  }
  void TearDown() override {
    zerva::timer_set_source(nullptr);
    std::filesystem::remove_all(dir);
  }
  std::string path(uint32_t frames) const { return (dir / ("m" + std::to_string(frames) + ".zrv")).string(); }

  int play(const std::string& list, int32_t loops = 1, int32_t disabled = 0, bool keep_focus = false,
           player::ScreensaverMode screensaver = {}) {
    player::ParsedLine line;
    line.screensaver = screensaver;
    line.list = list;
    line.settings.loop_count = loops;
    line.settings.disabled_controls = disabled;
    line.settings.keep_playing_without_focus = keep_focus;
    line.settings.screen_width = 1280;
    line.settings.screen_height = 1024;
    // As the program does: a preview's parent has a 200 x 150 client area.
    player::adjust_for_screensaver(screensaver, 200, 150, &line.settings);
    player::PlayerLoop loop(&host, line, "", clip.data(), static_cast<unsigned long>(clip.size()));
    host.loop = &loop;
    return loop.run();
  }

  // Plays with the settings the switches give (on a 1280 x 1024 screen).
  int play_switches(const std::string& switches, const std::string& list) {
    player::ParsedLine line;
    line.list = list;
    line.settings.screen_width = 1280;
    line.settings.screen_height = 1024;
    std::string rest = switches;
    player::take_switches(&rest, false, &line.settings);
    EXPECT_EQ(rest.find('/'), std::string::npos) << "switches left: " << rest;
    player::PlayerLoop loop(&host, line, "", clip.data(), static_cast<unsigned long>(clip.size()));
    host.loop = &loop;
    return loop.run();
  }

  std::filesystem::path dir;
  std::vector<uint8_t> clip = flat_movie(1, 224, 256);
  FakeHost host;
};

TEST_F(PlayerLoopTest, AListOfThreeWithLoopTwoPlaysTwiceThenTheClosingClip) {
  EXPECT_EQ(play(path(3) + " " + path(4) + " " + path(5), 2), 0);
  std::vector<uint32_t> order;
  for (const Shown& s : host.shown)
    if (s.frame == 1 && s.frame_count != 1) order.push_back(s.frame_count);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 5, 3, 4, 5}));
  // Every frame once a play, at the movie's pace.
  EXPECT_EQ(host.shown_of(3), 6u);
  EXPECT_EQ(host.shown_of(4), 8u);
  // The closing clip shows for about 2.25 s, then the window goes.
  uint32_t clip_start = 0;
  for (const Shown& s : host.shown)
    if (s.frame_count == 1) {
      clip_start = s.time;
      break;
    }
  EXPECT_GT(clip_start, 6u * 100) << "after the six plays";
  EXPECT_NEAR(double(QELTimerRead() - clip_start), 2250.0, 120.0);
  EXPECT_TRUE(host.destroyed);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(PlayerLoopTest, SingleMovieLoopsItsCount) {
  EXPECT_EQ(play(path(3), 3), 0);
  EXPECT_EQ(host.shown_of(3), 9u);
}

TEST_F(PlayerLoopTest, DotSkipsAndEscapeEndsTheListThenTheClip) {
  host.script.push_back([](FakeHost& h) {
    if (h.shown.empty() || h.shown.back().frame_count != 4 || h.shown.back().frame != 2) return false;
    h.loop->on_char('.');  // second movie, second frame: on to the third
    return true;
  });
  host.script.push_back([](FakeHost& h) {
    if (h.shown.empty() || h.shown.back().frame_count != 5 || h.shown.back().frame != 3) return false;
    h.loop->on_char(27);  // Escape in the third: the list ends, the clip shows
    return true;
  });
  uint32_t escape_in_clip = 0;
  host.script.push_back([&escape_in_clip](FakeHost& h) {
    if (h.shown.empty() || h.shown.back().frame_count != 1) return false;
    escape_in_clip = QELTimerRead();
    h.loop->on_char(27);  // Escape in the clip closes at once
    return true;
  });
  EXPECT_EQ(play(path(3) + " " + path(4) + " " + path(5), 2), 0);
  EXPECT_EQ(host.shown_of(4), 2u);
  EXPECT_EQ(host.shown_of(5), 3u);
  EXPECT_EQ(host.shown_of(3), 3u) << "no second round after Escape";
  EXPECT_LT(QELTimerRead() - escape_in_clip, 50u);
}

TEST_F(PlayerLoopTest, DisabledControlsDoNothing) {
  const struct {
    int32_t disabled;
    char key;
    uint32_t frames_of_first;
  } cases[] = {{player::kControlSkip, '.', 5}, {player::kControlQuit, 27, 5}, {0, '.', 2}, {0, 27, 2}};
  for (const auto& c : cases) {
    host = FakeHost();
    char key = c.key;
    host.script.push_back([key](FakeHost& h) {
      if (h.shown.size() != 2) return false;
      h.loop->on_char(key);
      return true;
    });
    EXPECT_EQ(play(path(5) + " " + path(3), 1, c.disabled), 0);
    EXPECT_EQ(host.shown_of(5), c.frames_of_first) << "key " << int(c.key) << " disabled " << c.disabled;
  }
}

TEST_F(PlayerLoopTest, SpacePausesAndEnterStepsOneFrame) {
  std::vector<uint32_t> shown_at_step;
  host.script.push_back([](FakeHost& h) {
    if (h.shown.size() != 1) return false;
    h.loop->on_char(' ');
    return true;
  });
  // While paused, time passes and nothing is shown until Enter; each Enter shows one frame.
  uint32_t paused_at = 0;
  bool pausing = false;
  host.script.push_back([&](FakeHost& h) {
    if (!pausing) {
      pausing = true;
      paused_at = QELTimerRead();
    }
    if (QELTimerRead() - paused_at < 1000) return false;
    shown_at_step.push_back(static_cast<uint32_t>(h.shown.size()));
    h.loop->on_char('\r');
    return true;
  });
  host.script.push_back([&](FakeHost& h) {
    if (QELTimerRead() - paused_at < 2000) return false;
    shown_at_step.push_back(static_cast<uint32_t>(h.shown.size()));
    h.loop->on_char('\r');
    return true;
  });
  host.script.push_back([&](FakeHost& h) {
    if (QELTimerRead() - paused_at < 3000) return false;
    shown_at_step.push_back(static_cast<uint32_t>(h.shown.size()));
    h.loop->on_char(' ');
    return true;
  });
  EXPECT_EQ(play(path(5)), 0);
  EXPECT_EQ(shown_at_step, (std::vector<uint32_t>{1, 2, 3})) << "one frame per Enter, none while paused";
  EXPECT_EQ(host.shown_of(5), 5u);
}

TEST_F(PlayerLoopTest, LosingTheFocusPausesUnlessKeepPlaying) {
  for (bool keep : {false, true}) {
    host = FakeHost();
    uint32_t lost_at = 0, shown_when_lost = 0, shown_a_second_later = 0;
    bool lost = false;
    host.script.push_back([&](FakeHost& h) {
      if (h.shown.size() != 1) return false;
      h.loop->on_focus(false);
      lost = true;
      lost_at = QELTimerRead();
      shown_when_lost = static_cast<uint32_t>(h.shown.size());
      return true;
    });
    host.script.push_back([&](FakeHost& h) {
      if (!lost || QELTimerRead() - lost_at < 1000) return false;
      shown_a_second_later = static_cast<uint32_t>(h.shown.size());
      h.loop->on_focus(true);
      return true;
    });
    EXPECT_EQ(play(path(5), 1, 0, keep), 0);
    if (keep)
      EXPECT_GT(shown_a_second_later, shown_when_lost);
    else
      EXPECT_EQ(shown_a_second_later, shown_when_lost) << "paused while unfocused";
    EXPECT_EQ(host.shown_of(5), 5u) << "and it plays on when the focus returns";
  }
}

TEST_F(PlayerLoopTest, AMovieThatCannotBeOpenedEndsWithAnErrorBox) {
  EXPECT_EQ(play(path(3) + " " + (dir / "missing.zrv").string()), 1);
  EXPECT_EQ(host.shown_of(3), 3u) << "the earlier movie played";
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, "Error opening file.");
  EXPECT_EQ(host.boxes[0].second, std::string("Zerva Error"));
  EXPECT_TRUE(host.destroyed);

  host = FakeHost();
  EXPECT_EQ(play(":123"), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, "Error opening EXE file.");
}

TEST_F(PlayerLoopTest, TheClosingClipLinksToTheMakersPage) {
  host.script.push_back([](FakeHost& h) {
    if (!h.loop->closing()) return false;
    h.loop->on_left_button_up();
    return true;
  });
  EXPECT_EQ(play(path(3)), 0);
  EXPECT_EQ(host.web_pages, 1);
}

// ---- screensaver mode and the update reminder ----

// Moves the pointer once each frame shown after the first, to a new place unless same_place.
std::function<bool(FakeHost&)> move_pointer_each_frame(int moves, bool same_place = false) {
  auto made = std::make_shared<int>(0);
  auto last_frame = std::make_shared<size_t>(1);
  return [=](FakeHost& h) {
    if (h.shown.size() <= *last_frame) return false;
    *last_frame = h.shown.size();
    ++*made;
    h.loop->on_pointer_move(same_place ? 10 : 10 + *made, 20);
    return *made == moves;
  };
}

// Ends the test's endless screensaver after 3 s.
bool quit_after_3_s(FakeHost& h) {
  if (h.now() - h.started < 3000) return false;
  h.quit = true;
  return true;
}

TEST_F(PlayerLoopTest, AFullScreenScreensaverEndsOnTheSixthPointerMove) {
  for (int moves : {5, 6}) {
    host = FakeHost();
    host.script.push_back(move_pointer_each_frame(moves));
    bool stopped_looping = false;
    host.script.push_back([&](FakeHost& h) {
      if (!h.loop->closing()) return false;
      stopped_looping = true;
      return true;
    });
    host.script.push_back(quit_after_3_s);
    EXPECT_EQ(play(path(5), 0, 15, false, {true, player::kScreensaverRun}), 0);
    EXPECT_EQ(stopped_looping, moves == 6) << moves << " moves";
    EXPECT_EQ(host.password_checks, 0) << "code 1 needs no password";
  }
}

TEST_F(PlayerLoopTest, PointerReportsOfTheSamePlaceAreNoMoves) {
  host.script.push_back(move_pointer_each_frame(20, true));
  host.script.push_back(quit_after_3_s);
  play(path(5), 0, 15, false, {true, player::kScreensaverRun});
  EXPECT_FALSE(host.loop->closing());
}

TEST_F(PlayerLoopTest, AKeyEndsCodeTwoOnlyWithThePassword) {
  host.password_entered = false;
  size_t shown_at_key = 0;
  host.script.push_back([&](FakeHost& h) {
    if (h.shown.size() != 3) return false;
    h.loop->on_input_down();  // refused: plays on
    shown_at_key = h.shown.size();
    return true;
  });
  host.script.push_back([&](FakeHost& h) {
    if (h.shown.size() < shown_at_key + 10) return false;
    h.password_entered = true;
    h.loop->on_deactivated();  // accepted: the closing clip follows
    return true;
  });
  EXPECT_EQ(play(path(5), 0, 15, false, {true, player::kScreensaverFullScreen}), 0);
  EXPECT_EQ(host.password_checks, 2);
  EXPECT_GE(host.shown_of(5), shown_at_key + 10) << "playback went on after the refused key";
  EXPECT_GT(host.shown_of(1), 0u) << "the closing clip";
  EXPECT_TRUE(host.destroyed);
}

TEST_F(PlayerLoopTest, APowerSuspendEndsWithoutAPasswordAndOutsideAScreensaverNothingEnds) {
  host.password_entered = false;
  host.script.push_back([](FakeHost& h) {
    if (h.shown.size() != 3) return false;
    h.loop->on_power_suspend();
    return true;
  });
  EXPECT_EQ(play(path(5), 0, 15, false, {true, player::kScreensaverFullScreen}), 0);
  EXPECT_EQ(host.password_checks, 0);
  EXPECT_GT(host.shown_of(1), 0u);

  // An ordinary player: the same events, and a key, change nothing.
  host = FakeHost();
  host.script.push_back([](FakeHost& h) {
    if (h.shown.size() != 2) return false;
    h.loop->on_power_suspend();
    h.loop->on_deactivated();
    h.loop->on_input_down();
    for (int i = 0; i < 10; ++i) h.loop->on_pointer_move(i, i);
    return true;
  });
  EXPECT_EQ(play(path(5), 2), 0);
  EXPECT_EQ(host.shown_of(5), 10u) << "both loops played";
}

TEST_F(PlayerLoopTest, APreviewFillsItsParentStartsHalfASecondLaterAndIgnoresUserActivity) {
  host.script.push_back([](FakeHost& h) {
    if (h.shown.size() != 2) return false;
    h.loop->on_input_down();
    h.loop->on_deactivated();
    for (int i = 0; i < 10; ++i) h.loop->on_pointer_move(i, i);
    return true;
  });
  host.script.push_back([](FakeHost& h) {
    if (h.shown.size() < 12) return false;
    h.quit = true;  // the parent closes the preview
    return true;
  });
  EXPECT_EQ(play(path(5), 0, 0, false, {true, 0x10046}), 0);
  ASSERT_FALSE(host.shown.empty());
  EXPECT_GE(host.shown[0].time - host.started, 500u);
  EXPECT_LE(host.shown[0].time - host.started, 520u);
  EXPECT_EQ(host.shown_of(1), 0u) << "no closing clip: activity does not end a preview";
  EXPECT_EQ(std::vector<int32_t>(host.window_place, host.window_place + 4), (std::vector<int32_t>{0, 0, 200, 150}))
      << "the window fills its parent";
  ASSERT_FALSE(host.surfaces.empty());
  EXPECT_EQ(host.surfaces[0]->target_width, 200u);
  EXPECT_EQ(host.surfaces[0]->target_height, 150u);
  EXPECT_EQ(host.password_checks, 0);
}

TEST_F(PlayerLoopTest, TheReminderRunsBeforeEachMovieFileAndMayClose) {
  EXPECT_EQ(play(path(3) + " " + path(4)), 0);
  EXPECT_EQ(host.reminders, 2);

  host = FakeHost();
  EXPECT_EQ(play(":123"), 1);
  EXPECT_EQ(host.reminders, 0) << "not for a movie appended to the program";

  host = FakeHost();
  host.update_chosen = true;
  EXPECT_EQ(play(path(3)), 1);
  EXPECT_EQ(host.reminders, 1);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_TRUE(host.destroyed);
  EXPECT_TRUE(host.boxes.empty());
}

// ---- window, surface and statistics line, as the loop asks for them ----

// The fake window frame: 6 x 25 (3 at the sides, 22 above, 3 below); the screen 1280 x 1024.
constexpr int32_t kFrameW = 6, kFrameH = 25, kLine = 16;
int32_t statistics_room() { return static_cast<int32_t>(std::string(player::kWidestStatisticsLine).size()) * 8 + 8; }

TEST_F(PlayerLoopTest, PlacesTheWindowThePictureAndTheStatisticsLine) {
  const int32_t room = statistics_room();
  const int32_t room_shift = ((room - (32 + kFrameW)) / 2) & ~3;
  const struct {
    const char* switches;
    std::vector<std::string> placing;  // the move, align and place entries of the first movie
    std::vector<int32_t> line;         // the statistics line's left, top, width (empty: none)
  } cases[] = {
      // Centred: x rounded down to a multiple of 4.
      {"", {"move 620 483 38 57", "place 0 0"}, {}},
      {"/X100 /Y50", {"move 100 50 38 57", "place 0 0"}, {}},
      {"/X-3000 /Y7", {"move 620 7 38 57", "place 0 0"}, {}},
      // /Q: widened to the line's room, moved left by half the difference (a multiple of 4),
      // one line taller, the picture under the line; the line spans the client width.
      {"/Q", {"move " + std::to_string(620 - room_shift) + " 483 " + std::to_string(room) + " 73", "place 0 16"},
       {0, 0, room - kFrameW}},
      {"/Q /X400 /Y40", {"move " + std::to_string(400 - room_shift) + " 40 " + std::to_string(room) + " 73", "place 0 16"},
       {0, 0, room - kFrameW}},
      // /R: the window covers the screen, the picture's offset goes through the alignment.
      {"/R", {"move -3 -22 1286 1049", "align 624 496", "place 624 496"}, {}},
      {"/R /X101 /Y9", {"move -3 -22 1286 1049", "align 101 9", "place 104 9"}, {}},
      // /R /Q: the line lies over the picture, widened about it, above the picture.
      {"/R /Q", {"move -3 -22 1286 1049", "align 624 504", "place 624 504"},
       {624 - (((room - 32) / 2) & ~3), 488, room}},
      {"/R /Q /X0 /Y0", {"move -3 -22 1286 1049", "align 0 16", "place 0 16"}, {0, 0, room}},
  };
  for (const auto& c : cases) {
    host = FakeHost();
    EXPECT_EQ(play_switches(c.switches, path(3)), 0) << c.switches;
    std::vector<std::string> placing;
    for (const std::string& entry : host.log) {
      if (entry.rfind("open 224", 0) == 0) break;  // the closing clip
      if (entry.rfind("move", 0) == 0 || entry.rfind("align", 0) == 0 || entry.rfind("place", 0) == 0)
        placing.push_back(entry);
    }
    EXPECT_EQ(placing, c.placing) << c.switches;
    if (c.line.empty()) {
      EXPECT_TRUE(host.statistics.empty()) << c.switches;
    } else {
      ASSERT_FALSE(host.statistics.empty()) << c.switches;
      EXPECT_EQ(host.statistics.front(), (FakeHost::StatisticsLine{c.line[0], c.line[1], c.line[2]})) << c.switches;
      EXPECT_EQ(host.statistics.size(), 3u) << c.switches << ": a line per frame, none for the clip";
    }
  }
}

TEST_F(PlayerLoopTest, LaterMoviesOfAListStayWhereTheWindowWas) {
  // The window was moved to 200, 100 while the first movie played; with /Q the room's shift is
  // made from that place again, not from the shifted one.
  host.origin_x = 200;
  host.origin_y = 100;
  EXPECT_EQ(play_switches("", path(3) + " " + path(4)), 0);
  EXPECT_EQ(host.entries_starting("move")[1], "move 200 100 38 57");

  host = FakeHost();
  const int32_t room = statistics_room(), shift = ((room - 38) / 2) & ~3;
  host.origin_x = 500 - shift;  // where the first movie's widened window is
  host.origin_y = 100;
  EXPECT_EQ(play_switches("/Q /X500 /Y100", path(3) + " " + path(4)), 0);
  std::vector<std::string> moves = host.entries_starting("move");
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[0], moves[1]) << "the second movie's window does not creep left";
}

TEST_F(PlayerLoopTest, SurfaceOpensAskForTheDisplayedSize) {
  const struct {
    const char* switches;
    const char* open;  // the first movie's surface open
    uint32_t target_width, target_height;
  } cases[] = {
      {"", "open 32 32 0", 32, 32},
      // Twice the height or both: the decoder doubles (modes 1 and 4), no stretch.
      {"/H-2", "open 32 64 0", 32, 64},
      {"/W-2 /H-2", "open 64 64 0", 64, 64},
      {"/W-2", "open 64 32 0", 64, 32},
      // Other sizes stretch on the surface.
      {"/W-3", "open 32 32 2147483648", 96, 32},
      {"/W16 /H48", "open 32 32 603979776", 16, 48},
      {"/B2 /W-3", "open 32 32 2147483650", 96, 32},
  };
  for (const auto& c : cases) {
    host = FakeHost();
    EXPECT_EQ(play_switches(c.switches, path(3)), 0) << c.switches;
    ASSERT_FALSE(host.entries_starting("open").empty());
    EXPECT_EQ(host.entries_starting("open")[0], c.open) << c.switches;
    EXPECT_EQ(host.surfaces[0]->target_width, c.target_width) << c.switches;
    EXPECT_EQ(host.surfaces[0]->target_height, c.target_height) << c.switches;
  }
}

TEST_F(PlayerLoopTest, AFailedOpenRetriesWithoutTheKeptSurfaceOrEnds) {
  // The second movie's open fails while the first's surface is kept: that one is closed and
  // the open tried again.
  host.script.push_back([](FakeHost& h) {
    if (h.shown.empty()) return false;
    h.failing_opens = 1;
    return true;
  });
  EXPECT_EQ(play_switches("", path(3) + " " + path(4)), 0);
  std::vector<std::string> surface_calls;
  for (const std::string& entry : host.log)
    if (entry.rfind("open", 0) == 0 || entry.rfind("close", 0) == 0) surface_calls.push_back(entry);
  ASSERT_GE(surface_calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(surface_calls.begin(), surface_calls.begin() + 4),
            (std::vector<std::string>{"open 32 32 0", "open 32 32 0", "close 0", "open 32 32 0"}));
  EXPECT_EQ(host.shown_of(4), 4u);
  EXPECT_TRUE(host.boxes.empty());

  // Without a kept surface the failure is the surface's text in an error box: exit 1.
  host = FakeHost();
  host.failing_opens = 1;
  EXPECT_EQ(play_switches("", path(3)), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, "No capable blitting style available.");
  EXPECT_EQ(host.boxes[0].second, "Zerva Error");
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(PlayerLoopTest, InterlacedModesPaintBlackBeforeTheFirstFrame) {
  // The fake window paints at once when invalidated: black only where the mode leaves rows alone.
  for (const char* switches : {"/A2", "/A5", "/A6", "/A1", ""}) {
    host = FakeHost();
    EXPECT_EQ(play_switches(switches, path(3)), 0) << switches;
    bool interlaced = std::string(switches) == "/A2" || std::string(switches) == "/A5" || std::string(switches) == "/A6";
    size_t first_fill = host.position_of("fill"), first_frame = host.position_of("shown");
    EXPECT_EQ(first_fill < first_frame, interlaced) << switches;
  }
}

TEST_F(PlayerLoopTest, TheClosingClipGetsASurfaceOfItsOwnCentred) {
  EXPECT_EQ(play_switches("/X40 /Y40", path(3)), 0);
  std::vector<std::string> opens = host.entries_starting("open");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1], "open 224 256 0");
  // The clip's window is centred on the screen: (1280 - 230) / 2 = 525, down to 524.
  EXPECT_EQ(host.entries_starting("move").back(), "move 524 371 230 281");
  EXPECT_GT(host.shown_of(1), 0u);

  // A surface already big enough is kept for the clip.
  host = FakeHost();
  std::string big = (dir / "big.zrv").string();
  zrvenc::write_file(big, flat_movie(2, 240, 272));
  EXPECT_EQ(play_switches("", big), 0);
  EXPECT_EQ(host.entries_starting("open").size(), 1u);
  EXPECT_GT(host.shown_of(1), 0u);
}

TEST_F(PlayerLoopTest, ADisplayModeIsRequestedOnceAndKeptForTheClipWhenItFits) {
  const struct {
    const char* switches;
    std::vector<std::string> expected;  // mode requests, surface opens and closes, in order
  } cases[] = {
      // No /D: no request, no mode flag.
      {"", {"open 32 32 0", "open 224 256 0", "close 0", "close 1"}},
      // 640 x 480 at 16 bits: the clip shares the mode (it opens before the movie's surface
      // closes), so the mode is restored only at the end.
      {"/D8", {"mode 640 480 16", "open 32 32 8388608", "open 224 256 8388608", "close 0", "close 1"}},
      {"/D508", {"mode 640 480 2", "open 32 32 8388608", "open 224 256 8388608", "close 0", "close 1"}},
      // 320 x 200 is smaller than the clip: the request is dropped and the movie's surface
      // closed first, so the clip opens on the desktop's mode.
      {"/D1", {"mode 320 200 16", "open 32 32 8388608", "mode 0 0 0", "close 0", "open 224 256 0", "close 1"}},
      // A /D outside the tables changes nothing.
      {"/D14", {"open 32 32 0", "open 224 256 0", "close 0", "close 1"}},
  };
  for (const auto& c : cases) {
    host = FakeHost();
    EXPECT_EQ(play_switches(c.switches, path(3)), 0) << c.switches;
    std::vector<std::string> calls;
    for (const std::string& entry : host.log)
      if (entry.rfind("mode", 0) == 0 || entry.rfind("open", 0) == 0 || entry.rfind("close", 0) == 0)
        calls.push_back(entry);
    EXPECT_EQ(calls, c.expected) << c.switches;
  }
}

TEST_F(PlayerLoopTest, APreviewNeverRequestsADisplayMode) {
  player::ParsedLine line;
  line.list = path(3);
  line.screensaver = {true, 0x10046};
  std::string rest = "/D8";
  player::take_switches(&rest, true, &line.settings);
  player::adjust_for_screensaver(line.screensaver, 200, 150, &line.settings);
  host.script.push_back([](FakeHost& h) {
    if (h.shown.size() < 2) return false;
    h.quit = true;
    return true;
  });
  player::PlayerLoop loop(&host, line, "", clip.data(), static_cast<unsigned long>(clip.size()));
  host.loop = &loop;
  EXPECT_EQ(loop.run(), 0);
  EXPECT_TRUE(host.entries_starting("mode").empty());
  // The DIB section, stretched to the parent's 200 x 150, without the mode change.
  EXPECT_EQ(host.entries_starting("open")[0], "open 32 32 " + std::to_string(0x44000002));
}

TEST_F(PlayerLoopTest, TheSummaryBoxComesAfterEverythingIsClosedAndTheScreenRefreshed) {
  EXPECT_EQ(play_switches("/S", path(3)), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].second, "Zerva Playback Summary");
  EXPECT_NE(host.boxes[0].first.find("Total frames played: 3"), std::string::npos) << host.boxes[0].first;
  size_t ended = host.position_of("screensaver ended"), closed = host.position_of("close 1"),
         refreshed = host.position_of("refresh"), box = host.position_of("box Zerva Playback Summary");
  EXPECT_LT(ended, closed);
  EXPECT_LT(closed, refreshed);
  EXPECT_LT(refreshed, box);
  EXPECT_LT(box, host.log.size());

  // Quitting before the first frame: no box, nothing refreshed.
  host = FakeHost();
  host.script.push_back([](FakeHost& h) {
    h.loop->end();
    return true;
  });
  EXPECT_EQ(play_switches("/S", path(3)), 0);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.position_of("refresh"), host.log.size());
}

TEST_F(PlayerLoopTest, AClassThatCannotBeRegisteredEndsWithoutABox) {
  host.class_registers = false;
  EXPECT_EQ(play_switches("", path(3)), 1);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.log.empty());
}

}  // namespace
