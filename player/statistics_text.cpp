/*
 * Formats the decoder's numbers into the statistics line and the exit summary. Every figure is
 * fixed-point: a rate or share is scaled to tenths in 64-bit arithmetic and printed by tenths as a
 * whole part and one decimal digit, with no floating point. All text goes through a single
 * vsnprintf helper that writes into a 512-byte buffer.
 */
#include "player/statistics_text.h"

#include <cstdarg>
#include <cstdio>

namespace player {

const char* const kWidestStatisticsLine =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, Rate: 1000000";
const char* const kSummaryTitle = "Zerva Playback Summary";

namespace {

// vsnprintf cuts off output past 511 characters and always terminates the buffer, so each call
// yields at most 511 characters.
std::string format(const char* pattern, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

// A value in tenths written with one decimal.
std::string tenths(uint32_t value) { return format("%u.%01u", value / 10, value % 10); }

// Frames per second of a rate.
std::string rate_text(uint32_t numerator, uint32_t denominator) {
  // Example: 30000/1001 gives 300000/1001 = 299 tenths, printed as 29.9.
  return tenths(static_cast<uint32_t>(uint64_t{numerator} * 10 / denominator));
}

// Share of the playback time, in percent with one decimal.
std::string share_text(uint32_t time, uint32_t total) {
  // A zero total counts as 1 ms. For example, 250 of 1000 ms gives 250 tenths, printed as 25.0.
  return tenths(static_cast<uint32_t>(uint64_t{time} * 1000 / (total ? total : 1)));
}

// Frames per second of one frame that took t ms.
std::string frame_speed_text(uint32_t ms) {
  // A 0 ms frame counts as 1 ms. A 40 ms frame gives 10000/40 = 250, printed as 25.0 frames per
  // second.
  uint32_t value = static_cast<uint16_t>(10000u / (ms ? ms : 1));
  return tenths(value);
}

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Each range shows at most its two largest units and drops lower ones without rounding. For
// example, 61500 ms is "1 minute 1 second" and 3725000 ms is "1 hour 2 minutes".
std::string duration_text(uint32_t t) {
  if (t <= 999) return format("%u millisecond%s", t, plural(t));
  if (t <= 59999) return format("%u second%s", t / 1000, plural(t / 1000));
  if (t <= 3599999) {
    uint32_t minutes = t / 60000, seconds = t % 60000 / 1000;
    // The unit word carries its own trailing space (" " or "s "), so the two parts join with a
    // single blank.
    return format("%u minute%s%u second%s", minutes, minutes == 1 ? " " : "s ", seconds, plural(seconds));
  }
  uint32_t hours = t / 3600000, minutes = t % 3600000 / 60000;
  return format("%u hour%s%u minute%s", hours, hours == 1 ? " " : "s ", minutes, plural(minutes));
}

std::string statistics_line(const ZervaRealtimeStats& s) {
  // A zero window time is treated as 1 ms so that the divisions below stay defined.
  uint32_t window = s.window_time ? s.window_time : 1;
  // FPS is kept in tenths: 50 frames in a 2000 ms window give 250, printed as 25.0.
  uint32_t fps = static_cast<uint32_t>(uint64_t{s.window_frames} * 10000 / window);
  // Both buffer terms are offset by one so an empty full level still divides, and adding 5 before
  // dividing by 10 rounds to the nearest percent. Example: 49 of 99 gives (50*1000/100 + 5)/10 =
  // 50.
  uint32_t buffer = static_cast<uint32_t>(((uint64_t{s.buffered} + 1) * 1000 / (uint64_t{s.full_level} + 1) + 5) / 10);
  // Each time share is a whole percent of the window, truncated.
  auto percent = [&](uint32_t t) { return static_cast<uint32_t>(uint64_t{t} * 100 / window); };
  // Read adds foreground reading to idle-time reading, and Back shows busy background reading.
  return format("Fr: %u, FPS: %u.%01u, Buf: %u%%, Vid: %u%%, Aud: %u%%, Blit: %u%%, Read: %u%%, Back: %u%%, Rate: %u",
                s.frame, fps / 10, fps % 10, buffer, percent(s.video_time), percent(s.sound_time),
                percent(s.outside_time), percent(s.foreground_read_time + s.background_idle_time),
                percent(s.background_busy_time), s.data_rate);
}

std::string summary_text(const ZervaSummary& s, const DisplayDescription& display) {
  if (s.frames_played == 0) return "";
  uint32_t total = s.playback_time;
  // A rate with a zero term is shown as "As fast as possible" instead of being divided.
  std::string played_rate = s.rate_numerator && s.rate_denominator
                                ? rate_text(s.rate_numerator, s.rate_denominator) + " frames/sec"
                                : "As fast as possible";
  // The second-slowest line carries its own newline and exists only with two or more frames.
  // Otherwise the later "%s\n" prints just a blank line.
  std::string second_slowest =
      s.frames_played >= 2 ? format("Second slowest frame: %u (%s frames/sec)\n", s.second_slowest_frame,
                                    frame_speed_text(s.second_slowest_time).c_str())
                           : "";
  std::string text;
  text += format("Video: %u x %u at %s frames/sec\n", s.width, s.height,
                 rate_text(s.file_rate_numerator, s.file_rate_denominator).c_str());
  text += format("Total frames: %u\n\n", s.frame_count);
  text += format("Total frames played: %u\n", s.frames_played);
  text += format("Frame rate played: %s\n", played_rate.c_str());
  text += format("Frame rate obtained: %s frames/sec\n",
                 tenths(static_cast<uint32_t>(uint64_t{s.frames_played} * 10000 / (total ? total : 1))).c_str());
  text += format("Skipped frames: %u\n", s.skipped_frames);
  text += format("Skipped blits: %u\n", s.skipped_copies);
  text += format("Sound skips: %u\n\n", s.sound_restarts);
  text += format("Percentage spent decompressing video: %s\n", share_text(s.video_time, total).c_str());
  text += format("Percentage spent decompressing audio: %s\n", share_text(s.sound_time, total).c_str());
  text += format("Percentage spent blitting: %s\n", share_text(s.outside_time, total).c_str());
  text += format("Percentage spent reading: %s\n", share_text(s.foreground_read_time, total).c_str());
  text += format("Percentage spent reading while idle: %s\n", share_text(s.background_idle_time, total).c_str());
  text += format("Percentage spent reading in background: %s\n", share_text(s.background_busy_time, total).c_str());
  text += format("Speed of playback device: %u bytes/sec\n\n", s.read_speed);
  text += format("Total playback time: %s\n", duration_text(total).c_str());
  text += format("Total open time: %s\n", duration_text(s.open_time).c_str());
  text += format("Slowest frame: %u (%s frames/sec)\n", s.slowest_frame, frame_speed_text(s.slowest_time).c_str());
  text += format("%s\n", second_slowest.c_str());
  text += format("Average data rate: %u\n", s.average_data_rate);
  text += format("Average frame size: %u\n", s.average_frame_size);
  text += format("Peak data rate: %u bytes/sec (frame: %u)\n\n", s.peak_data_rate, s.peak_frame);
  text += format("Total memory used: %u\n", s.total_memory);
  text += format("Total input memory: %u\n", s.input_memory);
  text += format("Highest input memory used: %u\n\n", s.highest_input_memory);
  text += format("Blitting style: %s\n", display.style_name.c_str());
  // The last line has no newline, so the text ends on the video mode.
  text += format("Video mode: %u x %u at %u bits", display.screen_width, display.screen_height, display.bits_per_pixel);
  return text;
}

}  // namespace player
