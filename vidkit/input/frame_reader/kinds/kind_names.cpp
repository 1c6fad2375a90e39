// Name helpers of the kinds.
#include <cctype>

#include "vidkit/input/frame_reader/source_reader.h"
#include "vidkit/util/file_ops.h"

namespace vidkit::frames {

// A name has an extension when HasExtension finds one, that is, when it returns non-null.
bool has_extension(const std::string& name) { return HasExtension(name.c_str()) != nullptr; }

bool extension_is(const std::string& name, const char* extension) {
  const char* own = HasExtension(name.c_str());
  if (own == nullptr) return false;
  // The comparison ignores case, one character at a time.
  for (; *own != 0 && *extension != 0; ++own, ++extension) {
    if (std::toupper(static_cast<unsigned char>(*own)) != std::toupper(static_cast<unsigned char>(*extension)))
      return false;
  }
  // Both strings must end together, so a mere prefix of the extension does not match.
  return *own == 0 && *extension == 0;
}

std::string with_extension(const std::string& name, const char* extension) {
  return has_extension(name) ? name : name + extension;
}

// Existence is tested by opening the file read-only and closing it at once.
bool file_exists(const std::string& name) {
  const FileOps& ops = platform_file_ops();
  FileHandle handle = ops.open(ops.context, name.c_str(), FileOpenKind::kReadOnly);
  if (handle == kNoFile) return false;
  ops.close(handle);
  return true;
}

}  // namespace vidkit::frames
