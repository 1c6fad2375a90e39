// Turns a parsed block into pixels through the kernel table; reads no bits.
#pragma once

#include <cstdint>

#include "decoder/video/block_parser.h"
#include "decoder/video/video_format.h"
#include "decoder/video/video_kernels.h"

namespace zerva::video {

struct PlaneTarget {
  uint8_t* pixels;
  const uint8_t* reference;  // the same plane when there is one buffer set
  ptrdiff_t stride;
  const QuantiserTables* quantisers;
};

void reconstruct_block(const VideoKernels& kernels, const PlaneTarget& plane, uint32_t x, uint32_t y,
                       const ParsedBlock& block);

// count skip blocks from (x, y) on: with two buffer sets the reference's pixels, else nothing.
void reconstruct_skips(const PlaneTarget& plane, uint32_t x, uint32_t y, uint32_t count);

}  // namespace zerva::video
