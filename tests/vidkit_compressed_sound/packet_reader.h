// Reads compressed sound packets back to PCM for the writer's tests: Skarn-coded packets through
// the Skarn sound decoder, Zerva-coded ones through the movie decoder's audio decompressor, plain
// ones as they stand. Packets follow each other in one byte buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "decoder/audio/audio_decoder.h"
#include "vidkit/input/skarn/sound_part.h"

namespace packet_reader {

enum class Coding { kPlain, kSkarn, kZerva };

struct Format {
  Coding coding = Coding::kSkarn;
  uint32_t rate = 0;
  uint32_t channels = 1;
  bool alternative = false;  // Zerva transform
};

struct Packet {
  uint32_t size = 0;         // S
  uint32_t sound_bytes = 0;  // U (plain: the bytes after the size word, padding included)
  uint32_t offset = 0;       // where it starts
};

struct Decoded {
  bool ok = true;                  // every packet's size fitted and was a multiple of 4
  std::vector<Packet> packets;
  std::vector<uint8_t> pcm;
};

inline uint32_t load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// plain_sizes: for plain packets, the sound bytes of each (the record's last-packet field), since
// a plain packet's padding cannot be told from its samples; empty takes every byte.
inline Decoded read_packets(const std::vector<uint8_t>& bytes, const Format& format,
                            const std::vector<uint32_t>& plain_sizes = {}) {
  Decoded out;
  std::vector<uint8_t> workspace(vidkit::skarn::kSoundWorkspaceBytes + 16);
  struct DecoderDeleter {
    void operator()(zerva::AudioDecoder* d) const { zerva::audio_decoder_destroy(d); }
  };
  std::unique_ptr<zerva::AudioDecoder, DecoderDeleter> zerva_decoder;
  if (format.coding == Coding::kZerva)
    zerva_decoder.reset(zerva::audio_decoder_create(format.rate, format.channels, format.alternative));
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    const uint32_t header = format.coding == Coding::kPlain ? 4 : 8;
    if (left < header) return out.ok = false, out;
    Packet packet;
    packet.offset = uint32_t(at);
    packet.size = load32(&bytes[at]);
    if (packet.size % 4 || packet.size < header || packet.size > left) return out.ok = false, out;
    const uint8_t* body = &bytes[at + header];
    const uint32_t body_bytes = packet.size - header;
    if (format.coding == Coding::kPlain) {
      packet.sound_bytes = out.packets.size() < plain_sizes.size() ? plain_sizes[out.packets.size()] : body_bytes;
      if (packet.sound_bytes > body_bytes) return out.ok = false, out;
      out.pcm.insert(out.pcm.end(), body, body + packet.sound_bytes);
    } else {
      packet.sound_bytes = load32(&bytes[at + 4]);
      const size_t base = out.pcm.size();
      out.pcm.resize(base + packet.sound_bytes);
      if (format.coding == Coding::kSkarn) {
        auto result = vidkit::skarn::decode_sound_part(body, body_bytes, packet.sound_bytes, workspace.data(),
                                                       out.pcm.data() + base);
        if (result != vidkit::skarn::SoundResult::kDecoded) out.ok = false;
      } else {
        uint32_t got = zerva::audio_decode_into(zerva_decoder.get(), body, body_bytes, packet.sound_bytes,
                                                out.pcm.data() + base, packet.sound_bytes, false);
        if (got != packet.sound_bytes) out.ok = false;
      }
    }
    out.packets.push_back(packet);
    at += packet.size;
  }
  return out;
}

}  // namespace packet_reader
