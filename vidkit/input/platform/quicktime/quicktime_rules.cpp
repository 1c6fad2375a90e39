/*
 * Frame counts, rates and times for the QuickTime readers in the movie's own time-scale units,
 * plus sound sizes and sound delivery. movie_frame_timing takes the frame count from the sample
 * count or from duration × a rate. It then derives the rate back as frame count × time scale /
 * duration through reduced_rate. deliver_sound drains chunk bytes into the caller's buffer and
 * keeps leftovers in PendingSound between calls.
 */
#include "vidkit/input/platform/quicktime/quicktime_rules.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vidkit::quicktime {
namespace {

uint32_t clamp_count(int64_t count) {
  // The count is kept between 1 and UINT32_MAX.
  if (count < 1) return 1;
  return count > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(count);
}

// numerator / denominator as a reduced fraction that fits 32 bits.
void reduced_rate(uint64_t numerator, uint64_t denominator, FrameTiming* timing) {
  if (numerator == 0 || denominator == 0) return;  // keeps the default
  const uint64_t common = std::gcd(numerator, denominator);
  numerator /= common;
  denominator /= common;
  // After reduction, a ratio beyond 32 bits in either direction saturates at UINT32_MAX/1 or
  // 1/UINT32_MAX.
  if (numerator / denominator > UINT32_MAX) {
    numerator = UINT32_MAX;  // the extremes saturate
    denominator = 1;
  } else if (denominator / numerator > UINT32_MAX) {
    numerator = 1;
    denominator = UINT32_MAX;
  } else if (numerator > UINT32_MAX || denominator > UINT32_MAX) {
    // The nearest fraction whose larger part fits.
    const long double ratio = static_cast<long double>(numerator) / static_cast<long double>(denominator);
    // Example: 5000000000/3 has no common factor. Its ratio of 1666666666.67 gives denominator 2
    // and numerator 3333333333.
    if (ratio >= 1) {
      denominator = std::max<uint64_t>(uint64_t(UINT32_MAX / ratio), 1);
      numerator = std::min<uint64_t>(uint64_t(ratio * denominator + 0.5L), UINT32_MAX);
    } else {
      numerator = std::max<uint64_t>(uint64_t(UINT32_MAX * ratio), 1);
      denominator = std::min<uint64_t>(uint64_t(numerator / ratio + 0.5L), UINT32_MAX);
    }
  }
  timing->rate_numerator = uint32_t(numerator);
  timing->rate_denominator = uint32_t(denominator);
}

// duration (in time-scale units) x rate, in whole frames; every factor fits 31 bits.
int64_t frames_at_rate(int32_t duration, int32_t time_scale, int32_t numerator, int32_t denominator) {
  if (duration <= 0 || time_scale <= 0) return 1;
  // The result is truncated to whole frames. Example: 6000 units at scale 600 and rate 15/1 give
  // 6000 × 15 / 600 = 150.
  return int64_t(duration) * numerator / (int64_t(time_scale) * denominator);
}

}  // namespace

FrameTiming movie_frame_timing(int32_t sample_count, int32_t next_time_after_zero, int32_t duration,
                               int32_t time_scale, int32_t input_rate_numerator, int32_t input_rate_denominator) {
  FrameTiming timing;
  int64_t count = sample_count;
  // With kNoNextTime the count comes from the input rate, or from 15/1 when that rate is not
  // positive.
  if (next_time_after_zero == kNoNextTime) {
    int32_t numerator = input_rate_numerator, denominator = input_rate_denominator;
    if (numerator <= 0 || denominator <= 0) {
      numerator = 15;
      denominator = 1;
    }
    count = frames_at_rate(duration, time_scale, numerator, denominator);
  } else if (next_time_after_zero == 1) {
    // A next time of 1 counts frames at 30000/1001 instead of using sample_count.
    count = frames_at_rate(duration, time_scale, 30000, 1001);
  }
  timing.frame_count = clamp_count(count);
  if (duration > 0 && time_scale > 0)
    reduced_rate(uint64_t(timing.frame_count) * uint64_t(time_scale), uint64_t(duration), &timing);
  return timing;
}

int64_t frame_target_time(uint32_t frame, int32_t duration, uint32_t frame_count) {
  if (frame_count == 0 || duration <= 0) return 0;
  // The time is in time-scale units, truncated: frame 3 of 150 over 6000 units gives 120.
  return int64_t(frame) * duration / int64_t(frame_count);
}

uint32_t offscreen_row_bytes(uint32_t width) { return width * 4; }

uint32_t sound_length_bytes(int32_t sample_count, uint32_t channels, uint32_t bits) {
  const uint32_t frame_bytes = channels * bits / 8;
  if (sample_count <= 0 || frame_bytes == 0) return 0;
  // The length is capped at the most whole frames a 32-bit length holds. With 4-byte frames that
  // is 1073741823 frames, or 4294967292 bytes.
  const uint64_t whole_frames_max = UINT32_MAX / frame_bytes;
  return uint32_t(std::min<uint64_t>(uint64_t(sample_count), whole_frames_max) * frame_bytes);
}

int64_t milliseconds_to_media_time(uint32_t milliseconds, int32_t time_scale) {
  if (time_scale <= 0) return 0;
  // The result is truncated: 1500 ms at scale 600 gives 900.
  return int64_t(milliseconds) * time_scale / 1000;
}

uint32_t deliver_sound(PendingSound& pending, SoundChunks& chunks, uint8_t* destination, uint32_t capacity,
                       uint8_t silence) {
  // A converter may take a chunk without giving bytes yet; a run of empty chunks this long
  // means nothing more comes.
  constexpr int kEmptyChunkLimit = 64;
  uint32_t written = 0;
  int empty_chunks = 0;
  while (written < capacity) {
    // Bytes left over from the previous call are used up before a new chunk is read.
    if (pending.position >= pending.bytes.size()) {
      pending.clear();
      if (empty_chunks == kEmptyChunkLimit || !chunks.next_chunk(pending.bytes)) {
        pending.clear();
        break;
      }
      if (pending.bytes.empty()) ++empty_chunks;
      continue;
    }
    // Copying resets the run, so only consecutive empty chunks reach the limit.
    empty_chunks = 0;
    const size_t take = std::min<size_t>(pending.bytes.size() - pending.position, capacity - written);
    std::memcpy(destination + written, pending.bytes.data() + pending.position, take);
    pending.position += take;
    written += uint32_t(take);
  }
  // When nothing came at all, a non-zero capacity is filled with the silence byte and reported as
  // full, so the caller never gets 0 for it.
  if (written == 0 && capacity > 0) {
    std::memset(destination, silence, capacity);
    return capacity;
  }
  return written;
}

}  // namespace vidkit::quicktime
