#include <gtest/gtest.h>

#include "decoder/sound_output/sound_outputs.h"
#include "decoder/zerva.h"

namespace {

TEST(SoundSizesTest, WaveOutBuffersAndStartThreshold) {
  // 22050 Hz 16-bit stereo: 88200 bytes a second.
  zerva::WaveOutSizes sizes = zerva::waveout_sizes(88200, 10 * 88200);
  EXPECT_EQ(sizes.buffer, 5536u);
  EXPECT_EQ(sizes.start_threshold, 44128u);
  // A movie with less than half a second of sound starts once all of it is queued.
  EXPECT_EQ(zerva::waveout_sizes(88200, 30000).start_threshold, 30000u);
  EXPECT_EQ(zerva::waveout_sizes(11025, 1 << 20).buffer, 704u);  // 689.06 rounded up to 32
}

TEST(SoundSizesTest, DirectSoundBufferAndChunk) {
  zerva::DirectSoundSizes sizes = zerva::directsound_sizes(88200);
  EXPECT_EQ(sizes.buffer, 53248u);
  EXPECT_EQ(sizes.chunk, 4608u);
  EXPECT_EQ(sizes.almost_empty, 53248u * 90 / 100);
}

TEST(SoundSizesTest, MovieSoundAndAttenuation) {
  ZervaMovie movie{};
  movie.frame_count = 90;
  movie.rate_numerator = 30;
  movie.rate_denominator = 1;
  EXPECT_EQ(zerva::movie_sound_bytes(88200, &movie), 3u * 88200);
  movie.rate_numerator = 0;
  EXPECT_EQ(zerva::movie_sound_bytes(88200, &movie), 88200u) << "no rate: one second's worth";
  EXPECT_EQ(zerva::directsound_attenuation(32767), 0);
  EXPECT_EQ(zerva::directsound_attenuation(0), -10000);
  EXPECT_EQ(zerva::directsound_attenuation(16384), -1003);  // half the level: about -10 dB
  EXPECT_EQ(zerva::directsound_attenuation(1), -10000);
}

}  // namespace
