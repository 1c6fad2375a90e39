// Raw frame files from memory: every frame's records read into a picture with margin columns,
// then a rewind and the first frames again. The margins must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/raw/raw_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vidkit::MemoryFiles files;
  files.put("f.raw", std::vector<uint8_t>(data, data + size));
  auto reader = vidkit::raw::RawReader::open(files.ops(), "f.raw");
  if (!reader) return 0;
  const auto& header = reader->header();
  // Large pictures only take longer: the records are read the same way.
  const size_t step = (size_t(header.width) + 3) & ~size_t{3};
  if (step * size_t(header.height) > (1u << 20)) return 0;
  std::vector<uint8_t> picture(step * size_t(header.height), 0);
  uint8_t palette[768] = {};
  const uint32_t frames = header.frame_count < 64 ? header.frame_count : 64;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t f = 0; f < frames && !reader->at_end(); ++f) reader->read_frame(picture.data(), intptr_t(step), palette);
    reader->rewind();
  }
  for (int32_t y = 0; y < header.height; ++y)
    for (size_t x = size_t(header.width); x < step; ++x)
      if (picture[size_t(y) * step + x] != 0) std::abort();
  return 0;
}
