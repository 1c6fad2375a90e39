/*
 * Tests the playback clock, changed-rectangle reporting, statistics and late-copy skipping, with a
 * fake clock installed for each test. PlaybackClockTest writes small movies of 400-byte frames at
 * a chosen rate and plays them as a player would: decode, spend the decode time, poll
 * ZervaShouldWait one millisecond at a time, then step. The rectangle tests mark block_map
 * entries, and in one case last_copy_flags, by hand after a decode and then ask for rectangles.
 * LateCopyTest adds a sound track whose output never takes data, so the movie counts as playing
 * sound, and copies each frame 200 ms after decoding it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/core/open_movie.h"
#include "decoder/zerva.h"
#include "fake_clock.h"
#include "movie_builders.h"
#include "temp_files.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

using testing_clock::ScopedFakeClock;
using zerva::open_movie_of;

class PlaybackClockTest : public ::testing::Test {
 protected:
  ZervaMovie* open(uint32_t frames, uint32_t numerator = 30, uint32_t denominator = 1, uint32_t flags = 0) {
    QELTimerRead();
    // Each call writes a new file named from count, so several opens in one test do not share a
    // file.
    std::string path = dir.write("m" + std::to_string(count++) + ".zrv",
                                 movies::patterned_movie(frames, [](uint32_t) { return 400u; }, 1, numerator, denominator));
    ZervaMovie* movie = ZervaOpen(path.c_str(), flags);
    EXPECT_NE(movie, nullptr);
    return movie;
  }
  // Decodes, waits as the player would (advancing the fake clock), moves on.
  uint32_t play_frame(ZervaMovie* movie, uint32_t decode_ms) {
    // Returns the milliseconds waited; the cap of 10000 ends the loop if the movie never stops
    // waiting, as a paused one would not.
    ZervaDecodeFrame(movie);
    fake.clock().advance_ms(decode_ms);
    uint32_t waited = 0;
    while (ZervaShouldWait(movie) && waited < 10000) {
      fake.clock().advance_ms(1);
      ++waited;
    }
    ZervaNextFrame(movie);
    return waited;
  }
  // Advanced by hand everywhere here: time moves only through advance_ms.
  ScopedFakeClock fake;
  temp_files::TempDir dir;
  int count = 0;
};

TEST_F(PlaybackClockTest, NoWaitingBeforeTheFirstDecodeUnlessPaused) {
  ZervaMovie* movie = open(10);
  // Before the first decode there is no due time to wait for. Pausing alone makes the movie wait,
  // and ZervaPause returns the state it set.
  EXPECT_EQ(ZervaShouldWait(movie), 0u);
  EXPECT_EQ(ZervaPause(movie, 1), 1u);
  EXPECT_EQ(ZervaShouldWait(movie), 1u) << "a paused movie waits";
  EXPECT_EQ(ZervaPause(movie, 0), 0u);
  EXPECT_EQ(ZervaShouldWait(nullptr), 0u);
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, FramesAreShownOnTheMoviesClock) {
  ZervaMovie* movie = open(20, 25, 1);  // 40 ms a frame
  play_frame(movie, 5);  // the clock starts at the first decode
  // At 25 frames a second each frame lasts 40 ms, so after 5 ms of decoding the wait is the 35 ms
  // left.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(play_frame(movie, 5), 35u) << i;
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, RateNumeratorZeroNeverWaits) {
  // A zero numerator replaces the file's rate at the kZervaUseRate open below.
  ZervaReplaceFrameRate(0, 0);
  ZervaMovie* movie = open(5, 30, 1, kZervaUseRate);
  ZervaDecodeFrame(movie);
  EXPECT_EQ(ZervaShouldWait(movie), 0u);
  ZervaNextFrame(movie);
  ZervaDecodeFrame(movie);
  EXPECT_EQ(ZervaShouldWait(movie), 0u);
  ZervaGoto(movie, 4, 0);  // no lead-in without a rate
  EXPECT_EQ(movie->current_frame, 4u);
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, WithoutSoundALateMovieRestartsItsClock) {
  ZervaMovie* movie = open(20, 25, 1);  // two frame times: 80 ms
  play_frame(movie, 5);
  // One very slow frame: 300 ms late, more than two frame times.
  ZervaDecodeFrame(movie);
  fake.clock().advance_ms(300);
  // No wait once the frame is overdue by more than two frame times.
  EXPECT_EQ(ZervaShouldWait(movie), 0u);
  ZervaNextFrame(movie);
  // From here the clock runs afresh from the late frame, as it does from the first decode: that
  // frame is due one frame time after the restart, the next one another frame time later.
  EXPECT_EQ(play_frame(movie, 0), 80u);
  EXPECT_EQ(play_frame(movie, 10), 30u);
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, PausingLeavesTheLatenessAsItWas) {
  ZervaMovie* movie = open(20, 25, 1);
  play_frame(movie, 5);
  ZervaDecodeFrame(movie);
  fake.clock().advance_ms(10);
  EXPECT_EQ(ZervaShouldWait(movie), 1u);  // 30 ms early
  ZervaPause(movie, 1);
  // Time spent paused does not count toward the frame: after 5000 ms the movie still waits, and
  // after resuming the full 30 ms remain.
  fake.clock().advance_ms(5000);
  EXPECT_EQ(ZervaShouldWait(movie), 1u);
  ZervaPause(movie, 0);
  uint32_t waited = 0;
  while (ZervaShouldWait(movie)) {
    fake.clock().advance_ms(1);
    ++waited;
  }
  EXPECT_EQ(waited, 30u) << "still 30 ms early after a five-second pause";
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, OneChangedBlockIsOneRectangleScaledByTheMode) {
  const struct {
    uint32_t mode;
    ZervaRect rect;
  } cases[] = {{0, {16, 32, 16, 16}}, {4, {32, 64, 32, 32}}, {3, {32, 32, 32, 16}}, {1, {16, 64, 16, 32}}};
  for (const auto& c : cases) {
    ZervaMovie* movie = open(3, 30, 1, c.mode << 28);
    zerva::OpenMovie* m = open_movie_of(movie);
    ZervaDecodeFrame(movie);
    // The rectangle scaling follows last_copy_flags, so the mode is set here as well as in the
    // open flags.
    m->last_copy_flags = c.mode << 28;
    m->block_map[2 * m->blocks_per_row + 1] = 1;  // block column 1, row 2
    ASSERT_EQ(ZervaGetChangedRects(0, movie), 1u) << c.mode;
    const ZervaRect& r = movie->changed_rects[0];
    EXPECT_EQ(r.x, c.rect.x) << c.mode;
    EXPECT_EQ(r.y, c.rect.y) << c.mode;
    EXPECT_EQ(r.width, c.rect.width) << c.mode;
    EXPECT_EQ(r.height, c.rect.height) << c.mode;
    // A surface flagged as taking no blits gets no rectangles.
    EXPECT_EQ(ZervaGetChangedRects(kZervaSurfaceNoBlits, movie), 0u);
    ZervaClose(movie);
  }
}

TEST_F(PlaybackClockTest, DistantChangesAreSplitIntoRectanglesInOrder) {
  ZervaMovie* movie = open(3);  // 64 x 48: 4 x 3 blocks
  zerva::OpenMovie* m = open_movie_of(movie);
  ZervaDecodeFrame(movie);
  m->block_map[0] = 1;                        // top left
  m->block_map[2 * m->blocks_per_row + 3] = 1;  // bottom right
  // Two distant blocks are reported as two 16 x 16 rectangles, top left first.
  ASSERT_EQ(ZervaGetChangedRects(0, movie), 2u);
  EXPECT_EQ(movie->changed_rects[0].x, 0);
  EXPECT_EQ(movie->changed_rects[0].y, 0);
  EXPECT_EQ(movie->changed_rects[0].width, 16);
  EXPECT_EQ(movie->changed_rects[1].x, 48);
  EXPECT_EQ(movie->changed_rects[1].y, 32);
  EXPECT_EQ(movie->changed_rects[1].height, 16);
  // Computed once per frame.
  m->block_map[1] = 1;
  // The result is kept until changed_rect_count is reset, so a block marked after the first call
  // is not seen.
  EXPECT_EQ(ZervaGetChangedRects(0, movie), 2u);
  // A stretched surface gets the one bounding rectangle.
  movie->changed_rect_count = -1;
  // Setting changed_rect_count to -1 forces a new computation. The stretched surface then gets the
  // bounding box of all three blocks, which is the whole 64 x 48 frame.
  ASSERT_EQ(ZervaGetChangedRects(kZervaSurfaceStretched, movie), 1u);
  EXPECT_EQ(movie->changed_rects[0].width, 64);
  EXPECT_EQ(movie->changed_rects[0].height, 48);
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, EqualGainsSplitLeftFromRight) {
  ZervaMovie* movie = open(3);  // 64 x 48: 4 x 3 blocks
  zerva::OpenMovie* m = open_movie_of(movie);
  ZervaDecodeFrame(movie);
  // An L of three blocks: either cut of its 32 x 32 bounds saves one block.
  m->block_map[0] = m->block_map[1] = m->block_map[m->blocks_per_row] = 1;
  // With equal savings the vertical cut wins: first the left column of two blocks, then the block
  // to its right.
  ASSERT_EQ(ZervaGetChangedRects(0, movie), 2u);
  const ZervaRect expected[] = {{0, 0, 16, 32}, {16, 0, 16, 16}};
  for (int i = 0; i < 2; ++i) {
    const ZervaRect& r = movie->changed_rects[i];
    EXPECT_EQ(r.x, expected[i].x) << i;
    EXPECT_EQ(r.y, expected[i].y) << i;
    EXPECT_EQ(r.width, expected[i].width) << i;
    EXPECT_EQ(r.height, expected[i].height) << i;
  }
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, ScatteredChangesAreSplitIntoAtMostEightRectangles) {
  zrvenc::MovieSpec recipe;
  recipe.width = 256;
  recipe.height = 128;  // 16 x 8 blocks
  // Two frames of 64 video bytes each, with no rate or tracks set in the recipe.
  for (int n = 0; n < 2; ++n) {
    zrvenc::FrameSpec frame;
    frame.video.assign(64, 0);
    recipe.frames.push_back(frame);
  }
  std::string path = dir.write("wide.zrv", zrvenc::write_movie(recipe));
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
  ASSERT_NE(movie, nullptr);
  zerva::OpenMovie* m = open_movie_of(movie);
  ZervaDecodeFrame(movie);
  std::vector<std::pair<int, int>> marks;
  // Every other block in both directions, 8 per row on 4 rows for 32 blocks, with each block's
  // pixel corner kept in marks.
  for (int y = 0; y < 8; y += 2)
    for (int x = 0; x < 16; x += 2) {
      m->block_map[y * m->blocks_per_row + x] = 1;
      marks.push_back({16 * x, 16 * y});
    }
  ASSERT_EQ(ZervaGetChangedRects(0, movie), 8u) << "32 scattered blocks, eight rectangles at most";
  // A block counts as inside only when its whole 16 x 16 area is.
  auto inside = [](const ZervaRect& r, int x, int y) {
    return x >= r.x && y >= r.y && x + 16 <= r.x + r.width && y + 16 <= r.y + r.height;
  };
  for (auto [x, y] : marks) {
    int covering = 0;
    for (int i = 0; i < 8; ++i) covering += inside(movie->changed_rects[i], x, y);
    EXPECT_EQ(covering, 1) << "block at " << x << "," << y << " lies in exactly one rectangle";
  }
  for (int i = 1; i < 8; ++i) {
    const ZervaRect& a = movie->changed_rects[i - 1];
    const ZervaRect& b = movie->changed_rects[i];
    // The key puts rows before columns (y times 65536 plus x), and it must rise strictly, so no
    // two rectangles start at the same point.
    EXPECT_LT(int64_t{a.y} * 65536 + a.x, int64_t{b.y} * 65536 + b.x) << "ordered by position, " << i;
  }
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, RealtimeStatsWindowZeroSpansOneSecondLessOneFrame) {
  ZervaMovie* movie = open(90, 30, 1);
  // Sixty frames at 30 a second, each decoded in 4 ms.
  for (int i = 0; i < 60; ++i) play_frame(movie, 4);
  ZervaRealtimeStats stats{};
  ZervaGetRealtimeStats(0, movie, &stats);
  // Window 0 spans a second less one frame: 29 frames, about 29 x 1000 / 30 = 966 ms. Window 5
  // asks for exactly 5 frames.
  EXPECT_EQ(stats.window_frames, 29u);
  EXPECT_EQ(stats.frame, 60u);
  EXPECT_NEAR(stats.window_time, 29 * 1000 / 30, 2);
  EXPECT_EQ(stats.rate_numerator, 30u);
  // 29 frames of 400 bytes at 30 frames a second.
  EXPECT_EQ(stats.data_rate, 400u * 30);
  ZervaGetRealtimeStats(5, movie, &stats);
  EXPECT_EQ(stats.window_frames, 5u);
  ZervaClose(movie);
}

TEST_F(PlaybackClockTest, SummaryCountsWhatHappened) {
  ZervaMovie* movie = open(10, 30, 1);
  // The fifth play decodes frame 5, since playback starts at frame 1, and takes 60 ms; the others
  // take 3 ms.
  for (int i = 0; i < 10; ++i) play_frame(movie, i == 4 ? 60 : 3);
  ZervaSummary s{};
  ZervaGetSummary(&s, movie);
  EXPECT_EQ(s.frames_played, 10u);
  EXPECT_EQ(s.frame_count, 10u);
  EXPECT_EQ(s.width, 64u);
  EXPECT_EQ(s.skipped_frames, 0u);
  EXPECT_EQ(s.slowest_frame, 5u) << "the frame current when measured";
  EXPECT_GE(s.slowest_time, 60u);
  // The frame data size is the size less 8 less the first frame's offset: 8 bytes short.
  EXPECT_EQ(s.average_frame_size, (10u * 400 - 8) / 10);
  // 10 x 400 = 4000 bytes less 8 is 3992, which gives 399 bytes a frame and 3992 x 30 / 10 = 11976
  // bytes a second.
  EXPECT_EQ(s.average_data_rate, (10u * 400 - 8) * 30 / 10);
  EXPECT_EQ(s.peak_frame, 1u);
  EXPECT_GT(s.total_memory, 0u);
  ZervaClose(movie);
}

// A sound output whose tracks never take data: the movie plays sound as far as its clock knows.
int silent_track_open(zerva::ZervaTrack* track, uint32_t, uint32_t, uint32_t, uint32_t, ZervaMovie*) {
  track->ops.ready = [](zerva::ZervaTrack*) { return 0; };
  track->ops.on_off = [](zerva::ZervaTrack*, uint32_t on) { return on; };
  track->ops.pause = [](zerva::ZervaTrack*, uint32_t p) { return p; };
  track->ops.close = [](zerva::ZervaTrack*) {};
  return 1;
}
// Output factory for silent tracks; the context is ignored.
zerva::ZervaTrackOpen silent_output(void*) { return silent_track_open; }

class LateCopyTest : public PlaybackClockTest {
 protected:
  ZervaMovie* open_with_sound() {
    // Installs the silent output, writes a 12-frame movie with one standard 16-bit track of
    // identifier 0, and opens it, expecting that track to play.
    ZervaInstallSoundOutput(silent_output, nullptr);
    QELTimerRead();
    zrvenc::MovieSpec recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.rate_numerator = 25;  // two frame times: 80 ms
    recipe.tracks = {{4096, 22050u | zerva::kTrackStandard | zerva::kTrack16Bit, 0}};
    for (int n = 0; n < 12; ++n) {
      zrvenc::FrameSpec frame;
      frame.audio.resize(1);
      frame.video.assign(64, 0);
      recipe.frames.push_back(frame);
    }
    std::string path = dir.write("sound" + std::to_string(count++) + ".zrv", zrvenc::write_movie(recipe));
    ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
    EXPECT_NE(movie, nullptr);
    EXPECT_EQ(open_movie_of(movie)->played_count, 1u);
    return movie;
  }
  uint32_t late_copy(ZervaMovie* movie, uint32_t flags = 3) {
    ZervaDecodeFrame(movie);
    fake.clock().advance_ms(200);
    // A 64 x 48 copy into pixels with a row pitch of 64 x 4 bytes, 200 ms after decoding, with
    // flags 3 unless a caller passes others.
    uint32_t answer = ZervaCopyFrame(movie, pixels.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48, flags);
    ZervaNextFrame(movie);
    return answer;
  }
  // Filled with 0xEE so a test can tell whether a copy wrote into it.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(64 * 48 * 4, 0xEE);
};

TEST_F(LateCopyTest, ThreeLateCopiesAreSkippedThenOneIsForced) {
  ZervaMovie* movie = open_with_sound();
  std::vector<uint32_t> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(late_copy(movie));
  // Each of the first three late copies is skipped and answers 1; the fourth is made anyway and
  // answers 0.
  EXPECT_EQ(answers, (std::vector<uint32_t>{1, 1, 1, 0}));
  EXPECT_NE(pixels[0], 0xEE) << "the fourth copy was made";
  ZervaSummary summary{};
  ZervaGetSummary(&summary, movie);
  EXPECT_EQ(summary.skipped_copies, 3u);
  ZervaClose(movie);
}

TEST_F(LateCopyTest, NeverSkipCopiesLateFramesAndSaysSo) {
  ZervaMovie* movie = open_with_sound();
  // With kZervaNeverSkip the late copy is made, yet it still answers 1.
  EXPECT_EQ(late_copy(movie, 3 | kZervaNeverSkip), 1u);
  EXPECT_NE(pixels[0], 0xEE) << "copied all the same";
  ZervaClose(movie);
}

TEST_F(LateCopyTest, TheBlockMapGathersChangesAcrossASkippedCopy) {
  ZervaMovie* movie = open_with_sound();
  zerva::OpenMovie* m = open_movie_of(movie);
  ZervaDecodeFrame(movie);
  m->block_map[0] = 1;  // frame 1 changed area 0
  fake.clock().advance_ms(200);
  EXPECT_EQ(ZervaCopyFrame(movie, pixels.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48, 3), 1u);
  // The skipped copy reports no rectangles, and the next decode keeps block 0 marked so that the
  // next copy still covers it.
  EXPECT_EQ(ZervaGetChangedRects(0, movie), 0u) << "no rectangles for a skipped copy";
  ZervaNextFrame(movie);
  ZervaDecodeFrame(movie);
  EXPECT_EQ(m->block_map[0], 1) << "the next decode keeps the skipped frame's changes";
  ZervaClose(movie);
}

TEST_F(LateCopyTest, WithSoundLatenessIsAnAllowanceThatRunsOutOverASecondOfFrames) {
  ZervaMovie* movie = open_with_sound();  // 40 ms a frame
  zerva::OpenMovie* m = open_movie_of(movie);
  ZervaDecodeFrame(movie);
  uint32_t clock_start = m->clock_start;
  fake.clock().advance_ms(300);  // 260 ms late: more than two frame times
  EXPECT_EQ(ZervaShouldWait(movie), 0u);
  EXPECT_EQ(m->clock_start, clock_start) << "with sound the clock keeps running";
  // The 260 ms is spread over 25 frames at 10 ms a step; one step is taken at once, leaving about
  // 250.
  EXPECT_EQ(m->allowance_step, 10u) << "some 260 ms over 25 frames";
  uint32_t allowance = m->lateness_allowance;
  EXPECT_NEAR(allowance, 250, 1) << "taken in and decayed once";
  ZervaNextFrame(movie);
  // Each frame shows a step early while the allowance runs out, then on time again: within a
  // second of frames the movie catches up the whole lateness, the step already taken included.
  std::vector<uint32_t> waits;
  // Each of the first 24 frames waits 30 ms instead of 40, making up 240 ms, and the last few make
  // up the rest. The total equals the allowance plus the step already taken, and the allowance
  // ends at 0.
  for (int i = 0; i < 28; ++i) waits.push_back(play_frame(movie, 0));
  uint32_t caught_up = 0;
  for (size_t i = 0; i < waits.size(); ++i) {
    EXPECT_LE(waits[i], 40u) << i;
    if (i < 24) EXPECT_EQ(waits[i], 30u) << i;
    caught_up += 40 - waits[i];
  }
  EXPECT_EQ(waits.back(), 40u);
  EXPECT_EQ(caught_up, allowance + 10);
  EXPECT_EQ(m->lateness_allowance, 0u);
  ZervaClose(movie);
}

}  // namespace
