// Sound coded into a track's packets by the encoder and decoded back: length, and quality per
// quality step, for every signal, rate, channel count and transform.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/audio/audio_decoder.h"
#include "tests/audio/test_signals.h"
#include "tools/zrvenc/audio_track.h"

namespace zerva {
namespace {

using test::Signal;

std::vector<int16_t> decode_track(const zrvenc::AudioTrack& track, uint32_t rate, uint32_t channels, bool alternative) {
  AudioDecoder* decoder = audio_decoder_create(rate, channels, alternative);
  std::vector<uint8_t> bytes;
  for (const auto& packet : track.packets) {
    if (packet.empty) continue;
    audio_decode_blocks(
        decoder, packet.data.data(), packet.data.size(), packet.decoded_bytes,
        [](void* context, const uint8_t* piece, uint32_t count) {
          auto* out = static_cast<std::vector<uint8_t>*>(context);
          out->insert(out->end(), piece, piece + count);
        },
        &bytes);
  }
  audio_decoder_destroy(decoder);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

struct Case {
  Signal signal;
  uint32_t rate;
  uint32_t channels;
  bool alternative;
};

class RoundTripTest : public ::testing::TestWithParam<Case> {};

// The least signal-to-noise ratio each quality step must reach. The model keeps noise about
// 30 dB below a band's energy at step 0 and lets more through as the step grows; at step 99
// most bands quantise to nothing. At 44100 Hz sound is held to less: the threshold of hearing
// removes whatever lies above about 16 kHz (noise and the top of the chirp).
double least_snr(const Case& c, size_t step) {
  static const double kTonal[] = {18, 9.5, 7.5, 5, -1};
  static const double kNoise[] = {20, 12, 9.5, 3, -1};
  static const double kAboveHearing[] = {4, 3, 2.5, 1, -1};
  if (c.rate == 44100 && (c.signal == Signal::kNoise || c.signal == Signal::kChirp)) return kAboveHearing[step];
  if (c.signal == Signal::kNoise) return kNoise[step];
  return kTonal[step];
}

TEST_P(RoundTripTest, KeepsTheLengthAndTheQualityOfEachStep) {
  const Case c = GetParam();
  std::vector<int16_t> sound = test::make_signal(c.signal, c.rate, c.channels, 1.3);
  const int kSteps[] = {0, 10, 30, 60, 99};
  size_t previous_bytes = SIZE_MAX;
  for (size_t s = 0; s < std::size(kSteps); ++s) {
    zrvenc::AudioTrackOptions options;
    options.rate = c.rate;
    options.channels = c.channels;
    options.alternative = c.alternative;
    options.quality_step = kSteps[s];
    zrvenc::AudioTrack track;
    ASSERT_EQ(zrvenc::encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track), "");
    std::vector<int16_t> decoded = decode_track(track, c.rate, c.channels, c.alternative);
    ASSERT_EQ(decoded.size(), sound.size()) << "quality step " << kSteps[s];
    double snr = test::snr_db(sound, decoded);
    if (c.signal == Signal::kSilence) EXPECT_EQ(snr, 200) << "silence decodes to silence, step " << kSteps[s];
    else EXPECT_GE(snr, least_snr(c, s)) << "quality step " << kSteps[s];
    size_t bytes = 0;
    for (const auto& packet : track.packets) bytes += packet.data.size();
    EXPECT_LE(bytes, previous_bytes) << "a coarser step never costs more, step " << kSteps[s];
    previous_bytes = bytes;
  }
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (Signal s : {Signal::kSine, Signal::kNoise, Signal::kSilence, Signal::kChirp, Signal::kSpeech})
    for (uint32_t rate : {22050u, 44100u})
      for (uint32_t channels : {1u, 2u})
        for (bool alternative : {false, true}) cases.push_back({s, rate, channels, alternative});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, RoundTripTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return std::string(test::signal_name(c.signal)) + "_" + std::to_string(c.rate) + "_" +
                                  (c.channels == 2 ? "stereo" : "mono") + (c.alternative ? "_alternative" : "_standard");
                         });

}  // namespace
}  // namespace zerva
