// Conversions between kit images. The common top-left area of the two images is converted; the
// rest of the destination keeps its values.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::stills {

// A 1, 4 or 8-bit image through its palette into a 24-bit one. KIT_BAD_IMAGE otherwise.
int32_t convert_palette_to_rgb(const KitImage& source, KitImage* destination);

// A 24-bit image into an 8-bit one: a palette of at most `colors` (1 to 256) colours reduced
// from the common area, no entry reserved, each pixel mapped to its nearest palette colour. The
// destination's palette holds the colours (colors_used their number, the other entries 0).
// KIT_BAD_IMAGE for other depths or colour counts, KIT_NO_MEMORY.
int32_t convert_rgb_to_palette(int32_t colors, const KitImage& source, KitImage* destination);

}  // namespace vidkit::stills
