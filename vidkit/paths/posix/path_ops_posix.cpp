// Paths on POSIX systems: no drives; '/' separates, and so does '\', so that names written the
// Windows way ("out\frame.bmp") still split and expand into the right directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "vidkit/util/path_ops.h"

namespace vidkit {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool posix_full_path(const char* path, char* out, size_t size) {
  if (path[0] == '\0') return false;
  std::string joined;
  if (!is_separator(path[0])) {
    std::vector<char> directory(4096);
    if (!getcwd(directory.data(), directory.size())) return false;
    joined = directory.data();
    joined += '/';
  }
  joined += path;
  // Resolve "." and ".." by the text alone, as the Windows full-path call does; a trailing
  // separator stays.
  std::vector<std::string> parts;
  std::string part;
  for (size_t at = 0; at <= joined.size(); ++at) {
    if (at == joined.size() || is_separator(joined[at])) {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += joined[at];
    }
  }
  std::string full;
  for (const std::string& piece : parts) full += "/" + piece;
  if (full.empty() || is_separator(joined.back())) full += '/';
  if (full.size() >= size) return false;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

PathKind posix_kind(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return PathKind::Missing;
  return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::File;
}

bool posix_change_directory(const char* path) { return chdir(path) == 0; }

bool posix_file_size(const char* path, uint64_t* size) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat info;
  const bool regular = fstat(file, &info) == 0 && !S_ISDIR(info.st_mode);
  close(file);
  if (!regular) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

constexpr PathOps kPosixPathOps = {'/', true, false, posix_full_path, posix_kind,
                                   posix_change_directory, posix_file_size};

}  // namespace

const PathOps& platform_path_ops() { return kPosixPathOps; }

}  // namespace vidkit
