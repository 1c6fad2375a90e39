// BMP saving: 8-bit images with their palette and 24-bit images, uncompressed, bottom-up.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

// KIT_BAD_IMAGE for other depths, KIT_WRITE_ERROR when the sink refuses bytes.
int32_t bmp_save(const KitImage& image, ByteSink& out);

}  // namespace vidkit::stills
