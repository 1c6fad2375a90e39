#include "tools/zrvenc/audio_track.h"

#include <algorithm>
#include <cstring>

#include "decoder/core/movie_format.h"
#include "vidkit/output/audio_encoder.h"

namespace zrvenc {

std::string encode_audio_track(const int16_t* samples, size_t sample_count, const AudioTrackOptions& options,
                               uint32_t rate_numerator, uint32_t rate_denominator, AudioTrack* out) {
  *out = AudioTrack{};
  if (options.channels != 1 && options.channels != 2) return "only mono and stereo sound is supported";
  if (options.rate == 0 || options.rate > 0xFFFF) return "unsupported sample rate";
  if (rate_numerator == 0 || rate_denominator == 0) return "the frame rate is 0";
  zerva::AudioEncoder* encoder = zerva::audio_encoder_create(options.rate, options.channels, options.alternative);
  if (!encoder) return "out of memory";

  const uint64_t frame_bytes = uint64_t{options.channels} * 2;
  const uint64_t total_bytes = uint64_t{sample_count / options.channels} * frame_bytes;
  const auto* sound = reinterpret_cast<const uint8_t*>(samples);
  // Sound runs three quarters of a second ahead of the picture, as much as players prime with
  // silence when they restart the sound: each frame's packet carries sound up to 750 ms past its
  // frame, and the movie's last 750 ms carry none.
  const uint64_t lead_bytes = (uint64_t{options.rate} * frame_bytes * 750 / 1000) & ~uint64_t{3};
  uint64_t placed = 0, delivered = 0;
  uint32_t largest = 0;
  // Once all fresh sound is placed, a block with none brings out the held-back overlap; it is
  // encoded only while that overlap still holds sound, which the accounting below tells.
  for (uint64_t frame = 0; delivered < total_bytes; ++frame) {
    uint64_t frame_end = ((frame + 1) * options.rate * rate_denominator + rate_numerator - 1) / rate_numerator;
    uint64_t target = std::min(total_bytes, frame_end * frame_bytes + lead_bytes);
    FrameSpec::Audio packet;
    while (delivered < target) {
      uint32_t room;
      uint8_t* input = zerva::audio_encoder_input(encoder, &room);
      uint32_t fresh = static_cast<uint32_t>(std::min<uint64_t>(room, total_bytes - placed));
      std::memcpy(input, sound + placed, fresh);
      placed += fresh;
      zerva::AudioEncodedBlock block = zerva::audio_encode_block(encoder, fresh, options.quality_step);
      packet.data.insert(packet.data.end(), block.bits, block.bits + block.bytes);
      packet.decoded_bytes += block.sound_bytes;
      delivered += block.sound_bytes;
    }
    packet.empty = packet.data.empty();
    largest = std::max(largest, packet.decoded_bytes);
    out->packets.push_back(std::move(packet));
  }
  zerva::audio_encoder_destroy(encoder);

  uint64_t need = uint64_t{options.rate} * frame_bytes * 2 + largest;
  need = (need + 255) & ~uint64_t{255};
  out->track.sound_need = static_cast<uint32_t>(std::min<uint64_t>(need, 0xFFFFFF00u));
  out->track.format = options.rate | (options.channels == 2 ? zerva::kTrackStereo : 0) |
                      (options.eight_bit ? 0 : zerva::kTrack16Bit) |
                      (options.alternative ? zerva::kTrackAlternative : zerva::kTrackStandard);
  out->track.id = options.id;
  return "";
}

void attach_audio_track(const AudioTrack& track, size_t track_number, MovieSpec* movie) {
  if (movie->tracks.size() <= track_number) movie->tracks.resize(track_number + 1);
  movie->tracks[track_number] = track.track;
  for (size_t f = 0; f < movie->frames.size(); ++f) {
    FrameSpec& frame = movie->frames[f];
    if (frame.audio.size() < movie->tracks.size()) frame.audio.resize(movie->tracks.size());
    frame.audio[track_number] = f < track.packets.size() ? track.packets[f] : FrameSpec::Audio{};
  }
}

}  // namespace zrvenc
