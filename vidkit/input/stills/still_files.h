// Still-image files through a table of file operations: whole reads for the loaders, the start
// and end of a file for the information calls, and buffered writes for the savers.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/util/file_ops.h"

namespace vidkit::stills {

// No picture the kit can hold needs a bigger file (2^31 bytes of pixels, run coding at worst
// doubling them).
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 32;

// The whole file: KIT_NO_FILE when it cannot be opened, KIT_TOO_LARGE above kMaxFileBytes,
// KIT_NO_MEMORY. A file that reads short is handed on as far as it was read.
int32_t read_whole_file(const FileOps& ops, const char* name, ByteBuffer* bytes);

// The first kGlimpseHead and last kGlimpseTail bytes of a file.
struct GlimpseBytes {
  ByteBuffer head, tail;
  FileGlimpse glimpse;
};
int32_t read_glimpse(const FileOps& ops, const char* name, GlimpseBytes* bytes);

// A created file, written through a 64 KB buffer. finish answers KIT_WRITE_ERROR, and erases
// the file, when anything was refused or `result` already is an error.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(const FileOps& ops) : ops_(ops) {}
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  int32_t create(const char* name);  // KIT_OK, KIT_NO_FILE or KIT_NO_MEMORY
  bool put(const void* bytes, size_t count) override;
  int32_t finish(int32_t result);

 private:
  bool flush();

  const FileOps& ops_;
  const char* name_ = nullptr;
  FileHandle file_ = kNoFile;
  ByteBuffer buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace vidkit::stills
