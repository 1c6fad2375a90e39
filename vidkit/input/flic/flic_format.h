// The FLIC file layout, shared by the reader and the writer: the 128-byte file header, frame
// chunks with their 16-byte header, and the sub-chunks inside a frame.
#pragma once

#include <cstdint>
#include <cstring>

namespace vidkit::flic {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kFrameHeaderBytes = 16;
constexpr uint32_t kSubChunkHeaderBytes = 6;
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kReadBufferBytes = 64000;
constexpr uint32_t kMaxSide = 8192;

// File header offsets.
constexpr uint32_t kHeaderFileSize = 0;
constexpr uint32_t kHeaderType = 4;
constexpr uint32_t kHeaderFrames = 6;
constexpr uint32_t kHeaderWidth = 8;
constexpr uint32_t kHeaderHeight = 10;
constexpr uint32_t kHeaderDepth = 12;
constexpr uint32_t kHeaderFlags = 14;
constexpr uint32_t kHeaderSpeed = 16;
constexpr uint32_t kHeaderPreciseTime = 26;  // the writer's frame time, 10-microsecond units
constexpr uint32_t kHeaderAspectX = 38;
constexpr uint32_t kHeaderAspectY = 40;
constexpr uint32_t kHeaderFrame0Offset = 80;
constexpr uint32_t kHeaderFrame1Offset = 84;

constexpr uint16_t kTypeFli = 0xAF11;  // speed in 1/70 s, first frame at 128
constexpr uint16_t kTypeFlc = 0xAF12;  // speed in ms, first frame at the offset-80 field
constexpr uint16_t kFrameChunkType = 0xF1FA;

// Speeds of ".flc" files: 0 or above the maximum play at the default.
constexpr uint32_t kDefaultSpeedMs = 200;
constexpr uint32_t kMaxSpeedMs = 30000;

enum SubChunk : uint16_t {
  kPalette256 = 4,   // 8-bit levels
  kWordDelta = 7,
  kPalette64 = 11,   // 6-bit levels
  kByteDelta = 12,
  kBlack = 13,
  kByteRun = 15,
  kCopy = 16,
};

// Word-delta line words: the top two bits tell skips and last-pixel words from packet counts.
constexpr uint16_t kWordKindMask = 0xC000;
constexpr uint16_t kWordLineSkip = 0xC000;
constexpr uint16_t kWordLastPixel = 0x8000;

inline uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store32(uint8_t* p, uint32_t v) {
  store16(p, v);
  store16(p + 2, v >> 16);
}

inline uint32_t round_up4(uint32_t v) { return (v + 3) & ~uint32_t{3}; }

}  // namespace vidkit::flic
