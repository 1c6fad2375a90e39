// The sound device of the Windows tests: under wine64 the test runner makes ALSA's default PCM
// a WAV file of 16-bit samples, so what a program plays can be read back. This finds that file
// from inside the program and reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sound_capture {

// The Windows path of the capture file ("" when the runner gave no sound device). Wine shows
// the Unix file system as drive Z:.
inline std::string capture_path() {
  const char* unix_path = std::getenv("ZERVA_SOUND_CAPTURE");
  if (!unix_path || !*unix_path) return "";
  std::string path = std::string("Z:") + unix_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

struct Capture {
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Everything played since the device was last opened. The data runs to the end of the file:
// the header's sizes are not final while the device is open.
inline Capture read_capture() {
  Capture capture;
  std::vector<uint8_t> bytes;
  std::string path = capture_path();
  if (FILE* in = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
  }
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return capture;
  auto u32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = u32(at + 4);
    if (!std::memcmp(&bytes[at], "fmt ", 4) && at + 24 <= bytes.size()) {
      capture.channels = bytes[at + 10] | bytes[at + 11] << 8;
      capture.rate = u32(at + 12);
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      size_t start = at + 8;
      capture.samples.resize((bytes.size() - start) / 2);
      std::memcpy(capture.samples.data(), bytes.data() + start, capture.samples.size() * 2);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return capture;
}

// The reference sound as it would sound at another rate (linear interpolation), for comparing
// with a capture that the system mixed at its own rate.
inline std::vector<int16_t> resample(const std::vector<int16_t>& sound, uint32_t channels, uint32_t from,
                                     uint32_t to) {
  if (from == to) return sound;
  size_t frames = sound.size() / channels;
  size_t out_frames = frames * to / from;
  std::vector<int16_t> out(out_frames * channels);
  for (size_t i = 0; i < out_frames; ++i) {
    double position = double(i) * from / to;
    size_t left = static_cast<size_t>(position);
    double fraction = position - left;
    size_t right = left + 1 < frames ? left + 1 : left;
    for (uint32_t c = 0; c < channels; ++c)
      out[i * channels + c] = static_cast<int16_t>(sound[left * channels + c] * (1 - fraction) + sound[right * channels + c] * fraction);
  }
  return out;
}

}  // namespace sound_capture
