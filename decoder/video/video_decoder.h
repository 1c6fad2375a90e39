// The video decoder: turns a frame's video packet into the planes of the frame buffer set and
// marks the changed 16x16 areas in the block map.
#pragma once

#include <cstdint>

#include "decoder/core/frame_buffers.h"
#include "decoder/core/memory_plan.h"

namespace zerva {

// The nine value-stream buffers (block type, sub-block type, colour, pattern, x offset,
// y offset, intra DC, inter DC, run), owned by the open movie. Capacities count values; the two
// DC streams hold 16-bit values.
struct VideoStreams {
  void* buffers[9];
  uint32_t capacities[9];
};

// Adds the nine stream buffers to the open movie's memory plan; capacities from the reported
// width (after scaling-mode doubling) rounded up to 16.
void plan_video_streams(MemoryPlan& plan, VideoStreams* streams, uint32_t reported_width);

// Decodes one frame's video packet (the bytes after the frame's audio packets, to the end of the
// frame) into the frame buffer set, making the other set the newest when there are two, and sets
// the block-map bytes of changed areas; answers the unchanged count. Corrupt data stops the plane
// it is found in (and the planes located after it), keeping what was decoded.
uint32_t decode_frame_video(ZervaFrameBuffers* buffers, uint8_t* block_map, uint32_t map_row_length,
                            const uint8_t* packet, uint32_t packet_length, uint32_t open_flags,
                            uint32_t movie_flags, VideoStreams* streams);

}  // namespace zerva
