// Writes a plane bitstream: 32-bit little-endian words filled from the least significant bit.
#pragma once

#include <cstdint>
#include <vector>

namespace zrvenc {

class BitWriter {
 public:
  // The low n bits of value (n from 0 to 32), bit 0 first.
  void put(uint32_t value, int n) {
    if (n == 0) return;
    accumulator_ |= (uint64_t{value} & ((uint64_t{1} << n) - 1)) << held_;
    held_ += n;
    while (held_ >= 32) flush_word();
    bits_ += static_cast<uint64_t>(n);
  }
  void bit(bool b) { put(b ? 1 : 0, 1); }

  uint64_t bit_count() const { return bits_; }

  // Pads to the next word boundary and answers the bytes.
  std::vector<uint8_t> finish() {
    if (held_ > 0) flush_word();
    held_ = 0;
    return std::move(bytes_);
  }

 private:
  void flush_word() {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(accumulator_ >> (8 * i)));
    accumulator_ >>= 32;
    held_ = held_ >= 32 ? held_ - 32 : 0;
  }

  std::vector<uint8_t> bytes_;
  uint64_t accumulator_ = 0;
  int held_ = 0;
  uint64_t bits_ = 0;
};

}  // namespace zrvenc
