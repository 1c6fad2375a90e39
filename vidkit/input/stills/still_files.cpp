/*
 * Reads and writes still-image files through the FileOps table. read_at does positioned reads in
 * pieces of at most 2^24 bytes, so each count fits the table's 32-bit read size. The two readers
 * reach it through OpenFile, which closes its handle on every return path. FileSink gathers
 * written bytes in a 64 KB buffer and writes it out when full and at finish. It keeps the first
 * refused write in failed_ for finish to report.
 */
#include "vidkit/input/stills/still_files.h"

#include <cstring>

#include "vidkit/vidkit.h"

namespace vidkit::stills {

namespace {

constexpr uint32_t kReadChunk = uint32_t{1} << 24;
constexpr size_t kWriteBuffer = 65536;

// Reads up to `count` bytes at `position`; answers how many came.
size_t read_at(const FileOps& ops, FileHandle file, uint64_t position, uint8_t* destination, size_t count) {
  // A failed seek counts as nothing read, so callers see a short read, not an error.
  if (!ops.seek(file, position)) return 0;
  size_t done = 0;
  while (done < count) {
    size_t left = count - done;
    uint32_t ask = left < kReadChunk ? uint32_t(left) : kReadChunk;
    uint32_t got = ops.read(file, destination + done, ask);
    done += got;
    if (got < ask) break;
  }
  return done;
}

class OpenFile {
 public:
  OpenFile(const FileOps& ops, const char* name) : ops_(ops) {
    // A null name leaves file_ at kNoFile, which both readers report as KIT_NO_FILE.
    if (name) file_ = ops.open(ops.context, name, FileOpenKind::kReadOnly);
  }
  ~OpenFile() {
    if (file_ != kNoFile) ops_.close(file_);
  }
  bool is_open() const { return file_ != kNoFile; }
  FileHandle handle() const { return file_; }

 private:
  const FileOps& ops_;
  FileHandle file_ = kNoFile;
};

}  // namespace

int32_t read_whole_file(const FileOps& ops, const char* name, ByteBuffer* bytes) {
  OpenFile file(ops, name);
  if (!file.is_open()) return KIT_NO_FILE;
  uint64_t size = 0;
  if (!ops.size(file.handle(), &size)) return KIT_READ_ERROR;
  // The SIZE_MAX / 2 bound also keeps the size_t casts below exact on 32-bit builds.
  if (size > kMaxFileBytes || size > SIZE_MAX / 2) return KIT_TOO_LARGE;
  if (!bytes->allocate(size_t(size), false)) return KIT_NO_MEMORY;
  bytes->shrink(read_at(ops, file.handle(), 0, bytes->data(), size_t(size)));
  return KIT_OK;
}

int32_t read_glimpse(const FileOps& ops, const char* name, GlimpseBytes* bytes) {
  OpenFile file(ops, name);
  if (!file.is_open()) return KIT_NO_FILE;
  uint64_t size = 0;
  if (!ops.size(file.handle(), &size)) return KIT_READ_ERROR;
  size_t head = size < kGlimpseHead ? size_t(size) : kGlimpseHead;
  // A file below both sizes is read whole twice: a 500-byte file gives a head and a tail of 500,
  // the tail read starting at position 0.
  size_t tail = size < kGlimpseTail ? size_t(size) : kGlimpseTail;
  if (!bytes->head.allocate(head, false) || !bytes->tail.allocate(tail, false)) return KIT_NO_MEMORY;
  bytes->head.shrink(read_at(ops, file.handle(), 0, bytes->head.data(), head));
  bytes->tail.shrink(read_at(ops, file.handle(), size - tail, bytes->tail.data(), tail));
  bytes->glimpse.head = bytes->head.view();
  bytes->glimpse.tail = bytes->tail.view();
  bytes->glimpse.size = size;
  return KIT_OK;
}

FileSink::~FileSink() {
  if (file_ != kNoFile) ops_.close(file_);
}

int32_t FileSink::create(const char* name) {
  if (!name) return KIT_NO_FILE;
  // The buffer is allocated before the open, so a memory failure creates no file.
  if (!buffer_.allocate(kWriteBuffer, false)) return KIT_NO_MEMORY;
  file_ = ops_.open(ops_.context, name, FileOpenKind::kCreate);
  if (file_ == kNoFile) return KIT_NO_FILE;
  // Only the pointer is kept; finish erases by it, so the name must stay valid until then.
  name_ = name;
  return KIT_OK;
}

bool FileSink::flush() {
  // Once a write has failed, buffered bytes are dropped rather than written, and used_ is reset
  // either way.
  if (used_ && !failed_ && ops_.write(file_, buffer_.data(), uint32_t(used_)) != used_) failed_ = true;
  used_ = 0;
  return !failed_;
}

bool FileSink::put(const void* bytes, size_t count) {
  auto* p = static_cast<const uint8_t*>(bytes);
  while (count && !failed_) {
    if (used_ == kWriteBuffer && !flush()) break;
    size_t n = count < kWriteBuffer - used_ ? count : kWriteBuffer - used_;
    std::memcpy(buffer_.data() + used_, p, n);
    used_ += n;
    p += n;
    count -= n;
  }
  return !failed_;
}

int32_t FileSink::finish(int32_t result) {
  // Without an open file there is nothing to flush or erase; an otherwise successful result still
  // becomes KIT_WRITE_ERROR.
  if (file_ == kNoFile) return result == KIT_OK ? KIT_WRITE_ERROR : result;
  flush();
  ops_.close(file_);
  file_ = kNoFile;
  if (result == KIT_OK && failed_) result = KIT_WRITE_ERROR;
  if (result != KIT_OK) ops_.erase(ops_.context, name_);
  return result;
}

}  // namespace vidkit::stills
