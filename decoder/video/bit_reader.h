// Reads a plane bitstream: 32-bit little-endian words, least significant bit first. Looking
// ahead past the end of the data sees zero bits; consuming them marks the reader overrun, which
// the plane decoder treats as corrupt data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerva::video {

class BitReader {
 public:
  BitReader(const uint8_t* begin, const uint8_t* end)
      : data_(begin), size_bits_(end > begin ? static_cast<uint64_t>(end - begin) * 8 : 0) {}

  // The next n bits (0 to 32) without consuming them.
  uint32_t peek(int n) const {
    if (n == 0) return 0;
    uint64_t byte = position_ >> 3;
    uint64_t window;
    if (byte + 8 <= (size_bits_ >> 3)) {
      std::memcpy(&window, data_ + byte, 8);
      window = from_little_endian(window);
    } else {
      window = 0;
      for (uint64_t i = byte, shift = 0; i < (size_bits_ >> 3) && shift < 64; ++i, shift += 8)
        window |= uint64_t{data_[i]} << shift;
    }
    window >>= position_ & 7;
    return static_cast<uint32_t>(window & ((uint64_t{1} << n) - 1));
  }

  void skip(int n) { position_ += static_cast<uint64_t>(n); }

  uint32_t read(int n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }

  bool bit() { return read(1) != 0; }

  // True once more bits were consumed than the data holds.
  bool overrun() const { return position_ > size_bits_; }

  // The byte offset just past the last word from which a bit was taken.
  uint64_t end_offset() const { return ((position_ + 31) / 32) * 4; }

  uint64_t position() const { return position_; }

 private:
  static uint64_t from_little_endian(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(v);
#else
    return v;
#endif
  }

  const uint8_t* data_;
  uint64_t size_bits_;
  uint64_t position_ = 0;
};

}  // namespace zerva::video
