// Arbitrary bytes as a video part against fixed code tables (short and long codes, escapes): the
// first three bytes choose the width, the stored height, the layout and the version; the buffer
// is exactly as large as the picture reported, so any write outside it is caught.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/vidkit_skarn_decode/skarn_mixed_stream.h"
#include "vidkit/input/skarn/code_tables.h"
#include "vidkit/input/skarn/video_part.h"

using namespace vidkit::skarn;

static const SkarnCodeTables* fixed_tables() {
  static const SkarnCodeTables* tables = [] {
    const skarn_test::MixedTrees trees;
    const std::vector<uint8_t> data = trees.set.data();
    const auto sizes = trees.set.header_sizes();
    return build_code_tables(data.data(), data.size(), sizes.data()).tables;
  }();
  return tables;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const SkarnCodeTables* tables = fixed_tables();
  if (!tables) __builtin_trap();
  const uint32_t width = data[0] % 100, stored_height = data[1] % 60;
  const SkarnLayout layout = data[2] % 3 == 0 ? SkarnLayout::kNormal
                             : data[2] % 3 == 1 ? SkarnLayout::kInterlaced
                                                : SkarnLayout::kLineDoubled;
  const bool version4 = data[2] & 4;
  const uint32_t lines = (layout == SkarnLayout::kNormal ? 1 : 2) * stored_height;
  std::vector<uint8_t> picture(std::max<size_t>(1, size_t{width} * lines));
  std::vector<uint8_t> part(data + 3, data + size);
  SkarnOutput output;
  if (!make_skarn_output(picture.data(), width, lines, 0, 0, width, stored_height, layout, version4, &output))
    __builtin_trap();
  decode_video_part(part.data(), part.size(), *tables, output);
  return 0;
}
