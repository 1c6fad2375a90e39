/*
 * Checks the text helpers in the player's statistics display by comparing their output with exact
 * expected strings: durations in milliseconds, the one-line realtime statistics, and the
 * multi-line playback summary with its edge cases. A shared summary with known field values lets
 * each expected percentage and rate be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/statistics_text.h"

namespace {

TEST(StatisticsTextTest, Durations) {
  // Each pair is a millisecond count and its text. Singular units appear only for a count of 1.
  // The unit changes at 1000 ms, 60000 ms and 3600000 ms. 59999 is expected as 59 seconds, so the
  // remainder is dropped. From one hour upward only hours and minutes are shown, e.g. 3723000
  // gives 1 hour 2 minutes.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0 milliseconds"},         {1, "1 millisecond"},          {999, "999 milliseconds"},
      {1000, "1 second"},            {59999, "59 seconds"},         {61000, "1 minute 1 second"},
      {62000, "1 minute 2 seconds"}, {120000, "2 minutes 0 seconds"}, {3723000, "1 hour 2 minutes"},
      {7260000, "2 hours 1 minute"},
  };
  // Streaming ms after the check names the failing case in the test output.
  for (auto [ms, text] : cases) EXPECT_EQ(player::duration_text(ms), text) << ms;
}

TEST(StatisticsTextTest, StatisticsLine) {
  // Value-initialised so every field the test does not set is zero.
  ZervaRealtimeStats s{};
  s.frame = 120;
  s.window_frames = 29;
  // With window_time 1000, 29 frames give FPS 29.0. The video, sound and outside times of 250, 50
  // and 100 give the expected Vid 25%, Aud 5% and Blit 10%.
  s.window_time = 1000;
  // 65535 of 131071 is just under half, yet Buf is expected as 50%.
  s.buffered = 65535;
  s.full_level = 131071;
  s.video_time = 250;
  s.sound_time = 50;
  s.outside_time = 100;
  s.foreground_read_time = 30;
  s.background_idle_time = 20;
  s.background_busy_time = 7;
  s.data_rate = 250000;
  EXPECT_EQ(player::statistics_line(s),
            "Fr: 120, FPS: 29.0, Buf: 50%, Vid: 25%, Aud: 5%, Blit: 10%, Read: 5%, Back: 0%, Rate: 250000");
}

// Builds a summary whose numbers the expected text can be traced from. Playback_time 2000 ms is
// the base of every percentage.
ZervaSummary two_second_summary() {
  ZervaSummary s{};
  s.width = 640;
  s.height = 480;
  s.playback_time = 2000;
  s.file_rate_numerator = 30000;
  // 30000/1001 is about 29.97, which the summary is expected to show as 29.9.
  s.file_rate_denominator = 1001;
  s.rate_numerator = 30000;
  s.rate_denominator = 1001;
  s.open_time = 12;
  s.frame_count = 60;
  // 60 frames played in 2000 ms give the expected obtained rate of 30.0 frames/sec.
  s.frames_played = 60;
  s.skipped_copies = 2;
  s.sound_restarts = 1;
  s.video_time = 500;
  s.sound_time = 100;
  s.outside_time = 250;
  s.foreground_read_time = 3;
  s.read_speed = 5000000;
  // The slowest frame's 40 ms is expected as 25.0 frames/sec, and the second slowest's 33 ms as
  // 30.3.
  s.slowest_time = 40;
  s.slowest_frame = 7;
  s.second_slowest_time = 33;
  s.second_slowest_frame = 9;
  s.average_data_rate = 250000;
  s.average_frame_size = 8341;
  s.total_memory = 2000000;
  s.input_memory = 327680;
  s.highest_input_memory = 327680;
  s.peak_data_rate = 300000;
  s.peak_frame = 1;
  return s;
}

TEST(StatisticsTextTest, SummaryText) {
  player::DisplayDescription display{"DIB Section", 1280, 1024, 32};
  // Expected sections are separated by blank lines. Reading time 3 of 2000 ms, which is 0.15
  // percent, is expected as 0.1.
  EXPECT_EQ(player::summary_text(two_second_summary(), display),
            "Video: 640 x 480 at 29.9 frames/sec\n"
            "Total frames: 60\n"
            "\n"
            "Total frames played: 60\n"
            "Frame rate played: 29.9 frames/sec\n"
            "Frame rate obtained: 30.0 frames/sec\n"
            "Skipped frames: 0\n"
            "Skipped blits: 2\n"
            "Sound skips: 1\n"
            "\n"
            "Percentage spent decompressing video: 25.0\n"
            "Percentage spent decompressing audio: 5.0\n"
            "Percentage spent blitting: 12.5\n"
            "Percentage spent reading: 0.1\n"
            "Percentage spent reading while idle: 0.0\n"
            "Percentage spent reading in background: 0.0\n"
            "Speed of playback device: 5000000 bytes/sec\n"
            "\n"
            "Total playback time: 2 seconds\n"
            "Total open time: 12 milliseconds\n"
            "Slowest frame: 7 (25.0 frames/sec)\n"
            "Second slowest frame: 9 (30.3 frames/sec)\n"
            "\n"
            "Average data rate: 250000\n"
            "Average frame size: 8341\n"
            "Peak data rate: 300000 bytes/sec (frame: 1)\n"
            "\n"
            "Total memory used: 2000000\n"
            "Total input memory: 327680\n"
            "Highest input memory used: 327680\n"
            "\n"
            "Blitting style: DIB Section\n"
            "Video mode: 1280 x 1024 at 32 bits");
}

TEST(StatisticsTextTest, SummaryEdgeCases) {
  player::DisplayDescription display{"DIB Section", 800, 600, 16};
  ZervaSummary s = two_second_summary();
  // A zero rate is expected to read as playing as fast as possible.
  s.rate_numerator = 0;
  s.rate_denominator = 0;
  EXPECT_NE(player::summary_text(s, display).find("Frame rate played: As fast as possible\n"), std::string::npos);
  // With one frame played the second-slowest line vanishes, but its blank separator stays.
  s.frames_played = 1;
  std::string one = player::summary_text(s, display);
  EXPECT_EQ(one.find("Second slowest"), std::string::npos);
  EXPECT_NE(one.find("frames/sec)\n\nAverage data rate"), std::string::npos) << "the line is blank";
  s.frames_played = 0;
  // Zero frames played must give an empty string.
  EXPECT_EQ(player::summary_text(s, display), "") << "nothing when no frame was played";
  s = two_second_summary();
  // A zero slowest time is expected as 1000.0 frames/sec, the value for 1 ms.
  s.slowest_time = 0;
  EXPECT_NE(player::summary_text(s, display).find("Slowest frame: 7 (1000.0 frames/sec)"), std::string::npos);
}

}  // namespace
