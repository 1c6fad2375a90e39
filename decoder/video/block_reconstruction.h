// Turns a parsed block into pixels through the kernel table; reads no bits.
#pragma once

#include <cstdint>

#include "decoder/video/block_parser.h"
#include "decoder/video/video_kernels.h"

namespace zerva::video {

struct PlaneTarget {
  uint8_t* pixels;
  const uint8_t* reference;  // the same plane when there is one buffer set
  ptrdiff_t stride;
};

void reconstruct_block(const VideoKernels& kernels, const PlaneTarget& plane, uint32_t x, uint32_t y,
                       const ParsedBlock& block);

}  // namespace zerva::video
