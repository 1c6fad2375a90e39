// Arbitrary bytes as audio packets: the first bytes choose the track's rate, channels and
// transform, the rest is a run of packets (length word, decoded-byte count, blocks) decoded as a
// track's packets are, into a ring and into a linear destination of 8-bit and 16-bit samples.
// The decoder must stay inside the packet and the destinations.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/audio/audio_decoder.h"

namespace {

struct Ring {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(6000);
  size_t write = 0;
};

void into_ring(void* context, const uint8_t* piece, uint32_t count) {
  auto* ring = static_cast<Ring*>(context);
  for (uint32_t i = 0; i < count; ++i) {
    ring->bytes[ring->write] = piece[i];
    ring->write = (ring->write + 1) % ring->bytes.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const uint32_t kRates[] = {0, 8000, 11025, 21999, 22050, 32000, 44100, 48000, 65535};
  uint32_t rate = kRates[data[0] % 9];
  uint32_t channels = (data[1] & 1) + 1;
  bool alternative = data[1] & 2;
  bool eight_bit = data[1] & 4;
  zerva::AudioDecoder* ring_decoder = zerva::audio_decoder_create(rate, channels, alternative);
  zerva::AudioDecoder* linear_decoder = zerva::audio_decoder_create(rate, channels, alternative);
  if (!ring_decoder || !linear_decoder) std::abort();
  // Packets are copied to their own allocations so that any read past one is seen.
  const uint8_t* at = data + 4;
  const uint8_t* end = data + size;
  Ring ring;
  int packets = 0;
  while (at < end && packets++ < 64) {
    zerva::AudioPacket packet;
    if (!zerva::read_audio_packet(at, end, &packet)) break;
    if (!packet.empty) {
      std::vector<uint8_t> blocks(packet.blocks, packet.blocks + packet.blocks_size);
      uint32_t wanted = packet.decoded_bytes % (1u << 20);
      uint32_t got = zerva::audio_decode_blocks(ring_decoder, blocks.data(), blocks.size(), wanted, into_ring, &ring);
      if (got > wanted) std::abort();
      std::vector<uint8_t> linear(1 + data[2] * 64u);
      uint32_t written = zerva::audio_decode_into(linear_decoder, blocks.data(), blocks.size(), wanted,
                                                  linear.data(), static_cast<uint32_t>(linear.size()), eight_bit);
      if (written > linear.size()) std::abort();
    }
    at = packet.next;
  }
  zerva::audio_decoder_destroy(ring_decoder);
  zerva::audio_decoder_destroy(linear_decoder);
  return 0;
}
