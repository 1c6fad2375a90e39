// Reading raw frame files through the bit file: the header at open, then one frame's records per
// read into an 8-bit picture whose rows are a row step apart.
#pragma once

#include <cstdint>
#include <memory>

#include "vidkit/input/raw/raw_format.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::raw {

inline constexpr int32_t kRawFileBuffer = 16384;

struct RawFrameRead {
  bool pixels = false;   // a pixel record stored bytes
  bool palette = false;  // a palette record changed the palette
};

class RawReader {
 public:
  // Null when the file does not open or is not a raw file.
  static std::unique_ptr<RawReader> open(const FileOps& ops, const char* name);
  ~RawReader();
  RawReader(const RawReader&) = delete;
  RawReader& operator=(const RawReader&) = delete;

  const RawHeader& header() const { return header_; }

  // Reads records up to the end of one frame: palette records into `palette` (768 bytes), the
  // pixel record into `picture`, row y at picture + y * row_step (row_step >= width). A file
  // that ends early ends the frame: a cut record kind or palette stores nothing, a cut pixel
  // record stores the bytes that arrived.
  RawFrameRead read_frame(uint8_t* picture, intptr_t row_step, uint8_t* palette);

  // Back to the first record.
  void rewind();
  // No record is left to read.
  bool at_end() const;

 private:
  explicit RawReader(QELFile* file) : file_(file) {}
  QELFile* file_;
  RawHeader header_;
};

}  // namespace vidkit::raw
