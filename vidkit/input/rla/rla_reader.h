// RLA files through the bit file: the header and line table at open; the line data read into
// memory for each decode and freed afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vidkit/input/rla/rla_decoder.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::rla {

// The line data of one decode, owned by the caller while the decoder runs.
struct RlaLineData {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

class RlaReader {
 public:
  // Null when the file does not open, its header is refused, or it is shorter than its header
  // and line table.
  static std::unique_ptr<RlaReader> open(const FileOps& ops, const char* name);
  ~RlaReader();
  RlaReader(const RlaReader&) = delete;
  RlaReader& operator=(const RlaReader&) = delete;

  const RlaLayout& layout() const { return layout_; }
  const uint32_t* offsets() const { return offsets_.data(); }
  // Bytes after the line table.
  uint64_t data_size() const { return data_size_; }

  // The line data; false when it cannot be held in memory or read.
  bool read_line_data(RlaLineData* data);

 private:
  explicit RlaReader(QELFile* file) : file_(file) {}
  QELFile* file_;
  RlaLayout layout_;
  std::vector<uint32_t> offsets_;
  uint64_t data_size_ = 0;
};

}  // namespace vidkit::rla
