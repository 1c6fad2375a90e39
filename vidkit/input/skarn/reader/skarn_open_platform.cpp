// Opening on the platform's files. A handle's current position is the movie's start; the file
// table has no position query, the OS layer has.
#include "os/os.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace vidkit::skarn {

SkarnMovie* SkarnOpen(const void* source, uint32_t flags, uint32_t buffer_size) {
  uint64_t start = kSkarnInvalidHandleStart;
  if ((flags & kSkarnOpenByHandle) && source && source != kNoFile) {
    uint64_t position;
    if (os::file_tell(reinterpret_cast<os::FileHandle>(source), &position)) start = position;
  }
  return skarn_open(platform_file_ops(), source, flags, buffer_size, start);
}

}  // namespace vidkit::skarn
