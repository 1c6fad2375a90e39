// Player programs as the frame reader reads them for an appended movie: the image's extent, the
// string-table blocks, and the colon-and-digits search for the movie's offset.
#include <cstddef>
#include <cstdint>

#include "common/pe/pe_string_table.h"
#include "vidkit/input/frame_reader/kinds/movie_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pe::image_extent(data, size);
  for (uint32_t block = 0; block < 4; ++block) {
    for (const pe::StringSlot& slot : pe::find_string_block(data, size, block)) pe::read_string(data, slot);
  }
  uint64_t offset = 0;
  vidkit::frames::find_appended_movie_offset(data, size, uint64_t{size} * 2, &offset);
  return 0;
}
