// TGA saving: 24-bit images as uncompressed true-colour files (type 2), rows bottom-up.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

// `option` must be 1 (KIT_UNSUPPORTED otherwise); KIT_BAD_IMAGE for other depths,
// KIT_WRITE_ERROR when the sink refuses bytes.
int32_t tga_save(const KitImage& image, int32_t option, ByteSink& out);

}  // namespace vidkit::stills
