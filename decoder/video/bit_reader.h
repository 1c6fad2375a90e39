// Reads a plane bitstream: 32-bit little-endian words, least significant bit first. Looking
// ahead past the end of the data sees zero bits; consuming them marks the reader overrun, which
// the plane decoder treats as corrupt data.
//
// The next bits wait in a 64-bit cache, refilled with one unaligned load whenever a look-ahead
// wants more than it holds, so most reads are a mask and a shift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerva::video {

class BitReader {
 public:
  BitReader(const uint8_t* begin, const uint8_t* end)
      : data_(begin), size_bytes_(end > begin ? static_cast<uint64_t>(end - begin) : 0) {}

  // The next n bits (0 to 32) without consuming them.
  uint32_t peek(int n) {
    if (cached_ < n) refill();
    return static_cast<uint32_t>(cache_ & ((uint64_t{1} << n) - 1));
  }

  void skip(int n) {
    cache_ >>= n;
    cached_ -= n;
  }

  uint32_t read(int n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }

  bool bit() { return read(1) != 0; }

  // True once more bits were consumed than the data holds.
  bool overrun() const { return position() > size_bytes_ * 8; }

  // The byte offset just past the last word from which a bit was taken.
  uint64_t end_offset() const { return ((position() + 31) / 32) * 4; }

  // Bits consumed.
  uint64_t position() const { return cache_end_ - static_cast<uint64_t>(static_cast<int64_t>(cached_)); }

 private:
  // At least 57 bits from the position on; the bytes past the end are zeros.
  void refill() {
    const uint64_t position = this->position();
    uint64_t byte = position >> 3;
    uint64_t window;
    if (byte + 8 <= size_bytes_) {
      std::memcpy(&window, data_ + byte, 8);
      window = from_little_endian(window);
    } else {
      window = 0;
      for (uint64_t i = byte, shift = 0; i < size_bytes_; ++i, shift += 8) window |= uint64_t{data_[i]} << shift;
    }
    int used = static_cast<int>(position & 7);
    cache_ = window >> used;
    cached_ = 64 - used;
    cache_end_ = byte * 8 + 64;
  }

  static uint64_t from_little_endian(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(v);
#else
    return v;
#endif
  }

  const uint8_t* data_;
  uint64_t size_bytes_;
  uint64_t cache_ = 0;
  uint64_t cache_end_ = 0;  // the bit position just past the cache
  int cached_ = 0;          // bits in cache_; negative after skipping past them, which the next look-ahead mends
};

}  // namespace zerva::video
