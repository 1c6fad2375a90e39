// What the AVI kind shares beyond its open function: the expansion of 1- and 4-bit rows that
// every source of packed bitmaps needs, and the choice of the frame codecs it decodes with.
#pragma once

#include <cstdint>

#include "vidkit/input/avi/frame_codecs.h"

namespace vidkit::frames {

// `width` pixels of 1 or 4 bits (the leftmost pixel in the most significant bits, as bitmaps
// store them) to one index byte each.
void expand_indexed_row(const uint8_t* source, uint32_t bits, int32_t width, uint8_t* destination);

// The frame codecs the AVI kind opens its decoders with: the platform's, unless a test chose
// another table (null goes back to the platform's).
void use_avi_kind_codecs(const avi::FrameCodecOps* codecs);

}  // namespace vidkit::frames
