/*
 * Opens the program read-only through the platform's file operations, asks the appended-movie
 * locator for the offset, and closes the file whatever it finds.
 */
#include "vidkit/input/sound/appended_movie.h"

#include "vidkit/input/appended/appended_movie.h"

namespace vidkit::sound {

bool find_appended_movie_offset(const char* program, uint64_t* offset) {
  const FileOps& ops = platform_file_ops();
  FileHandle file = ops.open(ops.context, program, FileOpenKind::kReadOnly);
  if (file == kNoFile) return false;
  const bool found = appended::locate_appended_movie(ops, file, offset);
  ops.close(file);
  return found;
}

}  // namespace vidkit::sound
