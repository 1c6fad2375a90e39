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

  void install_sound_output(bool) override {}
  uint32_t started = 0;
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
  }
  void window_origin(int32_t* x, int32_t* y) override { *x = *y = 0; }
  void invalidate_client() override {}
  void fill_client_black() override {}
  void error_box(const std::string& text, const char* title) override { boxes.push_back({text, title}); }
  void info_box(const std::string& text, const char* title) override { boxes.push_back({text, title}); }
  void open_web_page() override { ++web_pages; }
  void draw_statistics(const std::string&, int32_t, int32_t) override {}
  int32_t statistics_line_height() override { return 16; }

  ZervaSurface* surface_open(uint32_t width, uint32_t height, uint32_t) override {
    auto surface = std::make_unique<ZervaSurface>();
    surface->picture_width = width;
    surface->picture_height = height;
    surface->screen_width = 1280;
    surface->screen_height = 1024;
    surface->display_bits = 32;
    surface->copy_flags = 3;
    buffers.emplace_back(size_t{width} * height * 4);
    surface->buffer = buffers.back().data();
    surface->pitch = static_cast<int32_t>(width * 4);
    surfaces.push_back(std::move(surface));
    return surfaces.back().get();
  }
  void surface_close(ZervaSurface*) override {}
  void surface_set_size(ZervaSurface* s, uint32_t w, uint32_t h) override {
    s->target_width = w;
    s->target_height = h;
  }
  void surface_align(ZervaSurface*, int32_t*, int32_t*) override {}
  void surface_place(ZervaSurface*, int32_t, int32_t) override {}
  bool surface_lock(ZervaSurface*) override { return true; }
  void surface_unlock(ZervaSurface*) override {
    ZervaMovie* movie = loop->movie();
    shown.push_back({movie->frame_count, movie->current_frame, now()});
  }
  void surface_blit(ZervaSurface*, const ZervaRect*, uint32_t) override {}
  void surface_clear(ZervaSurface*) override {}
  std::string surface_error_text() override { return "surface"; }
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

}  // namespace
