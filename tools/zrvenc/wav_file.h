// Wave files: the reader takes RIFF WAVE files with integer PCM of 8, 16, 24 or 32 bits or
// 32-bit float samples, mono or stereo, and gives 16-bit samples; the writer writes 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrvenc {

struct PcmSound {
  uint32_t rate = 0;
  uint32_t channels = 0;         // 1 or 2
  std::vector<int16_t> samples;  // interleaved
};

// Answers an empty text on success, else what is wrong with the file. A data chunk that claims
// more bytes than the file holds is read as far as the file goes.
std::string parse_wav(const uint8_t* data, size_t size, PcmSound* sound);
std::string read_wav_file(const std::string& path, PcmSound* sound);

std::vector<uint8_t> make_wav(const PcmSound& sound);

}  // namespace zrvenc
