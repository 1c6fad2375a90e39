// Frame counts, rates and fetch times of the platform movie readers, all in the framework's
// 100-nanosecond units, computed without overflow for any 64-bit input.
#pragma once

#include <cstdint>

namespace vidkit::media {

constexpr int64_t kUnitsPerSecond = 10000000;
// A sample belongs to the frame fetched when it starts at most this far after the frame's time.
constexpr int64_t kLookAheadUnits = 5000;

// a x b / c rounded to the nearest (halves up) or down, saturating at INT64_MAX; 0 when c is 0.
// a, b, c not negative.
int64_t multiply_divide(int64_t a, int64_t b, int64_t c, bool round_to_nearest);

struct MovieTiming {
  uint32_t rate_numerator = 30000;
  uint32_t rate_denominator = 1001;
  uint32_t frame_count = 1;
  int64_t duration = kUnitsPerSecond;  // 100 ns units
};

// Rate from the average frame time (30000/1001 when it is not positive), reduced. The frame
// count is `frames` when the framework counts frames (not negative), else duration x rate
// rounded to the nearest frame; at least 1 either way. A duration that is not positive counts
// as one second.
MovieTiming movie_timing(int64_t average_frame_time, int64_t duration, int64_t frames);

// The time of frame k: the larger of k / rate and k x duration / frame count, to the nearest unit.
int64_t frame_target_time(uint32_t k, const MovieTiming& timing);

// Sound length in bytes from the duration: channels x bits x rate x duration / 80,000,000, as
// whole sample frames rounded to the nearest.
uint64_t sound_length(uint32_t channels, uint32_t bits, uint32_t rate, int64_t duration);

}  // namespace vidkit::media
