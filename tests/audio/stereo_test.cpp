// Stereo tracks whose channels differ keep both channels with either transform: each channel
// comes back about as well as when it is coded alone as a mono track at the same quality step,
// on its own side, with little of the other channel in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/audio/stereo_measure.h"
#include "tests/audio/test_signals.h"

namespace zerva {
namespace {

using test::StereoSignal;

struct StereoCase {
  StereoSignal signal;
  uint32_t rate;
  bool alternative;
};

// How far a channel of a stereo track may fall below the same channel coded alone as a mono
// track with the same transform and quality step. The mono coding is itself uneven (tones and
// noise come back between 0 and 35 dB), and judging the interleaved spectrum's wide upper bands
// as one step each costs the stereo coding up to about 5 dB at step 0.
constexpr double kSnrBelowMonoDb = 6;
// The part of a channel's coding error that follows the other channel (what the other has and
// this one lacks) stays this far below the channel's own energy (below the other's for a silent
// channel), or within 3 dB of what the same measure finds when each channel is coded alone,
// where nothing can leak and it reads only how the signals' own errors resemble each other.
// A silent channel beside a tone stays as quiet, or carries no more than 3 dB above the tone
// channel's own coding error: the common and difference signals are coded with errors of their
// own, which do not cancel in either channel.
constexpr double kLeakDb = -18;
constexpr double kLeakOverMonoDb = 3;

double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

class StereoTest : public ::testing::TestWithParam<StereoCase> {};

TEST_P(StereoTest, EachChannelKeepsItsOwnContent) {
  const StereoCase c = GetParam();
  const std::vector<int16_t> sound = test::make_stereo_signal(c.signal, c.rate, 1.5);
  const std::vector<int16_t> original[2] = {test::channel_of(sound, 0), test::channel_of(sound, 1)};
  for (int step : {0, 25, 50, 75}) {
    SCOPED_TRACE(testing::Message() << "quality step " << step);
    test::CodedSound stereo = test::code_and_decode(sound, c.rate, 2, c.alternative, step);
    ASSERT_EQ(stereo.decoded.size(), sound.size());
    std::vector<int16_t> alone[2];
    for (uint32_t ch = 0; ch < 2; ++ch)
      alone[ch] = test::code_and_decode(original[ch], c.rate, 1, c.alternative, step).decoded;
    for (uint32_t ch = 0; ch < 2; ++ch) {
      const char* name = ch ? "right" : "left";
      const std::vector<int16_t> decoded = test::channel_of(stereo.decoded, ch);
      const std::vector<int16_t>& own = original[ch];
      const std::vector<int16_t>& other = original[1 - ch];
      double leak = test::leak_db(decoded, own, other);
      EXPECT_LE(leak, std::max(kLeakDb, test::leak_db(alone[ch], own, other) + kLeakOverMonoDb))
          << "the " << name << " channel takes in the other";
      if (c.signal == StereoSignal::kToneAndSilence && ch == 1) {
        const double tone_error_db = -test::snr_db(original[0], test::channel_of(stereo.decoded, 0));
        EXPECT_LE(test::relative_energy_db(decoded, original[0]), std::max(kLeakDb, tone_error_db + kLeakOverMonoDb))
            << "the silent channel stays quiet";
        continue;
      }
      EXPECT_GE(test::snr_db(own, decoded), test::snr_db(own, alone[ch]) - kSnrBelowMonoDb)
          << "the " << name << " channel against its mono coding";
      EXPECT_GT(correlation(decoded, own), correlation(decoded, other)) << "the " << name << " channel is swapped";
    }
  }
}

std::vector<StereoCase> stereo_cases() {
  std::vector<StereoCase> cases;
  for (StereoSignal s : {StereoSignal::kTwoTones, StereoSignal::kToneAndSilence, StereoSignal::kPannedBursts})
    for (uint32_t rate : {22050u, 32000u, 44100u, 48000u})
      for (bool alternative : {false, true}) cases.push_back({s, rate, alternative});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, StereoTest, ::testing::ValuesIn(stereo_cases()),
                         [](const ::testing::TestParamInfo<StereoCase>& info) {
                           const StereoCase& c = info.param;
                           return std::string(test::stereo_signal_name(c.signal)) + "_" + std::to_string(c.rate) +
                                  (c.alternative ? "_alternative" : "_standard");
                         });

}  // namespace
}  // namespace zerva
