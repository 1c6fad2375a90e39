// Movies played through the decoder's clock as the player plays them, with each sound output,
// on the test runner's paced sound device (ZERVA_SOUND_DEVICE=paced): its capture runs in real
// time without gaps, so a position in it is a moment, and the moments the sound was heard can
// be set against the moments the frames were shown. Every test runs on a busy machine: busy
// threads at normal priority take every core for the test's duration.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "competing_load.h"

#include "decoder/core/movie_format.h"
#include "decoder/core/timer.h"
#include "decoder/sound_output/sound_outputs.h"
#include "decoder/zerva.h"
#include "sound_capture.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFramesPerSecond = 30;
constexpr double kFrameMs = 1000.0 / kFramesPerSecond;
constexpr uint32_t kSide = 32;
constexpr double kSoundThreadPeriodMs = 76;

// The sound: a tone gliding from 300 Hz up by 200 Hz a second (so a tenth of a second of it
// says where in the movie it lies, to well within a frame) at a low level, and at each whole second a loud 40 ms burst that marks the second.
constexpr double kBaseLevel = 3000;
constexpr double kBurstLevel = 16000;
constexpr double kBurstSeconds = 0.04;

std::vector<int16_t> marked_sound(uint32_t seconds, uint32_t channels) {
  std::vector<int16_t> sound;
  sound.reserve(size_t{kRate} * seconds * channels);
  for (uint32_t i = 0; i < kRate * seconds; ++i) {
    double t = double(i) / kRate;
    double into_second = t - std::floor(t);
    double level = kBaseLevel;
    if (into_second < kBurstSeconds) {
      // 5 ms ramps keep the edges clean through the transform coding.
      double edge = std::min({1.0, into_second / 0.005, (kBurstSeconds - into_second) / 0.005});
      level += (kBurstLevel - kBaseLevel) * edge;
    }
    double phase = 2 * 3.14159265358979 * (300 * t + 100 * t * t);
    for (uint32_t c = 0; c < channels; ++c)
      sound.push_back(static_cast<int16_t>(std::lround(level * std::sin(phase + c))));
  }
  return sound;
}

struct MarkedMovie {
  std::string path;
  uint32_t seconds = 0;
  uint32_t channels = 0;
  std::vector<int16_t> sound;
  std::vector<uint64_t> packet_start;  // per frame (from 1): where its sound starts in the track, in sample frames
};

// A movie of flat 32 x 32 frames with the marked sound, written to a temporary file.
MarkedMovie write_marked_movie(uint32_t seconds, uint32_t channels, bool eight_bit, uint32_t track_format_mask = ~0u) {
  MarkedMovie movie;
  movie.seconds = seconds;
  movie.channels = channels;
  movie.sound = marked_sound(seconds, channels);
  zrvenc::MovieSpec recipe;
  recipe.width = kSide;
  recipe.height = kSide;
  recipe.rate_numerator = kFramesPerSecond;
  for (uint32_t n = 1; n <= seconds * kFramesPerSecond; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = kSide;
    video.height = kSide;
    video.luma.blocks.assign((kSide / 8) * (kSide / 8), zrvenc::blocks::fill(static_cast<uint8_t>(n)));
    video.colour1.blocks.assign((kSide / 16) * (kSide / 16), zrvenc::blocks::fill(128));
    video.colour2.blocks.assign((kSide / 16) * (kSide / 16), zrvenc::blocks::fill(128));
    zrvenc::FrameSpec frame;
    zrvenc::write_video_packet(video, &frame.video);
    recipe.frames.push_back(frame);
  }
  zrvenc::AudioTrackOptions options;
  options.rate = kRate;
  options.channels = channels;
  options.eight_bit = eight_bit;
  zrvenc::AudioTrack track;
  EXPECT_EQ(zrvenc::encode_audio_track(movie.sound.data(), movie.sound.size(), options, kFramesPerSecond, 1, &track), "");
  track.track.format &= track_format_mask;
  movie.packet_start.assign(2, 0);
  for (const zrvenc::FrameSpec::Audio& packet : track.packets)
    movie.packet_start.push_back(movie.packet_start.back() + packet.decoded_bytes / (2 * channels));
  zrvenc::attach_audio_track(track, 0, &recipe);

  char folder[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, "zrv", 0, name);
  movie.path = name;
  EXPECT_TRUE(zrvenc::write_file(movie.path, zrvenc::write_movie(recipe)));
  return movie;
}

struct Playback {
  std::vector<uint32_t> shown;  // per frame (from 1): when the copy was made
  ZervaSummary summary{};
  bool opened = false;
};

// The player's loop: ask whether to wait (sleeping 1 ms at a time), decode, copy, move on. With
// stall_after, the loop does nothing at all for stall_ms after showing that frame.
Playback play(const MarkedMovie& movie, uint32_t stall_after = 0, uint32_t stall_ms = 0) {
  Playback playback;
  ZervaMovie* open = ZervaOpen(movie.path.c_str(), 0);
  if (!open) return playback;
  playback.opened = true;
  playback.shown.assign(open->frame_count + 1, 0);
  std::vector<uint8_t> pixels(kSide * kSide * 4);
  for (;;) {
    while (ZervaShouldWait(open)) Sleep(1);
    ZervaDecodeFrame(open);
    ZervaCopyFrame(open, pixels.data(), kSide * 4, kSide, 0, 0, 0, 0, kSide, kSide, 3);
    playback.shown[open->current_frame] = QELTimerRead();
    if (open->current_frame == open->frame_count) break;
    if (open->current_frame == stall_after) Sleep(stall_ms);
    ZervaNextFrame(open);
  }
  Sleep(1500);  // what is queued plays out
  ZervaGetSummary(&playback.summary, open);
  ZervaClose(open);
  return playback;
}

// The capture from a given sample frame on, as one channel (the first).
struct Heard {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
  double ms(double position) const { return position * 1000 / rate; }
};

size_t captured_frames() {
  sound_capture::Capture capture = sound_capture::read_capture();
  return capture.channels ? capture.samples.size() / capture.channels : 0;
}

Heard heard_since(size_t start) {
  sound_capture::Capture capture = sound_capture::read_capture();
  Heard heard;
  heard.rate = capture.rate;
  for (size_t i = start * capture.channels; i + capture.channels <= capture.samples.size(); i += capture.channels)
    heard.samples.push_back(capture.samples[i]);
  return heard;
}

// The bursts in the capture, in order: for each run of 1 ms windows louder than halfway between
// the base level and the burst level, its energy-weighted middle, in sample frames. The middle
// rather than the onset, so that the transform coding's smearing of the edges does not move it.
std::vector<double> burst_positions(const Heard& heard) {
  const size_t window = heard.rate / 1000;
  const double loud = (kBaseLevel + kBurstLevel) / 2 * 0.7071;  // as an RMS level
  std::vector<double> bursts;
  double weight = 0, moment = 0;
  size_t quiet_windows = 0;
  for (size_t at = 0; at + window <= heard.samples.size(); at += window) {
    double energy = 0;
    for (size_t i = at; i < at + window; ++i) energy += double(heard.samples[i]) * heard.samples[i];
    if (std::sqrt(energy / window) > loud) {
      weight += energy;
      moment += energy * (at + window / 2.0);
      quiet_windows = 0;
    } else if (weight > 0 && ++quiet_windows > 10) {
      bursts.push_back(moment / weight);
      weight = moment = 0;
    }
  }
  return bursts;
}

// Picture and sound stay in time. Method: burst k marks second k of the sound, which belongs to
// frame k x 30 + 1. Its offset is the moment the burst was heard (its position in the capture)
// less the moment that frame was shown (timer). The capture and the timer count from different
// origins, and the device adds a constant latency, so only changes of the offset tell: each
// burst's offset less the first burst's must stay within one frame time.
std::vector<double> offset_drift(const Heard& heard, const std::vector<double>& bursts, const Playback& playback,
                                 uint32_t first_second, uint32_t last_second, uint32_t first_burst) {
  std::vector<double> drift;
  double first_offset = 0;
  for (uint32_t second = first_second; second <= last_second; ++second) {
    size_t burst = first_burst + (second - first_second);
    if (burst >= bursts.size()) break;
    double offset = heard.ms(bursts[burst]) - playback.shown[second * kFramesPerSecond + 1];
    if (second == first_second) first_offset = offset;
    drift.push_back(offset - first_offset);
  }
  return drift;
}

// Where between first and last the capture holds the reference (one channel, at the capture's
// rate) best: the start of the best match and its normalised correlation.
std::pair<size_t, double> locate(const Heard& heard, const std::vector<int16_t>& reference, size_t first, size_t last) {
  double reference_energy = 0;
  for (int16_t r : reference) reference_energy += double(r) * r;
  std::pair<size_t, double> best{0, 0};
  for (size_t at = first; at <= last && at + reference.size() <= heard.samples.size(); ++at) {
    double dot = 0, energy = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
      double v = heard.samples[at + i];
      dot += v * reference[i];
      energy += v * v;
    }
    double score = energy > 0 ? dot / std::sqrt(energy * reference_energy) : 0;
    if (score > best.second) best = {at, score};
  }
  return best;
}

// The longest run of silence in the capture before a position (what 16-bit zeros become through
// the device's mixing): where it ends and how long it is, in sample frames.
std::pair<size_t, size_t> longest_silence(const Heard& heard, size_t before) {
  std::pair<size_t, size_t> longest{0, 0};
  size_t run = 0;
  for (size_t i = 0; i < std::min(before, heard.samples.size()); ++i) {
    run = std::abs(int{heard.samples[i]}) <= 16 ? run + 1 : 0;
    if (run > longest.second) longest = {i + 1, run};
  }
  return longest;
}

// The movie's sound from a sample frame on, one channel, as the capture would hold it.
std::vector<int16_t> reference_at(const MarkedMovie& movie, uint64_t first, double seconds, uint32_t capture_rate) {
  std::vector<int16_t> mono;
  for (uint64_t i = first; i < first + uint64_t(seconds * kRate) && i * movie.channels < movie.sound.size(); ++i)
    mono.push_back(movie.sound[i * movie.channels]);
  return sound_capture::resample(mono, 1, kRate, capture_rate);
}

using OutputOpen = zerva::ZervaTrackOpen (*)(void*);

class SoundTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sound_capture::capture_path().empty()) << "run under cmake/wine-run.sh";
    ASSERT_STREQ(std::getenv("ZERVA_SOUND_DEVICE"), "paced") << "these tests need the paced sound device";
    load = std::make_unique<competing_load::CompetingLoad>();
    std::printf("competing load: %zu busy threads\n", load->threads());
  }
  void TearDown() override {
    load.reset();
    for (const std::string& path : files) DeleteFileA(path.c_str());
  }
  MarkedMovie movie(uint32_t seconds, uint32_t channels, bool eight_bit, uint32_t track_format_mask = ~0u) {
    MarkedMovie made = write_marked_movie(seconds, channels, eight_bit, track_format_mask);
    files.push_back(made.path);
    return made;
  }
  std::vector<std::string> files;
  std::unique_ptr<competing_load::CompetingLoad> load;
};

// Plays a movie with the marked sound through the output and checks that picture and sound stay
// in time over all of it.
void expect_in_time(OutputOpen output, const MarkedMovie& movie) {
  ASSERT_TRUE(ZervaInstallSoundOutput(output, nullptr));
  size_t start = captured_frames();
  Playback playback = play(movie);
  ASSERT_TRUE(playback.opened);
  EXPECT_EQ(playback.summary.sound_restarts, 0u) << "the sound never ran dry";

  Heard heard = heard_since(start);
  std::vector<double> bursts = burst_positions(heard);
  std::vector<double> burst_ms;
  for (double b : bursts) burst_ms.push_back(heard.ms(b));
  ASSERT_GE(bursts.size(), movie.seconds) << "one burst a second; heard at (ms) " << ::testing::PrintToString(burst_ms);
  // Only the markers count: anything loud heard after the last one lies past the sound's end.
  std::vector<double> drift = offset_drift(heard, bursts, playback, 0, movie.seconds - 1, 0);
  double worst = 0;
  for (double d : drift) worst = std::max(worst, std::fabs(d));
  EXPECT_LE(worst, kFrameMs) << "offsets of the bursts against their frames, less the first's (ms): "
                             << ::testing::PrintToString(drift);
  std::printf("%s, %s: worst offset of sound against picture over %u s: %.1f ms\n",
              output == zerva::waveout_output_open ? "waveOut" : "DirectSound",
              competing_load::wanted() ? "under load" : "without load", movie.seconds, worst);
}

TEST_F(SoundTimingTest, WaveOutKeepsPictureAndSoundInTime) {
  expect_in_time(zerva::waveout_output_open, movie(20, 2, false));
}

TEST_F(SoundTimingTest, DirectSoundKeepsPictureAndSoundInTime) {
  expect_in_time(zerva::directsound_output_open, movie(20, 2, false));
}

// The device gets one unsigned byte a sample.
TEST_F(SoundTimingTest, EightBitTracksPlayInTime) {
  for (OutputOpen output : {zerva::waveout_output_open, zerva::directsound_output_open}) {
    SCOPED_TRACE(output == zerva::waveout_output_open ? "waveOut" : "DirectSound");
    expect_in_time(output, movie(6, 1, true));
  }
}

// A loop that stalls for 1.5 s (no decoding, so nothing reaches the output) lets the device run
// dry. The next frame advance restarts the sound: the ring's leftovers are dropped and three
// quarters of a second of silence go first, so the capture holds at least 750 ms of silence
// and then the sound of the frame after the stall, from its first sample; from there picture and
// sound keep in time again.
TEST_F(SoundTimingTest, AStalledFeedRestartsTheSoundAfterThreeQuartersOfASecondOfSilence) {
  constexpr uint32_t kStallAfter = 2 * kFramesPerSecond + 15;  // 2.5 s in
  for (OutputOpen output : {zerva::waveout_output_open, zerva::directsound_output_open}) {
    SCOPED_TRACE(output == zerva::waveout_output_open ? "waveOut" : "DirectSound");
    ASSERT_TRUE(ZervaInstallSoundOutput(output, nullptr));
    MarkedMovie made = movie(6, 2, false);
    size_t start = captured_frames();
    Playback playback = play(made, kStallAfter, 1500);
    ASSERT_TRUE(playback.opened);
    EXPECT_EQ(playback.summary.sound_restarts, 1u) << "the output raised its underrun flag once";

    Heard heard = heard_since(start);
    ASSERT_GT(heard.rate, 0u);
    const size_t ms = heard.rate / 1000;
    std::vector<double> bursts = burst_positions(heard);
    ASSERT_FALSE(bursts.empty());
    auto [resumed, silent] = longest_silence(heard, static_cast<size_t>(bursts.back()));
    EXPECT_GE(heard.ms(double(silent)), 750.0) << "silence before the resumed sound";
    // The sound that follows is the frame after the stall's, from its first sample (give or
    // take the mixer's resampling blur at the edge).
    std::vector<int16_t> probe = reference_at(made, made.packet_start[kStallAfter + 1], 0.1, heard.rate);
    auto [found, score] = locate(heard, probe, resumed - 5 * ms, resumed + 5 * ms);
    EXPECT_GT(score, 0.9) << "the sound of the frame after the stall follows the silence";
    EXPECT_NEAR(heard.ms(double(found)), heard.ms(double(resumed)), 1.0);

    // After the restart the bursts from the first whole second of the resumed sound on keep in
    // time with their frames, and come as early against them as before the stall, since the
    // silence and the sound's lead over the picture are both three quarters of a second. A first
    // start and a restart were seen to differ by up to 45 ms at the device, so the bound is the
    // sound thread's period; sound stored without its lead comes 150 ms or more late here.
    const uint32_t first_after = static_cast<uint32_t>((made.packet_start[kStallAfter + 1] + kRate - 1) / kRate);
    auto after = std::find_if(bursts.begin(), bursts.end(), [&](double b) { return b > resumed; });
    ASSERT_EQ(bursts.end() - after, made.seconds - first_after) << "bursts after the restart";
    std::vector<double> drift = offset_drift(heard, bursts, playback, first_after, made.seconds - 1,
                                             static_cast<uint32_t>(after - bursts.begin()));
    for (double d : drift) EXPECT_LE(std::fabs(d), kFrameMs) << ::testing::PrintToString(drift);
    double lag_change = (heard.ms(*after) - playback.shown[first_after * kFramesPerSecond + 1]) -
                        (heard.ms(bursts[0]) - playback.shown[1]);
    EXPECT_LE(std::fabs(lag_change), kSoundThreadPeriodMs) << "sound after picture after the restart, against the start (ms)";
    std::printf("silence before the resumed sound: %.1f ms; sound after picture: %+.1f ms against the start\n",
                heard.ms(double(silent)), lag_change);
  }
}

// A track the device refuses (a rate of 0) is left out: the movie plays on its clock, silently.
TEST_F(SoundTimingTest, AMovieWhoseTrackCannotBeOpenedPlaysSilently) {
  for (OutputOpen output : {zerva::waveout_output_open, zerva::directsound_output_open}) {
    SCOPED_TRACE(output == zerva::waveout_output_open ? "waveOut" : "DirectSound");
    ASSERT_TRUE(ZervaInstallSoundOutput(output, nullptr));
    MarkedMovie made = movie(2, 2, false, ~zerva::kTrackRateMask);
    size_t start = captured_frames();
    Playback playback = play(made);
    ASSERT_TRUE(playback.opened);
    EXPECT_EQ(playback.summary.frames_played, 2 * kFramesPerSecond);
    EXPECT_EQ(playback.summary.sound_restarts, 0u);
    double late = 0;
    for (uint32_t n = 2; n <= 2 * kFramesPerSecond; ++n)
      late = std::max(late, std::fabs(playback.shown[n] - playback.shown[1] - (n - 1) * kFrameMs));
    EXPECT_LE(late, kFrameMs) << "frames keep the movie's rate";
    Heard heard = heard_since(start);
    ASSERT_GT(heard.samples.size(), 2u * heard.rate) << "the capture ran on";
    int loudest = 0;
    for (int16_t v : heard.samples) loudest = std::max(loudest, std::abs(int{v}));
    EXPECT_LE(loudest, 16) << "nothing was heard";
  }
}

}  // namespace
