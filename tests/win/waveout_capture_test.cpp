// The test runner's sound device works: a tone played through waveOut is found in the
// captured samples.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound_capture.h"

namespace {

// Builds interleaved 16-bit PCM: frames = rate * seconds, and each frame repeats one sine value on
// every channel. At 22050 Hz, 0.5 s and 441 Hz that gives 11025 frames with a period of exactly 50
// samples.
std::vector<int16_t> tone(int rate, int channels, double hz, double seconds, double amplitude) {
  std::vector<int16_t> samples;
  int frames = static_cast<int>(rate * seconds);
  for (int i = 0; i < frames; ++i) {
    auto value = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * hz * i / rate)));
    for (int c = 0; c < channels; ++c) samples.push_back(value);
  }
  return samples;
}

// Plays the buffer on the default output and polls every 10 ms for up to 10 s. Returns true only
// if the device marked the header done within that time, and false if the device will not open.
bool play(const std::vector<int16_t>& samples, int rate, int channels) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 16;
  // Bytes per frame are two per 16-bit sample on each channel, so mono is 2 and stereo is 4.
  format.nBlockAlign = static_cast<WORD>(2 * channels);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(samples.data()));
  header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
  waveOutPrepareHeader(device, &header, sizeof header);
  waveOutWrite(device, &header, sizeof header);
  for (int waited = 0; !(header.dwFlags & WHDR_DONE) && waited < 10000; waited += 10) Sleep(10);
  bool done = header.dwFlags & WHDR_DONE;
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  return done;
}

// Correlation of a captured stream with the tone: the captured signal must contain the tone's
// shape with nearly its full energy.
double best_match(const std::vector<int16_t>& captured, const std::vector<int16_t>& reference) {
  double best = 0;
  size_t n = reference.size();
  double ref_energy = 0;
  for (int16_t r : reference) ref_energy += double(r) * r;
  // Slides the reference over every offset that fits wholly inside the capture; a capture shorter
  // than the reference leaves the result at 0.
  for (size_t shift = 0; shift + n <= captured.size(); shift += 1) {
    double dot = 0, energy = 0;
    // Only every seventh sample is summed, so the reference energy is divided by 7 below to
    // estimate its energy over those same samples; a scaled copy of the tone then scores about 1
    // at its offset.
    for (size_t i = 0; i < n; i += 7) {
      dot += double(captured[shift + i]) * reference[i];
      energy += double(captured[shift + i]) * captured[shift + i];
    }
    if (energy > 0) best = std::max(best, dot / std::sqrt(energy * ref_energy / 7));
  }
  return best;
}

TEST(WaveOutCaptureTest, APlayedToneLandsInTheCaptureFile) {
  ASSERT_FALSE(sound_capture::capture_path().empty()) << "run under cmake/wine-run.sh";
  const int rate = 22050;
  std::vector<int16_t> samples = tone(rate, 1, 441.0, 0.5, 12000);
  ASSERT_TRUE(play(samples, rate, 1));
  // Waits a further 200 ms after playback reports done before reading the capture.
  Sleep(200);
  sound_capture::Capture capture = sound_capture::read_capture();
  ASSERT_EQ(capture.rate, uint32_t(rate)) << "waveOut plays at the track's own rate";
  ASSERT_EQ(capture.channels, 1u);
  ASSERT_GE(capture.samples.size(), samples.size()) << "captured " << capture.samples.size() << " samples";
  // The first 0.1 s of the tone, found somewhere in the capture.
  std::vector<int16_t> probe(samples.begin(), samples.begin() + rate / 10);
  EXPECT_GT(best_match(capture.samples, probe), 0.95);
}

}  // namespace
