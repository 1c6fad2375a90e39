// Picture sizes read from the start of a file, for a back end whose decoder would only fail on
// (or spend minutes decoding) a picture too large for the kit: the Windows back end checks them
// before it hands the file to the imaging component.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/stills/codecs/still_codecs.h"

namespace vidkit::stills {

// KIT_TOO_LARGE when the header's width or height is above 32768 or the picture would take more
// than 2^31 bytes at the depth the kit delivers; KIT_OK otherwise, also when the size is not
// within `size` bytes.
int32_t check_header_size(CodecFormat format, const uint8_t* data, size_t size);

}  // namespace vidkit::stills
