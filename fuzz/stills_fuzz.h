// The still-image loaders on arbitrary bytes: the information call as the kit makes it from a
// file's start and end, then loads into images of the reported size and depth, one column and row
// too small and too large, and at 24 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/stills/kit_image.h"
#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace stills_fuzz {

// Pictures above this many pixels are not loaded: the loaders' work grows with the picture, and
// the kit's own refusals are reached by the information call.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 16;

template <typename Info, typename Load>
void run(const uint8_t* data, size_t size, Info info_call, Load load_call) {
  using namespace vidkit::stills;
  const ByteView whole(data, size);
  FileGlimpse glimpse;
  glimpse.head = whole.first(size < kGlimpseHead ? size : kGlimpseHead);
  glimpse.tail = whole.last(size < kGlimpseTail ? size : kGlimpseTail);
  glimpse.size = size;
  KitImageInfo info;
  const int32_t result = info_call(glimpse, &info);
  if (result != KIT_OK) return;
  if (info.width < 1 || info.height < 1 || int64_t(info.width) * info.height > kMaxFuzzPixels) return;
  const int32_t sizes[][2] = {{info.width, info.height}, {info.width + 1, info.height + 1}, {info.width - 1, info.height - 1}};
  for (const auto& s : sizes) {
    for (int32_t bits : {info.bits, 24}) {
      KitImage image, alpha;
      if (allocate_kit_image(&image, s[0], s[1], bits) != KIT_OK) continue;
      allocate_kit_image(&alpha, s[0], s[1], 8);
      load_call(whole, &image, alpha.pixels ? &alpha : nullptr);
      free_kit_image(&alpha);
      free_kit_image(&image);
    }
  }
}

}  // namespace stills_fuzz
