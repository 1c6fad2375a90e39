// RLA images: a 740-byte big-endian header, a table of 32-bit line offsets (from the start of the
// file), then per line and per channel a 16-bit byte count and run-length data. Channels in
// order: red, green, blue, the matte if any, then the auxiliary channels named by the letters
// after the first '(' of the program text, each made of its byte planes.
#pragma once

#include <cstdint>

namespace vidkit::rla {

inline constexpr uint32_t kRlaHeaderBytes = 740;
inline constexpr int32_t kRlaMaxSide = 4096;

// Header fields: offsets of big-endian 16-bit values, and the program text.
inline constexpr uint32_t kRlaLeft = 8;
inline constexpr uint32_t kRlaRight = 10;
inline constexpr uint32_t kRlaBottom = 12;
inline constexpr uint32_t kRlaTop = 14;
inline constexpr uint32_t kRlaColourChannels = 20;
inline constexpr uint32_t kRlaMatteChannels = 22;
inline constexpr uint32_t kRlaRevision = 26;
inline constexpr uint32_t kRlaProgram = 400;
inline constexpr uint32_t kRlaProgramBytes = 64;
inline constexpr uint32_t kRlaColourBits = 658;
inline constexpr uint32_t kRlaMatteBits = 662;

// Byte planes per pixel of each auxiliary channel letter; 0 for letters that name none.
constexpr uint32_t rla_aux_planes(char letter) {
  switch (letter) {
    case 'E': case 'C': return 1;
    case 'O': case 'I': case 'M': return 2;
    case 'B': case 'G': case 'T': case 'W': return 3;
    case 'Z': case 'N': case 'R': return 4;
    case 'U': case 'V': return 8;
    default: return 0;
  }
}

}  // namespace vidkit::rla
