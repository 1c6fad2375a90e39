// What the QuickTime readers compute themselves from what QuickTime reports: frame counts and
// rates, the movie time of a frame, sizes, and the delivery of converted sound. Portable, so
// that the rules are tested without QuickTime. QuickTime's times, scales and counts are 32-bit;
// every product of two of them is taken in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidkit::quicktime {

// QuickTime's answer when no sample follows a time.
inline constexpr int32_t kNoNextTime = -1;

struct FrameTiming {
  uint32_t frame_count = 1;  // at least 1
  uint32_t rate_numerator = 15;
  uint32_t rate_denominator = 1;
};

// The frame count is the visual media's sample count, except for movies whose samples carry no
// times: when nothing follows time 0 it is the duration at the input rate (15/1 when either
// part is not positive), and when the next sample time after 0 is 1 it is the duration at
// 30000/1001. The rate is then count x time scale / duration, reduced.
FrameTiming movie_frame_timing(int32_t sample_count, int32_t next_time_after_zero, int32_t duration,
                               int32_t time_scale, int32_t input_rate_numerator, int32_t input_rate_denominator);

// Movie time at which frame `frame` (from 0) is shown: frame x duration / frame count.
int64_t frame_target_time(uint32_t frame, int32_t duration, uint32_t frame_count);

// Bytes per row of the 32-bit off-screen picture (a multiple of 4).
uint32_t offscreen_row_bytes(uint32_t width);

// Sound length in bytes: sample count x channels x bits / 8, whole sample frames, at most what
// 32 bits hold.
uint32_t sound_length_bytes(int32_t sample_count, uint32_t channels, uint32_t bits);

// Media time of a position in milliseconds.
int64_t milliseconds_to_media_time(uint32_t milliseconds, int32_t time_scale);

// Converted sound waiting to be handed out, and where new chunks come from.
class SoundChunks {
 public:
  virtual ~SoundChunks() = default;
  // Replaces `chunk` with the next converted bytes; false when nothing more comes.
  virtual bool next_chunk(std::vector<uint8_t>& chunk) = 0;
};

struct PendingSound {
  std::vector<uint8_t> bytes;
  size_t position = 0;  // next byte of `bytes` to hand out
  void clear() {
    bytes.clear();
    position = 0;
  }
};

// Fills up to `capacity` bytes: buffered bytes first, then new chunks. When nothing more comes
// and nothing was delivered, the whole request is silence (`silence` in every byte). Returns the
// bytes written.
uint32_t deliver_sound(PendingSound& pending, SoundChunks& chunks, uint8_t* destination, uint32_t capacity,
                       uint8_t silence);

}  // namespace vidkit::quicktime
