// The table of file operations under the bit file. The platform's table (Win32 or POSIX) is
// linked in by the back end; tests and fuzz targets hand the bit file a memory-backed table.
#pragma once

#include <cstdint>

namespace vidkit {

// A handle as the QELFile record stores it; kNoFile marks a closed file.
using FileHandle = void*;
inline FileHandle const kNoFile = reinterpret_cast<FileHandle>(~uintptr_t{0});

enum class FileOpenKind {
  kReadOnly,         // existing file; others may read it too; sequential reading expected
  kReadWrite,        // existing file, read and write; others may read it too
  kCreate,           // created or truncated, read and write, shared with nobody
  kCreateSharedRead  // as kCreate, but others may read it while it is written
};

// Results of erase and rename.
enum FileNameResult : uint32_t { kNameDone = 0, kNameMissing = 1, kNameFailed = 2 };

struct FileOps {
  void* context;
  FileHandle (*open)(void* context, const char* name, FileOpenKind kind);  // kNoFile on failure
  void (*close)(FileHandle file);
  // Whole transfers unless the file ends or the system refuses; bytes moved (0 on failure).
  uint32_t (*read)(FileHandle file, void* destination, uint32_t count);
  uint32_t (*write)(FileHandle file, const void* source, uint32_t count);
  bool (*seek)(FileHandle file, uint64_t position);
  bool (*size)(FileHandle file, uint64_t* size);  // leaves the file pointer where it is
  bool (*commit)(FileHandle file);                // the system's buffers to the disk
  // Times in the system's file time: 100-nanosecond units since 1601.
  bool (*get_write_time)(FileHandle file, uint64_t* time);
  bool (*set_times)(FileHandle file, uint64_t time);  // creation, access and write
  FileNameResult (*erase)(void* context, const char* name);
  FileNameResult (*rename)(void* context, const char* new_name, const char* existing_name);
};

// The platform's table, from the files back end linked into the build.
const FileOps& platform_file_ops();

}  // namespace vidkit
