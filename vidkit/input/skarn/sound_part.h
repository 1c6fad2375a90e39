// Decoding Skarn sound: delta-coded samples with Huffman-coded delta bytes and fresh byte trees in
// every part. Nothing passes from one part to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/skarn/skarn_format.h"

namespace vidkit::skarn {

enum class SoundResult {
  kNoSound,    // the data bit is 0, or the unpacked size is 0: nothing written
  kDecoded,    // exactly `unpacked` bytes written
  kMalformed,  // a delta tree is malformed: nothing written
};

// What the stream says of its sound (from its stereo and sample-size bits).
struct SoundStreamFormat {
  bool has_data = false;
  bool stereo = false;
  bool sixteen_bit = false;
};

// stream: the compressed bytes after the part's unpacked size. workspace: kSoundWorkspaceBytes,
// suitably aligned for 16-bit values (the reader's shared work area). The stream's own stereo and
// size bits decide the decoding; past the stream's end its bits read as zeros, and whole sample
// frames go on being decoded until `unpacked` bytes are written, the last one cut if needed.
SoundResult decode_sound_part(const uint8_t* stream, size_t bytes, uint32_t unpacked, void* workspace,
                              uint8_t* destination, SoundStreamFormat* format = nullptr);

}  // namespace vidkit::skarn
