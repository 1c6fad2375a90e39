// The bit file over a table of file operations. The QELFile exports run these with the
// platform's table; tests and fuzz targets give a memory-backed one.
#pragma once

#include <cstdint>

#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit {

constexpr uint32_t kMaxFileBuffer = 64u << 20;  // larger buffer sizes are taken as this
constexpr uint32_t kMaxFileName = 259;          // characters, without the NUL

// Null for a null or over-long name, a mode code other than 250 or 251, no memory, or a file the
// table cannot open.
QELFile* bit_file_open(const FileOps& ops, int32_t buffer_size, const char* name, uint32_t mode_code);
QELFile* bit_file_create(const FileOps& ops, int32_t buffer_size, const char* name, bool share_read);

// The buffer size a buffer-size argument asks for: its magnitude, at most kMaxFileBuffer.
uint32_t bit_file_buffer_bytes(int32_t buffer_size);

// The byte fast paths of QELFileGet8 and QELFilePut8, inline for the library's own byte loops;
// anything else goes through the exports.
inline uint32_t get8(QELFile* file) {
  if (file->buffer && file->mode == 0 && file->bit_count == 0 && file->cursor < file->limit)
    return file->buffer[file->cursor++];
  return QELFileGet8(file);
}

inline void put8(QELFile* file, uint32_t value) {
  if (file->buffer && file->mode == 1 && file->bit_count == 0 && file->cursor < file->limit) {
    file->buffer[file->cursor++] = static_cast<uint8_t>(value);
    return;
  }
  QELFilePut8(file, value);
}

}  // namespace vidkit
