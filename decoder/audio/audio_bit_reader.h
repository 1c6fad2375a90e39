// Reads an audio block's fields: 32-bit little-endian words, least significant bit first. A block
// ends at the end of the last word it took bits from. Words beyond the end of the data read as
// zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerva {

class AudioBitReader {
 public:
  AudioBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // n from 1 to 32.
  uint32_t read(int n) {
    if (count_ < n) {
      bits_ |= uint64_t{load_word()} << count_;
      count_ += 32;
    }
    uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  // Makes sure at least 32 bits are held, so that reads totalling 32 bits need no check.
  void top_up() {
    if (count_ < 32) {
      bits_ |= uint64_t{load_word()} << count_;
      count_ += 32;
    }
  }
  uint32_t read_held(int n) {
    uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  // Bytes from the start to the end of the last word any bit was taken from (may pass the
  // data's size). Words loaded ahead by top_up() but not yet used do not count.
  size_t consumed() const {
    size_t used_bits = position_ * 8 - static_cast<size_t>(count_);
    return (used_bits + 31) / 32 * 4;
  }

 private:
  uint32_t load_word() {
    uint32_t word = 0;
    if (position_ + 4 <= size_) {
      std::memcpy(&word, data_ + position_, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word = __builtin_bswap32(word);
#endif
    } else {
      for (size_t i = 0; i < 4 && position_ + i < size_; ++i) word |= uint32_t{data_[position_ + i]} << (8 * i);
    }
    position_ += 4;
    return word;
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;
};

}  // namespace zerva
