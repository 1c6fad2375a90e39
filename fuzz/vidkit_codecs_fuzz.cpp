// The native still-image back end's loaders from memory, through the same wrappers the exports
// use: information first, then the load into an image of the reported size (when small enough
// for a fuzzer's memory) and into a small image that takes a corner. FUZZ_FORMAT names the
// format: 0 PNG, 1 JPEG, 2 GIF, 3 TIFF (the alpha loader too).
#include <cstddef>
#include <cstdint>

#include "vidkit/input/stills/codecs/native/native_codecs.h"
#include "vidkit/input/stills/kit_image.h"

namespace {

using namespace vidkit::stills;
using native::MemoryInput;

int32_t info_of(MemoryInput& input, KitImageInfo* info) {
  switch (FUZZ_FORMAT) {
    case 0: return native::png_info(input, info);
    case 1: return native::jpeg_info(input, info);
    case 2: return native::gif_info(input, info);
    default: return native::tiff_info(input, info);
  }
}

int32_t load(MemoryInput& input, KitImage* image, KitImage* alpha) {
  switch (FUZZ_FORMAT) {
    case 0: return native::png_load(input, image);
    case 1: return native::jpeg_load(input, image);
    case 2: return native::gif_load(input, image);
    default: return native::tiff_load(input, image, alpha);
  }
}

constexpr int64_t kMaxFuzzPixels = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KitImageInfo info{};
  MemoryInput header(data, size);
  const int32_t informed = info_of(header, &info);
  KitImage corner{};
  if (allocate_kit_image(&corner, 17, 13, 24) == KIT_OK) {
    MemoryInput input(data, size);
    load(input, &corner, nullptr);
    free_kit_image(&corner);
  }
  if (informed != KIT_OK || int64_t(info.width) * info.height > kMaxFuzzPixels) return 0;
  KitImage image{}, alpha{};
  if (allocate_kit_image(&image, info.width, info.height, info.bits) == KIT_OK) {
    MemoryInput input(data, size);
    load(input, &image, nullptr);
    if (FUZZ_FORMAT == 3 && info.bits == 24 && allocate_kit_image(&alpha, info.width, info.height, 8) == KIT_OK) {
      MemoryInput again(data, size);
      load(again, &image, &alpha);
      free_kit_image(&alpha);
    }
    free_kit_image(&image);
  }
  return 0;
}
