// The rules the QuickTime readers compute themselves: frame counts and rates from what
// QuickTime reports, frame times, sound lengths, and the hand-out of converted sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "vidkit/input/platform/quicktime/quicktime_rules.h"

namespace {

using namespace vidkit::quicktime;

struct TimingCase {
  const char* what;
  int32_t samples, next_after_zero, duration, time_scale;
  int32_t input_numerator, input_denominator;
  uint32_t count, rate_numerator, rate_denominator;
};

TEST(QuickTimeRules, FrameCountAndRate) {
  const TimingCase cases[] = {
      {"timed samples: the sample count", 12, 50, 600, 600, 0, 0, 12, 12, 1},
      {"29.97: count x scale / duration, reduced", 300, 1001, 300300, 30000, 0, 0, 300, 30000, 1001},
      {"no next sample: duration at 15/1 without an input rate", 1, kNoNextTime, 1200, 600, 0, 0, 30, 15, 1},
      {"no next sample: duration at the input rate", 1, kNoNextTime, 1200, 600, 25, 1, 50, 25, 1},
      {"no next sample, half an input rate", 1, kNoNextTime, 600, 600, 0, 5, 15, 15, 1},
      {"next sample at 1: duration at 30000/1001", 7, 1, 6000, 600, 25, 1, 299, 299 * 600, 6000},
      {"no samples: at least one frame", 0, 50, 600, 600, 0, 0, 1, 1, 1},
      {"no next sample and no duration: one frame", 0, kNoNextTime, 0, 600, 0, 0, 1, 15, 1},
      // 64-bit products: 2^31 - 1 units at a time scale of 2^31 - 1 at 30000/1001.
      {"long movie", 1, 1, INT32_MAX, INT32_MAX, 0, 0, 29, 29, 1},
  };
  for (const TimingCase& c : cases) {
    const FrameTiming t =
        movie_frame_timing(c.samples, c.next_after_zero, c.duration, c.time_scale, c.input_numerator, c.input_denominator);
    // Rates are compared as fractions: the reduced form may differ in scale.
    EXPECT_EQ(t.frame_count, c.count) << c.what;
    EXPECT_EQ(uint64_t(t.rate_numerator) * c.rate_denominator, uint64_t(c.rate_numerator) * t.rate_denominator)
        << c.what << ": " << t.rate_numerator << "/" << t.rate_denominator;
  }
}

TEST(QuickTimeRules, RateFitsThirtyTwoBitsAndCountIsAtLeastOne) {
  // (2^31 - 1) x (2^31 - 1) / 3 frames per second saturates; a large fraction keeps its value.
  const FrameTiming huge = movie_frame_timing(INT32_MAX, 7, 3, INT32_MAX, 0, 0);
  EXPECT_EQ(huge.frame_count, uint32_t(INT32_MAX));
  EXPECT_EQ(huge.rate_numerator, UINT32_MAX);
  EXPECT_EQ(huge.rate_denominator, 1u);
  const FrameTiming slow = movie_frame_timing(1, 7, INT32_MAX, 1, 0, 0);
  EXPECT_EQ(slow.rate_numerator, 1u);
  EXPECT_EQ(slow.rate_denominator, uint32_t(INT32_MAX));
  // 1000003 frames over 999983 units at scale 2^31 - 1: both parts above 32 bits, halved.
  const FrameTiming odd = movie_frame_timing(1000003, 7, 999983, INT32_MAX, 0, 0);
  ASSERT_GT(odd.rate_denominator, 0u);
  const double rate = double(odd.rate_numerator) / odd.rate_denominator;
  EXPECT_NEAR(rate / (1000003.0 * INT32_MAX / 999983.0), 1.0, 1e-6);
  // Counts from the input rate never fall to 0.
  EXPECT_EQ(movie_frame_timing(1, kNoNextTime, 1, INT32_MAX, 1, INT32_MAX).frame_count, 1u);
}

TEST(QuickTimeRules, TargetTimeIsFrameTimesDurationOverCount) {
  EXPECT_EQ(frame_target_time(0, 600, 12), 0);
  EXPECT_EQ(frame_target_time(5, 600, 12), 250);
  EXPECT_EQ(frame_target_time(2, 1001, 3), 667);  // rounded down
  EXPECT_EQ(frame_target_time(UINT32_MAX, INT32_MAX, 1), int64_t(UINT32_MAX) * INT32_MAX);
  EXPECT_EQ(frame_target_time(3, 600, 0), 0);
}

TEST(QuickTimeRules, SoundLengthAndMediaTime) {
  EXPECT_EQ(sound_length_bytes(22050, 2, 16), 88200u);
  EXPECT_EQ(sound_length_bytes(11025, 1, 8), 11025u);
  EXPECT_EQ(sound_length_bytes(0, 2, 16), 0u);
  EXPECT_EQ(sound_length_bytes(-5, 2, 16), 0u);
  // Longer than 32 bits hold: whole sample frames below the limit.
  const uint32_t capped = sound_length_bytes(INT32_MAX, 2, 16);
  EXPECT_EQ(capped % 4, 0u);
  EXPECT_GT(capped, UINT32_MAX - 4);
  EXPECT_EQ(milliseconds_to_media_time(1500, 22050), 33075);
  EXPECT_EQ(milliseconds_to_media_time(UINT32_MAX, 96000), int64_t(UINT32_MAX) * 96);
  EXPECT_EQ(offscreen_row_bytes(37), 148u);
}

// Chunks handed out in order; an empty deque means nothing more comes.
class ScriptedChunks final : public SoundChunks {
 public:
  explicit ScriptedChunks(std::deque<std::vector<uint8_t>> chunks) : chunks_(std::move(chunks)) {}
  bool next_chunk(std::vector<uint8_t>& chunk) override {
    ++asked;
    if (chunks_.empty()) return false;
    chunk = chunks_.front();
    chunks_.pop_front();
    return true;
  }
  int asked = 0;

 private:
  std::deque<std::vector<uint8_t>> chunks_;
};

TEST(QuickTimeRules, SoundIsHandedOutAcrossChunksThenSilence) {
  ScriptedChunks chunks({{1, 2, 3}, {}, {4, 5, 6, 7, 8}});
  PendingSound pending;
  uint8_t out[4];
  ASSERT_EQ(deliver_sound(pending, chunks, out, 4, 0x80), 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  // What is left of a chunk comes first; the end cuts the request short without silence.
  uint8_t rest[8] = {};
  ASSERT_EQ(deliver_sound(pending, chunks, rest, 8, 0x80), 4u);
  EXPECT_EQ(std::vector<uint8_t>(rest, rest + 4), (std::vector<uint8_t>{5, 6, 7, 8}));
  // Nothing more and nothing delivered: the whole request is silence.
  uint8_t silence[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_EQ(deliver_sound(pending, chunks, silence, 6, 0x80), 6u);
  EXPECT_EQ(std::vector<uint8_t>(silence, silence + 6), std::vector<uint8_t>(6, 0x80));
}

TEST(QuickTimeRules, EndlessEmptyChunksEndTheSound) {
  class Empty final : public SoundChunks {
   public:
    bool next_chunk(std::vector<uint8_t>& chunk) override {
      chunk.clear();
      return ++asked < 1000000;
    }
    int asked = 0;
  } empty;
  PendingSound pending;
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(deliver_sound(pending, empty, out, 4, 0), 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
  EXPECT_LT(empty.asked, 1000);
}

}  // namespace
