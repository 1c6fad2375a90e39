// Test sounds made on the spot: tones, noise, silence, a chirp and a speech-like voice.
#pragma once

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
