// Both sound outputs under Wine, with the test runner's capturing sound device: what the feed
// hands them is what the device plays.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "decoder/core/sound_track.h"
#include "decoder/core/timer.h"
#include "decoder/sound_output/sound_outputs.h"
#include "decoder/zerva.h"
#include "sound_capture.h"

namespace {

using zerva::ZervaTrack;

// A chirp: its shape at any moment tells where in the sound the moment lies.
std::vector<int16_t> chirp(uint32_t rate, uint32_t channels, double seconds) {
  std::vector<int16_t> samples;
  uint32_t frames = static_cast<uint32_t>(rate * seconds);
  for (uint32_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    double phase = 2 * 3.14159265358979 * (300 * t + 1500 * t * t);
    for (uint32_t c = 0; c < channels; ++c)
      samples.push_back(static_cast<int16_t>(std::lround(10000 * std::sin(phase + c))));
  }
  return samples;
}

// Position in the capture where the reference's first n samples match best, and how well.
std::pair<size_t, double> locate(const std::vector<int16_t>& capture, const std::vector<int16_t>& reference,
                               size_t n, uint32_t channels) {
  double ref_energy = 0;
  for (size_t i = 0; i < n; ++i) ref_energy += double(reference[i]) * reference[i];
  std::pair<size_t, double> best{0, 0};
  for (size_t shift = 0; shift + n <= capture.size(); shift += channels) {
    double dot = 0, energy = 0;
    for (size_t i = 0; i < n; i += 3) {
      dot += double(capture[shift + i]) * reference[i];
      energy += double(capture[shift + i]) * capture[shift + i];
    }
    double score = energy > 0 ? dot / std::sqrt(energy * ref_energy / 3) : 0;
    if (score > best.second) best = {shift, score};
  }
  return best;
}

struct Ring {
  std::vector<uint8_t> memory;
  void attach(ZervaTrack* track, const std::vector<int16_t>& sound) {
    memory.assign(sound.size() * 2 + 4096, 0);
    std::memcpy(memory.data(), sound.data(), sound.size() * 2);
    track->ring_size = static_cast<uint32_t>(memory.size());
    track->ring_start = track->read_pointer = memory.data();
    track->ring_end = memory.data() + memory.size();
    track->write_pointer = memory.data() + sound.size() * 2;
    track->buffered = static_cast<int32_t>(sound.size() * 2);
    track->end_guard = 0;  // the whole sound is the movie's end: partial buffers go out
  }
};


void play_through(zerva::ZervaTrackOpen open, uint32_t rate, uint32_t channels, uint32_t bits) {
  ASSERT_NE(open, nullptr);
  std::vector<int16_t> sound = chirp(rate, channels, 1.5);
  ZervaMovie movie{};
  movie.frame_count = 45;
  movie.rate_numerator = 30;
  movie.rate_denominator = 1;
  ZervaTrack track{};
  ASSERT_TRUE(open(&track, rate, bits, channels, 0, &movie));
  Ring ring;
  ring.attach(&track, sound);
  track.eight_bit = bits == 8;
  uint32_t start = QELTimerRead();
  while (track.buffered.load() > 0 && QELTimerRead() - start < 10000) {
    zerva::feed_tracks(&track, 1, 2);
    Sleep(20);
  }
  EXPECT_EQ(track.buffered.load(), 0) << "the feed handed everything over";
  Sleep(1200);  // what is queued plays out
  track.ops.close(&track);

  sound_capture::Capture capture = sound_capture::read_capture();
  ASSERT_GT(capture.rate, 0u) << "no capture";
  ASSERT_EQ(capture.channels, channels);
  // 8-bit output carries the high byte of each sample.
  std::vector<int16_t> played = sound;
  if (bits == 8)
    for (int16_t& v : played) v = static_cast<int16_t>((v >> 8) * 256);
  std::vector<int16_t> expected = sound_capture::resample(played, channels, rate, capture.rate);
  ASSERT_GE(capture.samples.size(), expected.size()) << "captured " << capture.samples.size() << " samples";
  // The start and a moment half a second in are both there, half a second apart: no gaps, no
  // repeats. (After the sound ends a looping buffer may repeat its last 0.6 s: probes stay
  // clear of that.)
  size_t probe = capture.rate / 5 * channels;
  size_t half = size_t{capture.rate} / 2 * channels;
  auto [at_start, score_start] = locate(capture.samples, expected, probe, channels);
  std::vector<int16_t> later(expected.begin() + half, expected.end());
  auto [at_later, score_later] = locate(capture.samples, later, probe, channels);
  EXPECT_GT(score_start, 0.95);
  EXPECT_GT(score_later, 0.95);
  EXPECT_NEAR(double(at_later) - double(at_start), double(half), 2.0 * channels);
}

TEST(SoundOutputTest, WaveOutPlaysWhatTheFeedGives) {
  play_through(zerva::waveout_output_open(nullptr), 22050, 2, 16);
}

TEST(SoundOutputTest, WaveOutEightBitTrack) {
  play_through(zerva::waveout_output_open(nullptr), 22050, 1, 8);
}

TEST(SoundOutputTest, DirectSoundPlaysWhatTheFeedGives) {
  zerva::ZervaTrackOpen open = zerva::directsound_output_open(nullptr);
  ASSERT_NE(open, nullptr) << "Wine provides DirectSound";
  play_through(open, 22050, 2, 16);
}

TEST(SoundOutputTest, AStalledFeedRaisesTheUnderrunFlag) {
  for (auto output : {zerva::waveout_output_open, zerva::directsound_output_open}) {
    zerva::ZervaTrackOpen open = output(nullptr);
    ASSERT_NE(open, nullptr);
    std::vector<int16_t> sound = chirp(22050, 1, 3.0);
    ZervaMovie movie{};
    movie.frame_count = 300;
    movie.rate_numerator = 30;
    movie.rate_denominator = 1;
    ZervaTrack track{};
    ASSERT_TRUE(open(&track, 22050, 16, 1, 0, &movie));
    Ring ring;
    ring.attach(&track, sound);
    track.buffered = 22050 * 2;  // one second handed over ...
    track.end_guard = 1000;
    for (int i = 0; i < 3; ++i) {
      zerva::feed_tracks(&track, 1, 2);
      Sleep(20);
    }
    Sleep(1800);  // ... then nothing for longer than what was queued
    for (int i = 0; i < 3; ++i) {
      track.ops.ready(&track);
      Sleep(20);
    }
    EXPECT_EQ(track.underrun.load(), 1u);
    track.ops.close(&track);
  }
}

}  // namespace
