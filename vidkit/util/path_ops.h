// What the path functions need from the system, as a table of operations filled by a back end
// (vidkit/platform/paths/win32, vidkit/platform/paths/posix). The table also says how the
// system spells paths, so the portable path logic splits and joins them the system's way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit {

enum class PathKind { Missing, File, Directory };

struct PathOps {
  char separator;        // what AddBackslash appends
  bool slash_separates;  // '/' ends a name as '\' and ':' do
  bool has_drives;       // "C:" names a drive; the root "C:\" is three long

  // The full form of path (current drive and directory applied, "." and ".." resolved) into
  // out; false when the system refuses or the result needs more than size bytes.
  bool (*full_path)(const char* path, char* out, size_t size);
  PathKind (*kind)(const char* path);
  // Makes path (a full path) the current directory, and its drive the current drive.
  bool (*change_directory)(const char* path);
  // Opens the file for reading (read sharing) and answers its size; false when it cannot.
  bool (*file_size)(const char* path, uint64_t* size);
};

// The back end linked into this build.
const PathOps& platform_path_ops();

}  // namespace vidkit
