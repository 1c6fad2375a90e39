// The limits every loader applies before it allocates, and the information record they fill.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/picture_rows.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

// KIT_OK for a picture the kit can hold at `bits` per pixel; KIT_UNSUPPORTED for an empty one;
// KIT_TOO_LARGE above 32768 pixels a side or 2^31 bytes.
int32_t check_picture_size(int64_t width, int64_t height, int32_t bits);

// Zeroes *info and fills its common fields (pictures 1); answers check_picture_size.
int32_t describe_picture(KitImageInfo* info, int64_t width, int64_t height, int32_t bits, const Palette* palette,
                         int32_t colors);

// Index i is grey level i * 255 / (colors - 1).
void grey_palette(Palette* palette, int32_t colors);

}  // namespace vidkit::stills
