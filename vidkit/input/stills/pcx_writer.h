// PCX saving: 8-bit images, version 5, run-length lines, the 256-colour palette at the end.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

// KIT_BAD_IMAGE for other depths, KIT_WRITE_ERROR when the sink refuses bytes.
int32_t pcx_save(const KitImage& image, ByteSink& out);

// Run-length codes one line into `out` (room for 2 x count bytes); answers the bytes written.
size_t pcx_encode_line(const uint8_t* line, size_t count, uint8_t* out);

}  // namespace vidkit::stills
