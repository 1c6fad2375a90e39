// Mono tracks and tracks with the alternative transform come out of the encoder exactly as they
// always have: the hashes below were taken from the encoder before the stereo model of the
// standard transform changed, with the plain transform kernels (the vector ones round a little
// differently).
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "tests/audio/test_signals.h"
#include "tools/zrvenc/audio_track.h"

namespace zerva {
namespace {

using test::Signal;

struct OutputCase {
  Signal signal;
  uint32_t rate;
  uint32_t channels;
  bool alternative;
  // A single hash runs through all four steps in order, so packets are hashed one step after
  // another.
  uint64_t hash;  // of every packet at quality steps 0, 20, 60 and 99
};

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t count) {
  // One FNV-1a step per byte, using the standard 64-bit prime.
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

uint64_t hash_of_tracks(const OutputCase& c) {
  std::vector<int16_t> sound = test::make_signal(c.signal, c.rate, c.channels, 0.6);
  // The standard 64-bit FNV-1a starting value.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int step : {0, 20, 60, 99}) {
    zrvenc::AudioTrackOptions options;
    options.rate = c.rate;
    options.channels = c.channels;
    options.alternative = c.alternative;
    options.quality_step = step;
    zrvenc::AudioTrack track;
    // Returning 0 on an encoder error gives a mismatch, since no listed hash is 0.
    if (!zrvenc::encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track).empty()) return 0;
    for (const auto& packet : track.packets) {
      hash = fnv1a(hash, packet.data.data(), packet.data.size());
      // decoded_bytes is hashed as 4 little-endian bytes, so the hash does not depend on the
      // host's byte order.
      uint8_t count[4] = {static_cast<uint8_t>(packet.decoded_bytes), static_cast<uint8_t>(packet.decoded_bytes >> 8),
                          static_cast<uint8_t>(packet.decoded_bytes >> 16),
                          static_cast<uint8_t>(packet.decoded_bytes >> 24)};
      hash = fnv1a(hash, count, 4);
    }
  }
  return hash;
}

TEST(EncoderOutputTest, MonoAndAlternativeTransformTracksAreUnchanged) {
  const OutputCase cases[] = {
      {Signal::kSpeech, 22050, 1, false, 0xbeb1beeadf4c76bull},
      {Signal::kChirp, 22050, 1, true, 0xe832cf7d848c2a38ull},
      {Signal::kSpeech, 22050, 2, true, 0x1c34a7bee31caa95ull},
      {Signal::kChirp, 32000, 1, false, 0x87de8f0b9b617c62ull},
      {Signal::kSpeech, 32000, 1, true, 0x77cdc46d8560cd4dull},
      {Signal::kChirp, 32000, 2, true, 0x9f40b3bd428fa949ull},
      {Signal::kSpeech, 44100, 1, false, 0x10c2939c5eba5172ull},
      {Signal::kChirp, 44100, 1, false, 0x7cc815d49ba3281dull},
      {Signal::kSpeech, 44100, 1, true, 0x8884bbd2fc07fb5full},
      {Signal::kChirp, 44100, 2, true, 0x613019e89443954eull},
      {Signal::kNoise, 44100, 2, true, 0x3867c197a295a2e6ull},
      {Signal::kSpeech, 48000, 1, false, 0x444b86b68d20834aull},
      {Signal::kChirp, 48000, 1, true, 0x7057bc14ec90a98eull},
      {Signal::kSpeech, 48000, 2, true, 0x56dafe71e9a186dcull},
  };
  // Every feature bit except kCpuDetected.
  const uint32_t all_features = ~kCpuDetected;
  const uint32_t enabled = enabled_cpu_features() & all_features;
  // Turns off all features so the plain kernels produce the output, as the expected hashes
  // require.
  control_cpu_features(0, all_features);
  for (const OutputCase& c : cases) {
    uint64_t hash = hash_of_tracks(c);
    // On a mismatch this prints the new hash as a ready-to-paste literal.
    EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash << "ull from " << std::dec << test::signal_name(c.signal)
                            << " at " << c.rate << " Hz, " << (c.channels == 2 ? "stereo" : "mono") << ", "
                            << (c.alternative ? "alternative" : "standard") << " transform";
  }
  // EXPECT rather than ASSERT keeps the loop running, so this restore of the earlier feature set
  // is always reached.
  control_cpu_features(enabled, 0);
}

}  // namespace
}  // namespace zerva
