// Reads a Skarn bitstream (tree data, a video part, a compressed sound part): bytes from the first
// on, least significant bit first. The bits wait in a 32-bit buffer topped up 16 at a time; bits
// past the end of the data are zeros, and nothing past it is ever read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::skarn {

class SkarnBitReader {
 public:
  SkarnBitReader(const uint8_t* data, size_t bytes) : next_(data), end_(data + bytes) {}

  // At least 16 bits in the buffer.
  void top_up() {
    if (count_ < 16) {
      bits_ |= next_16() << count_;
      count_ += 16;
      fed_ += 16;
    }
  }

  // The next n bits (0 to 16), first bit lowest, without consuming them; needs top_up() first.
  uint32_t peek(int n) const { return bits_ & ((1u << n) - 1); }
  void skip(int n) {
    bits_ >>= n;
    count_ -= n;
  }

  // A field of n bits (0 to 16), its first bit the least significant.
  uint32_t read(int n) {
    top_up();
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  uint32_t bit() { return read(1); }

  // Bits consumed so far, zero bits past the end included.
  uint64_t bits_read() const { return fed_ - static_cast<uint64_t>(count_); }

 private:
  uint32_t next_16() {
    if (end_ - next_ >= 2) {
      uint32_t v = next_[0] | (uint32_t{next_[1]} << 8);
      next_ += 2;
      return v;
    }
    if (next_ < end_) return *next_++;
    return 0;
  }

  const uint8_t* next_;
  const uint8_t* end_;
  uint32_t bits_ = 0;
  int count_ = 0;
  uint64_t fed_ = 0;
};

}  // namespace vidkit::skarn
