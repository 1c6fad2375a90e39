#include "vidkit/input/skarn/sound_part.h"

#include <cstring>

#include "vidkit/input/skarn/bit_reader.h"
#include "vidkit/input/skarn/byte_tree.h"

namespace vidkit::skarn {
namespace {

// Writes whole sample frames and cuts the last one at the unpacked size.
class FrameSink {
 public:
  FrameSink(uint8_t* destination, uint32_t bytes) : at_(destination), left_(bytes) {}
  bool full() const { return left_ == 0; }
  void put(const uint8_t* frame, uint32_t size) {
    const uint32_t n = size < left_ ? size : left_;
    std::memcpy(at_, frame, n);
    at_ += n;
    left_ -= n;
  }

 private:
  uint8_t* at_;
  uint32_t left_;
};

void put_sample16(uint8_t* at, uint32_t sample) {
  at[0] = static_cast<uint8_t>(sample);
  at[1] = static_cast<uint8_t>(sample >> 8);
}

}  // namespace

SoundResult decode_sound_part(const uint8_t* stream, size_t bytes, uint32_t unpacked, void* workspace,
                              uint8_t* destination, SoundStreamFormat* format) {
  SkarnBitReader bits(stream, bytes);
  SoundStreamFormat f;
  f.has_data = bits.bit();
  if (f.has_data) {
    f.stereo = bits.bit();
    f.sixteen_bit = bits.bit();
  }
  if (format) *format = f;
  if (!f.has_data) return SoundResult::kNoSound;

  // Trees in stream order: per channel (left first), the low-byte tree then the high-byte tree.
  const int channels = f.stereo ? 2 : 1;
  const int trees_per_channel = f.sixteen_bit ? 2 : 1;
  ByteTree* trees = static_cast<ByteTree*>(workspace);
  for (int t = 0; t < channels * trees_per_channel; ++t) {
    bits.bit();  // a flag the writers set to 1; the tree follows whatever it says
    if (read_byte_tree(bits, &trees[t]) != ByteTreeError::kNone) return SoundResult::kMalformed;
  }
  if (unpacked == 0) return SoundResult::kNoSound;

  FrameSink sink(destination, unpacked);
  uint32_t sample[2] = {};
  uint8_t frame[4];
  const uint32_t frame_bytes = static_cast<uint32_t>(channels * trees_per_channel);
  // The first frame is stored in reverse memory order: last byte first.
  for (uint32_t i = frame_bytes; i-- > 0;) frame[i] = static_cast<uint8_t>(bits.read(8));
  for (int c = 0; c < channels; ++c)
    sample[c] = f.sixteen_bit ? frame[2 * c] | (uint32_t{frame[2 * c + 1]} << 8) : frame[c];
  sink.put(frame, frame_bytes);

  while (!sink.full()) {
    for (int c = 0; c < channels; ++c) {
      if (f.sixteen_bit) {
        const uint32_t low = trees[2 * c].decode(bits);
        const uint32_t high = trees[2 * c + 1].decode(bits);
        sample[c] = (sample[c] + (high << 8) + low) & 0xFFFF;
        put_sample16(frame + 2 * c, sample[c]);
      } else {
        sample[c] = (sample[c] + trees[c].decode(bits)) & 0xFF;
        frame[c] = static_cast<uint8_t>(sample[c]);
      }
    }
    sink.put(frame, frame_bytes);
  }
  return SoundResult::kDecoded;
}

}  // namespace vidkit::skarn
