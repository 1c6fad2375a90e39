// The bytes a native decoder reads: a file, or a block in memory (tests and fuzz targets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vidkit::stills::native {

class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to `count` bytes; fewer at the end.
  virtual size_t read(void* destination, size_t count) = 0;
  virtual bool seek(uint64_t position) = 0;
  virtual uint64_t position() const = 0;
  virtual uint64_t size() const = 0;
};

class MemoryInput final : public ByteInput {
 public:
  MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(void* destination, size_t count) override;
  bool seek(uint64_t position) override;
  uint64_t position() const override { return at_; }
  uint64_t size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FileInput final : public ByteInput {
 public:
  explicit FileInput(const char* name);
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  bool is_open() const { return file_ != nullptr; }
  size_t read(void* destination, size_t count) override;
  bool seek(uint64_t position) override;
  uint64_t position() const override { return at_; }
  uint64_t size() const override { return size_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t at_ = 0;
};

}  // namespace vidkit::stills::native
