// The files back end on Windows: kernel file handles with the share modes of the bit file.
#include <windows.h>

#include <cstdint>

#include "vidkit/util/file_ops.h"

namespace vidkit {
namespace {

HANDLE handle_of(FileHandle file) { return static_cast<HANDLE>(file); }

// Opening an existing file lets others read it. kCreate shares nothing, so no one else can open
// the file while it is written, and kCreateSharedRead lets readers in. CREATE_ALWAYS empties an
// existing file.
FileHandle win32_open(void*, const char* name, FileOpenKind kind) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (kind) {
    case FileOpenKind::kReadOnly: flags |= FILE_FLAG_SEQUENTIAL_SCAN; break;
    case FileOpenKind::kReadWrite:
      access |= GENERIC_WRITE;
      flags |= FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case FileOpenKind::kCreate:
      access |= GENERIC_WRITE;
      share = 0;
      disposition = CREATE_ALWAYS;
      break;
    case FileOpenKind::kCreateSharedRead:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
  }
  HANDLE file = CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
  static_assert(sizeof(HANDLE) == sizeof(FileHandle));
  // kNoFile takes the place of INVALID_HANDLE_VALUE, so callers test only for kNoFile.
  return file == INVALID_HANDLE_VALUE ? kNoFile : static_cast<FileHandle>(file);
}

void win32_close(FileHandle file) { CloseHandle(handle_of(file)); }

// ReadFile can return fewer bytes than asked for. The loop keeps going until count is reached, and
// a read of 0 bytes, which is end of file, or a failure stops it with the total so far.
uint32_t win32_read(FileHandle file, void* destination, uint32_t count) {
  auto* at = static_cast<char*>(destination);
  uint32_t total = 0;
  while (total < count) {
    DWORD got = 0;
    if (!ReadFile(handle_of(file), at + total, count - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

uint32_t win32_write(FileHandle file, const void* source, uint32_t count) {
  DWORD put = 0;
  // A single call; on failure the bytes WriteFile reports are still returned, so the caller sees a
  // short count.
  if (!WriteFile(handle_of(file), source, count, &put, nullptr)) return put;
  return put;
}

bool win32_seek(FileHandle file, uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  // Positions above INT64_MAX turn negative in the cast and are refused, the same limit as on
  // POSIX.
  if (to.QuadPart < 0) return false;
  return SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN) != 0;
}

bool win32_size(FileHandle file, uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle_of(file), &value)) return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool win32_commit(FileHandle file) { return FlushFileBuffers(handle_of(file)) != 0; }

bool win32_get_write_time(FileHandle file, uint64_t* time) {
  FILETIME written;
  if (!GetFileTime(handle_of(file), nullptr, nullptr, &written)) return false;
  *time = uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
  return true;
}

bool win32_set_times(FileHandle file, uint64_t time) {
  FILETIME value;
  value.dwLowDateTime = static_cast<DWORD>(time);
  value.dwHighDateTime = static_cast<DWORD>(time >> 32);
  // One value is used for creation, access and write time alike.
  return SetFileTime(handle_of(file), &value, &value, &value) != 0;
}

FileNameResult name_result(BOOL done) {
  if (done) return kNameDone;
  DWORD error = GetLastError();
  // A missing directory along the path also counts as a missing file.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kNameMissing : kNameFailed;
}

FileNameResult win32_erase(void*, const char* name) { return name_result(DeleteFileA(name)); }

FileNameResult win32_rename(void*, const char* new_name, const char* existing_name) {
  // MoveFileA fails when new_name already exists, so an existing file is never replaced.
  return name_result(MoveFileA(existing_name, new_name));
}

const FileOps win32_file_ops = {
    nullptr,      win32_open,   win32_close,          win32_read,      win32_write, win32_seek,
    win32_size,   win32_commit, win32_get_write_time, win32_set_times, win32_erase, win32_rename,
};

}  // namespace

const FileOps& platform_file_ops() { return win32_file_ops; }

}  // namespace vidkit
