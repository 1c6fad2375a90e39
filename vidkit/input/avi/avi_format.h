// The AVI file format's chunk names, flags and record sizes, shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <cstring>

#include "vidkit/input/avi/avi_file.h"

namespace vidkit::avi::format {

constexpr uint32_t kRiff = make_fourcc('R', 'I', 'F', 'F');
constexpr uint32_t kList = make_fourcc('L', 'I', 'S', 'T');
constexpr uint32_t kAvi = make_fourcc('A', 'V', 'I', ' ');
constexpr uint32_t kAvix = make_fourcc('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = make_fourcc('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = make_fourcc('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = make_fourcc('s', 't', 'r', 'l');
constexpr uint32_t kStrh = make_fourcc('s', 't', 'r', 'h');
constexpr uint32_t kStrf = make_fourcc('s', 't', 'r', 'f');
constexpr uint32_t kStrn = make_fourcc('s', 't', 'r', 'n');
constexpr uint32_t kIndx = make_fourcc('i', 'n', 'd', 'x');
constexpr uint32_t kOdml = make_fourcc('o', 'd', 'm', 'l');
constexpr uint32_t kDmlh = make_fourcc('d', 'm', 'l', 'h');
constexpr uint32_t kMovi = make_fourcc('m', 'o', 'v', 'i');
constexpr uint32_t kRec = make_fourcc('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = make_fourcc('i', 'd', 'x', '1');
constexpr uint32_t kJunk = make_fourcc('J', 'U', 'N', 'K');

// Two-character chunk kinds after the stream number in 'movi': "00db", "01wb", "00pc".
constexpr uint16_t make_twocc(char a, char b) { return uint16_t(uint8_t(a) | uint8_t(b) << 8); }
constexpr uint16_t kUncompressedFrame = make_twocc('d', 'b');
constexpr uint16_t kCompressedFrame = make_twocc('d', 'c');
constexpr uint16_t kPaletteChange = make_twocc('p', 'c');
constexpr uint16_t kWaveBytes = make_twocc('w', 'b');
constexpr uint16_t kStandardIndexPrefix = make_twocc('i', 'x');  // "ix##": stream number last

// Stream numbers are two hexadecimal digits.
constexpr char hex_digit(uint32_t value) { return "0123456789abcdef"[value & 15]; }
constexpr uint32_t chunk_id(uint32_t stream, uint16_t kind) {
  return uint32_t(uint8_t(hex_digit(stream >> 4))) | uint32_t(uint8_t(hex_digit(stream))) << 8 |
         uint32_t(kind) << 16;
}
constexpr uint32_t standard_index_id(uint32_t stream) {
  return uint32_t(kStandardIndexPrefix) | uint32_t(uint8_t(hex_digit(stream >> 4))) << 16 |
         uint32_t(uint8_t(hex_digit(stream))) << 24;
}
constexpr int hex_value(uint8_t c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
// The stream number of a "##xx" chunk, or -1.
constexpr int chunk_stream(uint32_t id) {
  int high = hex_value(uint8_t(id)), low = hex_value(uint8_t(id >> 8));
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}
constexpr uint16_t chunk_kind(uint32_t id) { return uint16_t(id >> 16); }

// Main header flags.
constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kIsInterleaved = 0x100;
constexpr uint32_t kTrustChunkType = 0x800;
// 'idx1' entry flags.
constexpr uint32_t kIndexList = 0x01;
constexpr uint32_t kIndexKeyFrame = 0x10;
// A standard index entry with this size bit is not a key frame.
constexpr uint32_t kStandardIndexDelta = 0x80000000u;
// OpenDML index types.
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;

constexpr uint32_t kMainHeaderBytes = 56;
constexpr uint32_t kStreamHeaderBytes = 56;
constexpr uint32_t kOldStreamHeaderBytes = 48;  // without the frame rectangle
constexpr uint32_t kBitmapHeaderBytes = 40;
constexpr uint32_t kPcmFormatBytes = 16;
constexpr uint32_t kIdx1EntryBytes = 16;
constexpr uint32_t kOpenDmlIndexHeaderBytes = 24;
constexpr uint32_t kSuperIndexEntryBytes = 16;
constexpr uint32_t kStandardIndexEntryBytes = 8;
constexpr uint32_t kExtendedHeaderBytes = 248;  // 'dmlh'

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v) {
  put32(p, uint32_t(v));
  put32(p + 4, uint32_t(v >> 32));
}

// A palette-change record: first entry, entry count (0 means 256), flags, then entries of
// red, green, blue and flags, unlike the colour table's blue, green, red, 0.
constexpr uint32_t kPaletteChangeHeaderBytes = 4;

}  // namespace vidkit::avi::format
