// Writes audio block fields: 32-bit little-endian words filled from the least significant bit,
// each field least significant bit first. Bits beyond the buffer's room are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/core/movie_format.h"

namespace zerva {

class AudioBitWriter {
 public:
  AudioBitWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  // n from 0 to 32; value holds no bits above n.
  void write(uint32_t value, int n) {
    pending_ |= uint64_t{value} << count_;
    count_ += n;
    if (count_ >= 32) {
      flush_word(static_cast<uint32_t>(pending_));
      pending_ >>= 32;
      count_ -= 32;
    }
  }

  // Completes the last word with zero bits; answers the bytes written (a multiple of 4).
  size_t finish() {
    if (count_ > 0) {
      flush_word(static_cast<uint32_t>(pending_));
      pending_ = 0;
      count_ = 0;
    }
    return size_;
  }

  bool overflowed() const { return overflowed_; }

 private:
  void flush_word(uint32_t word) {
    if (size_ + 4 <= capacity_) {
      store_le32(buffer_ + size_, word);
      size_ += 4;
    } else {
      overflowed_ = true;
    }
  }

  uint8_t* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  uint64_t pending_ = 0;
  int count_ = 0;
  bool overflowed_ = false;
};

}  // namespace zerva
