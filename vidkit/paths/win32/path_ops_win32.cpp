// Paths on Windows: drives, '\' and ':' separate; '/' is left to the system.
#include <direct.h>
#include <windows.h>

#include "vidkit/util/path_ops.h"

namespace vidkit {

namespace {

bool win32_full_path(const char* path, char* out, size_t size) {
  const DWORD length = GetFullPathNameA(path, static_cast<DWORD>(size), out, nullptr);
  return length > 0 && length < size;
}

PathKind win32_kind(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
}

// The runtime's change of directory also records it as its drive's current directory, so that
// "D:name" later means the same place.
bool win32_change_directory(const char* path) { return _chdir(path) == 0; }

bool win32_file_size(const char* path, uint64_t* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER bytes;
  const bool known = GetFileSizeEx(file, &bytes) != 0;
  CloseHandle(file);
  if (!known) return false;
  *size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

constexpr PathOps kWin32PathOps = {'\\', false, true, win32_full_path, win32_kind,
                                   win32_change_directory, win32_file_size};

}  // namespace

const PathOps& platform_path_ops() { return kWin32PathOps; }

}  // namespace vidkit
