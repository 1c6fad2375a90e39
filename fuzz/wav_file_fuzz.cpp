// Arbitrary bytes as a wave file: the reader answers a sound or a reason and never reads outside
// the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/zrvenc/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that any read past the end is seen.
  std::vector<uint8_t> bytes(data, data + size);
  zrvenc::PcmSound sound;
  std::string error = zrvenc::parse_wav(bytes.data(), bytes.size(), &sound);
  if (error.empty() && ((sound.channels != 1 && sound.channels != 2) || sound.samples.size() % sound.channels ||
                        sound.samples.size() > size))
    std::abort();
  return 0;
}
