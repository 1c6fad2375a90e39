/*
 * Implements the two byte sources. MemoryInput clamps reads and seeks to its block. FileInput
 * measures the file once when it opens, then tracks its position from the bytes read and the seeks
 * that succeed.
 */
#include "vidkit/input/stills/codecs/native/byte_input.h"

#include <algorithm>
#include <cstring>

namespace vidkit::stills::native {

size_t MemoryInput::read(void* destination, size_t count) {
  // At the end of the block, n is 0, nothing is copied and 0 is returned.
  const size_t n = std::min(count, size_ - at_);
  if (n) std::memcpy(destination, data_ + at_, n);
  at_ += n;
  return n;
}

bool MemoryInput::seek(uint64_t position) {
  // Seeking exactly to the end is allowed, and reads from there return 0.
  if (position > size_) return false;
  at_ = size_t(position);
  return true;
}

FileInput::FileInput(const char* name) {
  file_ = std::fopen(name, "rb");
  if (!file_) return;
  if (fseeko(file_, 0, SEEK_END) == 0) {
    const off_t end = ftello(file_);
    // A failed or non-positive size leaves size_ at 0.
    size_ = end > 0 ? uint64_t(end) : 0;
  }
  fseeko(file_, 0, SEEK_SET);
}

FileInput::~FileInput() {
  if (file_) std::fclose(file_);
}

size_t FileInput::read(void* destination, size_t count) {
  const size_t n = std::fread(destination, 1, count, file_);
  at_ += n;
  return n;
}

bool FileInput::seek(uint64_t position) {
  if (fseeko(file_, off_t(position), SEEK_SET) != 0) return false;
  at_ = position;
  return true;
}

}  // namespace vidkit::stills::native
