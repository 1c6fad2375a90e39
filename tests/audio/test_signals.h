// Test sounds made on the spot: tones, noise, silence, a chirp and a speech-like voice.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zerva::test {

enum class Signal { kSine, kNoise, kSilence, kChirp, kSpeech };

inline const char* signal_name(Signal s) {
  switch (s) {
    case Signal::kSine: return "sine";
    case Signal::kNoise: return "noise";
    case Signal::kSilence: return "silence";
    case Signal::kChirp: return "chirp";
    default: return "speech";
  }
}

// Interleaved 16-bit sound; the channels differ (the right one is shifted or rescaled).
inline std::vector<int16_t> make_signal(Signal kind, uint32_t rate, uint32_t channels, double seconds) {
  const double pi = 3.14159265358979323846;
  size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> out(frames * channels);
  uint32_t noise = 12345;
  // Speech: a glottal pulse train with a wandering pitch through three formant resonators,
  // shaped into syllables.
  double formant_state[3][2][2] = {};
  double pitch_phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    for (uint32_t c = 0; c < channels; ++c) {
      double v = 0;
      switch (kind) {
        case Signal::kSine: v = 12000 * std::sin(2 * pi * (c ? 1000.0 : 440.0) * t); break;
        case Signal::kNoise:
          noise = noise * 1664525u + 1013904223u;
          v = (static_cast<int32_t>(noise >> 16) - 32768) * 0.3;
          break;
        case Signal::kSilence: v = 0; break;
        case Signal::kChirp: {
          double top = rate / 2.0 * 0.9;
          double phase = 2 * pi * (50 * t + (top - 50) * t * t / (2 * seconds));
          v = 10000 * std::sin(c ? phase + 0.5 : phase);
          break;
        }
        case Signal::kSpeech: {
          if (c == 0) pitch_phase += (110 + 30 * std::sin(2 * pi * 1.3 * t)) / rate;
          double pulse = pitch_phase - std::floor(pitch_phase) < 0.08 ? 1.0 : 0.0;
          double syllable = std::pow(std::sin(pi * std::fmod(t * 4, 1.0)), 2);
          static const double kFormants[3] = {700, 1220, 2600};
          double sum = 0;
          for (int f = 0; f < 3; ++f) {
            double freq = kFormants[f] * (1 + 0.15 * std::sin(2 * pi * 0.7 * t + f));
            double r = 0.97, w = 2 * pi * freq / rate;
            double* s = formant_state[f][c];
            double y = pulse * 3000 + 2 * r * std::cos(w) * s[0] - r * r * s[1];
            s[1] = s[0];
            s[0] = y;
            sum += y / (f + 1);
          }
          v = sum * syllable * 0.35;
          break;
        }
      }
      if (v > 32767) v = 32767;
      if (v < -32768) v = -32768;
      out[i * channels + c] = static_cast<int16_t>(std::lrint(v));
    }
  }
  return out;
}

// Stereo sound whose channels carry different content.
enum class StereoSignal { kTwoTones, kToneAndSilence, kPannedBursts };

inline const char* stereo_signal_name(StereoSignal s) {
  switch (s) {
    case StereoSignal::kTwoTones: return "two_tones";
    case StereoSignal::kToneAndSilence: return "tone_and_silence";
    default: return "panned_bursts";
  }
}

// Two tones: 440 Hz left, 2500 Hz right. Tone and silence: 997 Hz left (no block holds a whole
// number of its periods), nothing right. Panned bursts: noise through two formant resonators, in
// syllable-long bursts that alternate between a left and a right pan (the far channel keeps a
// fifth of the near one).
inline std::vector<int16_t> make_stereo_signal(StereoSignal kind, uint32_t rate, double seconds) {
  const double pi = 3.14159265358979323846;
  size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> out(frames * 2);
  uint32_t noise = 987654321;
  double resonator[2][2] = {};
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double left = 0, right = 0;
    switch (kind) {
      case StereoSignal::kTwoTones:
        left = 10000 * std::sin(2 * pi * 440 * t);
        right = 8000 * std::sin(2 * pi * 2500 * t);
        break;
      case StereoSignal::kToneAndSilence: left = 12000 * std::sin(2 * pi * 997 * t); break;
      case StereoSignal::kPannedBursts: {
        noise = noise * 1664525u + 1013904223u;
        double excitation = (static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
        static const double kFormants[2] = {600, 1800};
        double voice = 0;
        for (int f = 0; f < 2; ++f) {
          double r = 0.985, w = 2 * pi * kFormants[f] / rate;
          double* s = resonator[f];
          double y = excitation * 400 + 2 * r * std::cos(w) * s[0] - r * r * s[1];
          s[1] = s[0];
          s[0] = y;
          voice += y / (f + 1);
        }
        double syllable = std::fmod(t * 3, 1.0);
        double envelope = syllable < 0.7 ? std::pow(std::sin(pi * syllable / 0.7), 2) : 0.0;
        bool to_left = static_cast<long>(t * 3) % 2 == 0;
        left = voice * envelope * (to_left ? 1.0 : 0.2);
        right = voice * envelope * (to_left ? 0.2 : 1.0);
        break;
      }
    }
    out[2 * i] = static_cast<int16_t>(std::lrint(std::clamp(left, -32768.0, 32767.0)));
    out[2 * i + 1] = static_cast<int16_t>(std::lrint(std::clamp(right, -32768.0, 32767.0)));
  }
  return out;
}

// One channel (0 left, 1 right) of interleaved stereo sound.
inline std::vector<int16_t> channel_of(const std::vector<int16_t>& stereo, uint32_t channel) {
  std::vector<int16_t> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + channel];
  return out;
}

// Energy of a in dB relative to the energy of b; -200 when a is silent.
inline double relative_energy_db(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double ea = 0, eb = 0;
  for (int16_t v : a) ea += static_cast<double>(v) * v;
  for (int16_t v : b) eb += static_cast<double>(v) * v;
  if (ea == 0) return -200;
  return 10 * std::log10(ea / std::max(eb, 1.0));
}

// Signal-to-noise ratio in dB; 200 when the two are equal.
inline double snr_db(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < original.size() && i < decoded.size(); ++i) {
    double d = static_cast<double>(original[i]) - decoded[i];
    signal += static_cast<double>(original[i]) * original[i];
    noise += d * d;
  }
  if (noise == 0) return 200;
  if (signal == 0) return -200;
  return 10 * std::log10(signal / noise);
}

}  // namespace zerva::test
