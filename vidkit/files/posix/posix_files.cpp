// The files back end on POSIX systems. There are no share modes; file times are the
// modification and access times (there is no creation time).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "vidkit/util/file_ops.h"

namespace vidkit {
namespace {

// File times count 100-nanosecond units from 1601; Unix times seconds from 1970.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;

// Handles are file descriptors stored in the pointer value; this undoes posix_open's cast.
int descriptor(FileHandle file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)); }

FileHandle posix_open(void*, const char* name, FileOpenKind kind) {
  int flags = O_CLOEXEC;
  switch (kind) {
    case FileOpenKind::kReadOnly: flags |= O_RDONLY; break;
    case FileOpenKind::kReadWrite: flags |= O_RDWR; break;
    case FileOpenKind::kCreate:
    // Both create kinds are the same here, since there are no share modes; O_TRUNC empties an
    // existing file.
    case FileOpenKind::kCreateSharedRead: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // The 0666 mode only matters when the file is created, and the process umask still applies to
  // it.
  int fd = ::open(name, flags, 0666);
  if (fd < 0) return kNoFile;
  struct stat info;
  // open can succeed on a directory when only reading, so fstat is used to turn directories away
  // as not files.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kNoFile;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  // The sequential hint is only given for existing files that get opened to be read.
  if (kind == FileOpenKind::kReadOnly || kind == FileOpenKind::kReadWrite) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return reinterpret_cast<FileHandle>(static_cast<intptr_t>(fd));
}

void posix_close(FileHandle file) { ::close(descriptor(file)); }

// Short reads are repeated until count is reached. EINTR is retried. End of file or an error stops
// the loop with what was got: count 100, reads of 60 then 0 give 60.
uint32_t posix_read(FileHandle file, void* destination, uint32_t count) {
  auto* at = static_cast<char*>(destination);
  uint32_t total = 0;
  while (total < count) {
    ssize_t got = ::read(descriptor(file), at + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<uint32_t>(got);
  }
  return total;
}

// Same loop as posix_read: a short write continues from where it stopped, and the total so far is
// returned on error.
uint32_t posix_write(FileHandle file, const void* source, uint32_t count) {
  auto* at = static_cast<const char*>(source);
  uint32_t total = 0;
  while (total < count) {
    ssize_t put = ::write(descriptor(file), at + total, count - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    total += static_cast<uint32_t>(put);
  }
  return total;
}

bool posix_seek(FileHandle file, uint64_t position) {
  // off_t is signed, so larger positions would turn negative in the cast.
  if (position > uint64_t(INT64_MAX)) return false;
  return lseek(descriptor(file), static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool posix_size(FileHandle file, uint64_t* size) {
  struct stat info;
  if (fstat(descriptor(file), &info) != 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool posix_commit(FileHandle file) { return fsync(descriptor(file)) == 0; }

bool posix_get_write_time(FileHandle file, uint64_t* time) {
  struct stat info;
  if (fstat(descriptor(file), &info) != 0) return false;
  // A time of 1970-01-01 00:00:00 gives 116444736000000000; times before 1601 come out negative
  // and are clamped to 0 below.
  int64_t units = int64_t{info.st_mtim.tv_sec} * 10000000 + info.st_mtim.tv_nsec / 100 + kUnixEpochInFileTime;
  *time = units < 0 ? 0 : static_cast<uint64_t>(units);
  return true;
}

bool posix_set_times(FileHandle file, uint64_t time) {
  // The same time is set as both access and modification time.
  int64_t since_1970 = static_cast<int64_t>(time) - kUnixEpochInFileTime;
  // Floor division, so that times before 1970 keep a non-negative fraction.
  int64_t seconds = since_1970 / 10000000;
  // With since_1970 = -5 (500 ns before 1970), seconds becomes -1 and rest 9999995, which gives -1
  // s plus 999999500 ns.
  int64_t rest = since_1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(rest * 100);
  return futimens(descriptor(file), times) == 0;
}

// Reads errno, so it must be called right after the call that failed, with nothing in between.
FileNameResult name_result(int result) {
  if (result == 0) return kNameDone;
  return errno == ENOENT ? kNameMissing : kNameFailed;
}

FileNameResult posix_erase(void*, const char* name) {
  struct stat info;
  // Directories are not files: unlink would refuse them anyway, rmdir is not asked for.
  if (lstat(name, &info) == 0 && S_ISDIR(info.st_mode)) return kNameFailed;
  return name_result(unlink(name));
}

FileNameResult posix_rename(void*, const char* new_name, const char* existing_name) {
  // Renaming never replaces an existing file, as on Windows.
  int result = renameat2(AT_FDCWD, existing_name, AT_FDCWD, new_name, RENAME_NOREPLACE);
  // These errors come when the kernel or file system lacks renameat2 or RENAME_NOREPLACE. The
  // fallback checks for the target first, then renames, and rename would replace a target.
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    struct stat info;
    if (lstat(new_name, &info) == 0) return kNameFailed;
    result = ::rename(existing_name, new_name);
  }
  return name_result(result);
}

// No context: every function here works only from its arguments.
const FileOps posix_file_ops = {
    nullptr,       posix_open,    posix_close,          posix_read,      posix_write, posix_seek,
    posix_size,    posix_commit,  posix_get_write_time, posix_set_times, posix_erase, posix_rename,
};

}  // namespace

const FileOps& platform_file_ops() { return posix_file_ops; }

}  // namespace vidkit
