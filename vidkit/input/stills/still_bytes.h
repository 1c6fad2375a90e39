// Bytes of still-image files: little-endian fields read inside bounds, and the sink the writers
// put their files into. The parsers see files only as bytes, so they run on memory alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace vidkit::stills {

using ByteView = std::span<const uint8_t>;

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// What an information call looks at: the start of the file, its last bytes and its size. For a
// file in memory both views lie inside the whole.
struct FileGlimpse {
  ByteView head;
  ByteView tail;
  uint64_t size = 0;
};

// How much of a file the information calls read from its start and from its end.
constexpr size_t kGlimpseHead = 65536;
constexpr size_t kGlimpseTail = 1024;

inline FileGlimpse glimpse_of(ByteView whole) {
  FileGlimpse glimpse;
  glimpse.head = whole;
  glimpse.tail = whole.last(whole.size() < kGlimpseTail ? whole.size() : kGlimpseTail);
  glimpse.size = whole.size();
  return glimpse;
}

// A working block that answers failure instead of throwing: nothing is thrown across the kit's
// exports.
class ByteBuffer {
 public:
  // Zeroed unless the caller fills every byte itself.
  bool allocate(size_t size, bool zeroed = true) {
    if (zeroed)
      bytes_.reset(new (std::nothrow) uint8_t[size ? size : 1]());
    else
      bytes_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    size_ = bytes_ ? size : 0;
    return bytes_ != nullptr;
  }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  ByteView view() const { return ByteView(bytes_.get(), size_); }
  void shrink(size_t size) {
    if (size < size_) size_ = size;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// A sequential reader that never passes the end of its bytes: a read past it answers zeros and
// marks the reader short.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : data_(bytes.data()), size_(bytes.size()) {}
  size_t remaining() const { return size_ - at_; }
  bool short_read() const { return short_; }
  uint8_t byte() {
    if (at_ < size_) return data_[at_++];
    short_ = true;
    return 0;
  }
  // Copies up to `count` bytes; answers how many were there.
  size_t take(uint8_t* destination, size_t count) {
    size_t n = count < remaining() ? count : remaining();
    if (n) std::memcpy(destination, data_ + at_, n);  // an empty view may have no data pointer
    at_ += n;
    if (n < count) short_ = true;
    return n;
  }
  void skip(size_t count) {
    if (count > remaining()) {
      at_ = size_;
      short_ = true;
    } else {
      at_ += count;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool short_ = false;
};

// Where the writers put a file, in order. put answers false once anything was refused.
class ByteSink {
 public:
  virtual bool put(const void* bytes, size_t count) = 0;

 protected:
  ~ByteSink() = default;
};

// A file in memory, for tests and fuzz targets.
class VectorSink final : public ByteSink {
 public:
  bool put(const void* bytes, size_t count) override {
    auto* p = static_cast<const uint8_t*>(bytes);
    this->bytes.insert(this->bytes.end(), p, p + count);
    return true;
  }
  std::vector<uint8_t> bytes;
};

}  // namespace vidkit::stills
