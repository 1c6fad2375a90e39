// Sound coded into a track by the encoder and decoded back, and what stereo coding did to each
// channel: its signal-to-noise ratio and how much of the other channel leaked into it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "decoder/audio/audio_decoder.h"
#include "tests/audio/test_signals.h"
#include "tools/zrvenc/audio_track.h"

namespace zerva::test {

struct CodedSound {
  std::vector<int16_t> decoded;  // interleaved, as long as the input
  uint64_t coded_bytes = 0;      // all blocks of all packets
};

inline CodedSound code_and_decode(const std::vector<int16_t>& sound, uint32_t rate, uint32_t channels, bool alternative,
                                  int quality_step) {
  zrvenc::AudioTrackOptions options;
  options.rate = rate;
  options.channels = channels;
  options.alternative = alternative;
  options.quality_step = quality_step;
  zrvenc::AudioTrack track;
  CodedSound out;
  if (!zrvenc::encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track).empty()) return out;
  AudioDecoder* decoder = audio_decoder_create(rate, channels, alternative);
  if (!decoder) return out;
  out.decoded.resize(sound.size());
  uint32_t at = 0;
  for (const auto& packet : track.packets) {
    if (packet.empty) continue;
    out.coded_bytes += packet.data.size();
    at += audio_decode_into(decoder, packet.data.data(), packet.data.size(), packet.decoded_bytes,
                            reinterpret_cast<uint8_t*>(out.decoded.data()) + at,
                            static_cast<uint32_t>(out.decoded.size() * 2) - at, false);
  }
  audio_decoder_destroy(decoder);
  out.decoded.resize(at / 2);
  return out;
}

// How much of the other channel the coding put into this one: the part of the coding error
// (decoded - own) that follows what the other channel has and this one lacks (the other channel
// less its projection onto this one), in dB relative to the energy of `own`, or of `other` when
// this channel is silent. -200 when nothing of it is there.
inline double leak_db(const std::vector<int16_t>& decoded, const std::vector<int16_t>& own,
                      const std::vector<int16_t>& other) {
  const size_t n = std::min({decoded.size(), own.size(), other.size()});
  double own_energy = 0, other_energy = 0, shared = 0;
  for (size_t i = 0; i < n; ++i) {
    own_energy += static_cast<double>(own[i]) * own[i];
    other_energy += static_cast<double>(other[i]) * other[i];
    shared += static_cast<double>(own[i]) * other[i];
  }
  const double along = own_energy > 0 ? shared / own_energy : 0;
  double cross = 0, apart_energy = 0;
  for (size_t i = 0; i < n; ++i) {
    double apart = other[i] - along * own[i];
    cross += (static_cast<double>(decoded[i]) - own[i]) * apart;
    apart_energy += apart * apart;
  }
  if (apart_energy == 0 || cross == 0) return -200;
  double reference = own_energy > 0 ? own_energy : other_energy;
  return 10 * std::log10(cross * cross / apart_energy / reference);
}

}  // namespace zerva::test
