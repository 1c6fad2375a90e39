// Arbitrary bytes as a palette part's commands, applied twice. A corrupt part must leave the
// palette exactly as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vidkit/input/skarn/palette_part.h"

using namespace vidkit::skarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> commands(data, data + size);
  uint8_t palette[kPaletteBytes];
  for (uint32_t i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i * 7);
  for (int pass = 0; pass < 2; ++pass) {
    uint8_t before[kPaletteBytes];
    std::memcpy(before, palette, kPaletteBytes);
    PaletteResult result = apply_palette_part(commands.data(), commands.size(), palette);
    const bool same = std::memcmp(before, palette, kPaletteBytes) == 0;
    if ((result == PaletteResult::kChanged) == same) __builtin_trap();
  }
  return 0;
}
