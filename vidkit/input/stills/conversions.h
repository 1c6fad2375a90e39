// Conversions between kit images. The common top-left area of the two images is converted; the
// rest of the destination keeps its values.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::stills {

// A 1, 4 or 8-bit image through its palette into a 24-bit one. KIT_BAD_IMAGE otherwise.
int32_t convert_palette_to_rgb(const KitImage& source, KitImage* destination);

}  // namespace vidkit::stills
