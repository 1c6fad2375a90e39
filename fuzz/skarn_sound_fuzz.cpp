// Arbitrary bytes as a compressed sound part: the first two bytes give the unpacked size (0 to
// 65535), the rest is the stream. The destination is exactly that large.
#include <cstdint>
#include <vector>

#include "vidkit/input/skarn/sound_part.h"

using namespace vidkit::skarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t unpacked = data[0] | (uint32_t{data[1]} << 8);
  std::vector<uint8_t> stream(data + 2, data + size);
  std::vector<uint8_t> sound(unpacked ? unpacked : 1);
  alignas(16) static uint8_t workspace[kSoundWorkspaceBytes];
  decode_sound_part(stream.data(), stream.size(), unpacked, workspace, sound.data());
  return 0;
}
