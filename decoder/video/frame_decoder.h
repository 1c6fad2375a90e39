// The frame and plane walk, with the kernel table as a parameter so that benchmarks and tests can
// run the plain and the vector routines side by side.
#pragma once

#include <cstdint>

#include "decoder/video/video_decoder.h"
#include "decoder/video/video_kernels.h"

namespace zerva::video {

struct PlaneJob {
  const uint8_t* begin;  // the plane bitstream
  const uint8_t* end;    // the end of the video packet
  uint8_t* pixels;
  const uint8_t* reference;
  uint32_t width, height;
  ptrdiff_t stride;
  uint8_t* block_map;
  uint32_t map_row_length;
  int map_step;  // 1 for luma and alpha (two blocks per area), 2 for colour
  bool fold_colours;
};

// Answers the end of the plane (after its last word), or null when the plane was corrupt and
// decoding stopped inside it. Skip blocks finding their area unmarked add to *unchanged.
const uint8_t* decode_plane(const VideoKernels& kernels, const PlaneJob& job, VideoStreams* streams,
                            uint32_t* unchanged);

uint32_t decode_frame_video_with(const VideoKernels& kernels, ZervaFrameBuffers* buffers, uint8_t* block_map,
                                 uint32_t map_row_length, const uint8_t* packet, uint32_t packet_length,
                                 uint32_t open_flags, uint32_t movie_flags, VideoStreams* streams);

}  // namespace zerva::video
