// The sub-chunk decoders. A read past the body ends the sub-chunk with nothing of the failing
// copy stored; stores outside the picture are dropped while their source bytes are still
// consumed, so damaged files never reach outside the body or the picture.
#include "vidkit/input/flic/flic_decode.h"

#include <algorithm>
#include <cstring>

#include "vidkit/input/flic/flic_format.h"

namespace vidkit::flic {
namespace {

// A cursor over [begin, end) of the body.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t begin, size_t end) : data_(data), at_(begin), end_(end) {}

  bool has(size_t count) const { return end_ - at_ >= count; }
  // Each read answers false, consuming nothing, when the bytes are not there.
  bool u8(uint32_t* v) {
    if (!has(1)) return false;
    *v = data_[at_++];
    return true;
  }
  bool s8(int32_t* v) {
    if (!has(1)) return false;
    *v = static_cast<int8_t>(data_[at_++]);
    return true;
  }
  bool u16(uint32_t* v) {
    if (!has(2)) return false;
    *v = load16(data_ + at_);
    at_ += 2;
    return true;
  }
  const uint8_t* take(size_t count) {
    if (!has(count)) return nullptr;
    const uint8_t* p = data_ + at_;
    at_ += count;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t at_;
  size_t end_;
};

// Stores clipped to the picture. Positions are 64-bit so that skips never wrap.
class Canvas {
 public:
  explicit Canvas(const FlicPicture& p) : p_(p) {}

  void copy(uint64_t y, uint64_t x, const uint8_t* source, uint64_t count) const {
    if (y >= p_.height || x >= p_.width) return;
    uint64_t n = std::min<uint64_t>(count, p_.width - x);
    std::memcpy(row(y) + x, source, static_cast<size_t>(n));
  }
  void fill(uint64_t y, uint64_t x, uint8_t value, uint64_t count) const {
    if (y >= p_.height || x >= p_.width) return;
    uint64_t n = std::min<uint64_t>(count, p_.width - x);
    std::memset(row(y) + x, value, static_cast<size_t>(n));
  }
  // `count` copies of a pixel pair.
  void fill_pairs(uint64_t y, uint64_t x, const uint8_t* pair, uint64_t count) const {
    if (y >= p_.height || x >= p_.width) return;
    uint64_t n = std::min<uint64_t>(count * 2, p_.width - x);
    uint8_t* out = row(y) + x;
    for (uint64_t i = 0; i < n; ++i) out[i] = pair[i & 1];
  }
  uint32_t width() const { return p_.width; }
  uint32_t height() const { return p_.height; }
  uint8_t* row(uint64_t y) const { return p_.pixels + static_cast<size_t>(y) * p_.row_step; }

 private:
  const FlicPicture& p_;
};

void decode_palette(Bytes in, uint8_t* palette, bool six_bit) {
  uint32_t packets;
  if (!in.u16(&packets)) return;
  uint32_t colour = 0;
  for (uint32_t k = 0; k < packets; ++k) {
    uint32_t skip, count;
    if (!in.u8(&skip) || !in.u8(&count)) return;
    if (count == 0) count = 256;
    const uint8_t* rgb = in.take(size_t{count} * 3);
    if (!rgb) return;
    colour += skip;
    // Colours past 255 are consumed but not stored: no wrap to colour 0.
    for (uint32_t i = 0; i < count; ++i, ++colour) {
      if (colour >= 256) continue;
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t v = rgb[i * 3 + c];
        if (six_bit) v = ((v & 63) << 2) | ((v & 63) >> 4);
        palette[colour * 3 + c] = static_cast<uint8_t>(v);
      }
    }
  }
}

// Packets of a byte-oriented line: column skip, signed count, bytes.
bool byte_packets(Bytes& in, const Canvas& canvas, uint64_t y, uint32_t packets) {
  uint64_t x = 0;
  for (uint32_t k = 0; k < packets; ++k) {
    uint32_t skip;
    int32_t count;
    if (!in.u8(&skip) || !in.s8(&count)) return false;
    x += skip;
    if (count > 0) {
      const uint8_t* bytes = in.take(count);
      if (!bytes) return false;
      canvas.copy(y, x, bytes, count);
      x += count;
    } else if (count < 0) {
      uint32_t value;
      if (!in.u8(&value)) return false;
      canvas.fill(y, x, static_cast<uint8_t>(value), -count);
      x += -count;
    }
  }
  return true;
}

void decode_byte_delta(Bytes in, const Canvas& canvas) {
  uint32_t first, lines;
  if (!in.u16(&first) || !in.u16(&lines)) return;
  for (uint32_t i = 0; i < lines; ++i) {
    uint32_t packets;
    if (!in.u8(&packets) || !byte_packets(in, canvas, uint64_t{first} + i, packets)) return;
  }
}

void decode_word_delta(Bytes in, const Canvas& canvas) {
  uint32_t lines;
  if (!in.u16(&lines)) return;
  uint64_t y = 0;
  for (uint32_t done = 0; done < lines;) {
    uint32_t word;
    if (!in.u16(&word)) return;
    if ((word & kWordKindMask) == kWordLineSkip) {
      y += 0x10000 - word;
      continue;
    }
    if ((word & kWordKindMask) == kWordLastPixel) {
      // Stored before the line's packets, so a packet writing the same column wins.
      if (canvas.width() > 0) {
        uint8_t last = static_cast<uint8_t>(word);
        canvas.copy(y, canvas.width() - 1, &last, 1);
      }
      if (!in.u16(&word)) return;
    }
    uint64_t x = 0;
    for (uint32_t k = 0; k < word; ++k) {
      uint32_t skip;
      int32_t count;
      if (!in.u8(&skip) || !in.s8(&count)) return;
      x += skip;
      if (count > 0) {
        const uint8_t* pairs = in.take(size_t(count) * 2);
        if (!pairs) return;
        canvas.copy(y, x, pairs, uint64_t(count) * 2);
        x += uint64_t(count) * 2;
      } else if (count < 0) {
        const uint8_t* pair = in.take(2);
        if (!pair) return;
        canvas.fill_pairs(y, x, pair, -count);
        x += uint64_t(-count) * 2;
      }
    }
    ++y;
    ++done;
  }
}

void decode_byte_run(Bytes in, const Canvas& canvas) {
  for (uint32_t y = 0; y < canvas.height(); ++y) {
    uint32_t ignored;
    if (!in.u8(&ignored)) return;
    uint64_t x = 0;
    while (x < canvas.width()) {
      int32_t count;
      if (!in.s8(&count)) return;
      if (count < 0) {
        const uint8_t* bytes = in.take(-count);
        if (!bytes) return;
        canvas.copy(y, x, bytes, -count);
        x += -count;
      } else if (count > 0) {
        uint32_t value;
        if (!in.u8(&value)) return;
        canvas.fill(y, x, static_cast<uint8_t>(value), count);
        x += count;
      }
    }
  }
}

void decode_copy(Bytes in, const Canvas& canvas) {
  for (uint32_t y = 0; y < canvas.height(); ++y) {
    const uint8_t* line = in.take(canvas.width());
    if (!line) return;
    canvas.copy(y, 0, line, canvas.width());
  }
}

void decode_black(const Canvas& canvas) {
  for (uint32_t y = 0; y < canvas.height(); ++y) canvas.fill(y, 0, 0, canvas.width());
}

}  // namespace

bool decode_frame_body(const uint8_t* body, size_t size, uint32_t sub_chunks, const FlicPicture& picture,
                       uint8_t* palette) {
  const Canvas canvas(picture);
  bool palette_met = false;
  size_t at = 0;
  for (uint32_t k = 0; k < sub_chunks; ++k) {
    if (size - at < kSubChunkHeaderBytes || at > size) break;
    const uint32_t chunk_size = load32(body + at);
    const uint16_t type = load16(body + at + 4);
    // Reads are bounded by the body, not by the declared size.
    Bytes in(body, at + kSubChunkHeaderBytes, size);
    switch (type) {
      case kPalette256:
      case kPalette64:
        decode_palette(in, palette, type == kPalette64);
        palette_met = true;
        break;
      case kWordDelta: decode_word_delta(in, canvas); break;
      case kByteDelta: decode_byte_delta(in, canvas); break;
      case kBlack: decode_black(canvas); break;
      case kByteRun: decode_byte_run(in, canvas); break;
      case kCopy: decode_copy(in, canvas); break;
      default: break;
    }
    // A size below its own header cannot lead anywhere: the frame's sub-chunks end there.
    if (chunk_size < kSubChunkHeaderBytes || chunk_size > size - at) break;
    at += chunk_size;
  }
  return palette_met;
}

}  // namespace vidkit::flic
