// Arbitrary tree data into code tables: the first 16 bytes are the four tree sizes as in a movie
// header, the rest the tree data. Built tables then decode the same bytes as a video part of a
// small picture and some values of every tree. Building and decoding must stay inside the data
// and the tables.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vidkit/input/skarn/code_tables.h"
#include "vidkit/input/skarn/video_part.h"

using namespace vidkit::skarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  uint32_t sizes[kTreeCount];
  std::memcpy(sizes, data, sizeof sizes);
  std::vector<uint8_t> trees(data + 16, data + size);  // exact, so reads past it are caught
  CodeTablesBuild build = build_code_tables(trees.data(), trees.size(), sizes);
  if (!build.tables) return 0;
  std::vector<uint8_t> picture(40 * 24);
  SkarnOutput output;
  if (make_skarn_output(picture.data(), 40, 24, 0, 0, 40, 12, SkarnLayout::kLineDoubled, true, &output))
    decode_video_part(trees.data(), trees.size(), *build.tables, output);
  SkarnBitReader bits(trees.data(), trees.size());
  RecentValues recent;
  for (int n = 0; n < 64; ++n) decode_value(*build.tables, n % kTreeCount, bits, recent);
  free_code_tables(build.tables);
  return 0;
}
