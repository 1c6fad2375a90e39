// Tiny FLIC builders for the tests: a header, frame chunks of sub-chunks, and the sub-chunk data
// of every kind the reader decodes; and a walk over a file's frame chunks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace flic_builder {

using Bytes = std::vector<uint8_t>;

// Writes little-endian, low byte first; put32 writes the low 16 bits and then the high ones.
inline void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}
// Reads little-endian values back, so bytes 0x34 and 0x12 give 0x1234; the caller must keep at + 1
// (or at + 3) inside the buffer.
inline uint32_t get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
inline uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// The defaults describe one 8 x 4 frame at depth 8 whose frame chunks start at byte 128, right
// after the header.
struct Header {
  uint16_t type = 0xAF12;
  uint16_t frames = 1;
  uint16_t width = 8;
  uint16_t height = 4;
  uint16_t depth = 8;
  uint32_t speed = 50;
  int32_t precise_time = 0;
  uint32_t frame0_offset = 128;
};

// A 128-byte header of zeros holds its fields little-endian at offsets 4 (type), 6 (frames), 8
// (width), 10 (height), 12 (depth, one byte), 16 (speed), 26 (precise_time) and 80
// (frame0_offset). The size at offset 0 is left for file() to fill.
inline Bytes header(const Header& h) {
  Bytes b(128, 0);
  b[4] = uint8_t(h.type), b[5] = uint8_t(h.type >> 8);
  b[6] = uint8_t(h.frames), b[7] = uint8_t(h.frames >> 8);
  b[8] = uint8_t(h.width), b[9] = uint8_t(h.width >> 8);
  b[10] = uint8_t(h.height), b[11] = uint8_t(h.height >> 8);
  b[12] = uint8_t(h.depth);
  for (int i = 0; i < 4; ++i) {
    b[16 + i] = uint8_t(h.speed >> (8 * i));
    b[26 + i] = uint8_t(uint32_t(h.precise_time) >> (8 * i));
    b[80 + i] = uint8_t(h.frame0_offset >> (8 * i));
  }
  return b;
}

struct Sub {
  uint16_t type;
  Bytes data;
  int32_t size_adjust = 0;  // added to the declared size
};

// Each sub-chunk gets a 6-byte header, a 32-bit size that counts the header and a 16-bit type, so
// 10 data bytes declare 16. The frame chunk's header is zero-padded to 16 bytes and holds its size
// (body plus 16 plus size_adjust), its type and the sub-chunk count.
inline Bytes frame(std::initializer_list<Sub> subs, int32_t size_adjust = 0) {
  Bytes body;
  for (const Sub& s : subs) {
    put32(body, uint32_t(s.data.size() + 6 + s.size_adjust));
    put16(body, s.type);
    body.insert(body.end(), s.data.begin(), s.data.end());
  }
  Bytes f;
  put32(f, uint32_t(body.size() + 16 + size_adjust));
  put16(f, 0xF1FA);
  put16(f, uint32_t(subs.size()));
  f.resize(16, 0);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// Frames always follow the 128-byte header directly, whatever frame0_offset says. The total length
// goes into bytes 0 to 3 last, once it is known.
inline Bytes file(const Header& h, std::initializer_list<Bytes> frames) {
  Bytes b = header(h);
  for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(b.size() >> (8 * i));
  return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A frame chunk of a written file: its sub-chunks' types and data.
struct ChunkView {
  uint32_t size;
  uint16_t type;
  std::vector<Sub> subs;
};

// Starts at the frame0_offset stored at byte 80 and steps on by each chunk's declared size. It
// stops when fewer than 16 bytes remain or when a chunk declares less than 16, which would not
// move past its own header. Sub-chunks are read while the count lasts and 6 header bytes remain.
inline std::vector<ChunkView> chunks(const Bytes& b) {
  std::vector<ChunkView> out;
  size_t at = get32(b, 80);
  while (at + 16 <= b.size()) {
    ChunkView c{get32(b, at), uint16_t(get16(b, at + 4)), {}};
    const uint32_t count = get16(b, at + 6);
    size_t s = at + 16;
    for (uint32_t k = 0; k < count && s + 6 <= b.size(); ++k) {
      const uint32_t size = get32(b, s);
      c.subs.push_back({uint16_t(get16(b, s + 4)), Bytes(b.begin() + s + 6, b.begin() + s + size)});
      s += size;
    }
    out.push_back(c);
    if (c.size < 16) break;
    at += c.size;
  }
  return out;
}

}  // namespace flic_builder
