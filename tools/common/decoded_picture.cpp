/*
 * Owns standalone buffers for decoding video packets. The constructor sizes the luma, colour and
 * optional alpha planes with the format's padded plane sizes, then allocates one or two buffer
 * sets and the per-stream work buffers, all kept alive in storage_. Each decode call clears the
 * block map and passes buffers, map and streams to decode_frame_video, so every call reuses the
 * same memory. The plane accessors report padded sizes, and plane_copy returns a flat copy because
 * each stride equals its width.
 */
#include "tools/common/decoded_picture.h"

#include <algorithm>

#include "decoder/video/video_format.h"

namespace tools {

DecodedPicture::DecodedPicture(uint32_t width, uint32_t height, bool two_sets, bool alpha) {
  buffers_.set_count = two_sets ? 2 : 1;
  buffers_.luma_width = zerva::luma_plane_size(width);
  buffers_.luma_height = zerva::luma_plane_size(height);
  buffers_.colour_width = zerva::colour_plane_size(width);
  buffers_.colour_height = zerva::colour_plane_size(height);
  for (uint32_t set = 0; set < buffers_.set_count; ++set)
    for (int p = 0; p < 4; ++p) {
      // Without alpha, the alpha plane of each set is skipped and gets no storage.
      if (p == zerva::kPlaneAlpha && !alpha) continue;
      zerva::ZervaPlane& plane = buffers_.sets[set][p];
      bool colour = p == zerva::kPlaneColour1 || p == zerva::kPlaneColour2;
      uint32_t w = colour ? buffers_.colour_width : buffers_.luma_width;
      uint32_t h = colour ? buffers_.colour_height : buffers_.luma_height;
      storage_.emplace_back(size_t{w} * h, 0);
      plane.present = 1;
      plane.pixels = storage_.back().data();
      plane.stride = static_cast<int32_t>(w);
    }
  for (int s = 0; s < zerva::video::kStreamCount; ++s) {
    storage_.emplace_back(static_cast<size_t>(zerva::video::stream_buffer_bytes(s, width)), 0);
    streams_.buffers[s] = storage_.back().data();
    streams_.capacities[s] = zerva::video::stream_capacity(s, width);
  }
  // One map entry per 16-pixel block, rounded up, so a width of 100 gives 7 per row; 16 extra
  // zeroed entries follow the last row.
  map_row_ = (width + 15) / 16;
  map_rows_ = (height + 15) / 16;
  map_.assign(size_t{map_row_} * map_rows_ + 16, 0);
}

uint32_t DecodedPicture::decode(const uint8_t* packet, uint32_t length, uint32_t open_flags, uint32_t movie_flags) {
  // The map is zeroed before every frame, so nothing from the previous packet carries over.
  std::fill(map_.begin(), map_.end(), 0);
  return zerva::decode_frame_video(&buffers_, map_.data(), map_row_, packet, length, open_flags, movie_flags,
                                   &streams_);
}

uint32_t DecodedPicture::plane_width(int index) const {
  return index == zerva::kPlaneColour1 || index == zerva::kPlaneColour2 ? buffers_.colour_width : buffers_.luma_width;
}

uint32_t DecodedPicture::plane_height(int index) const {
  return index == zerva::kPlaneColour1 || index == zerva::kPlaneColour2 ? buffers_.colour_height
                                                                        : buffers_.luma_height;
}

std::vector<uint8_t> DecodedPicture::plane_copy(int index) const {
  const uint8_t* p = plane(index);
  return {p, p + size_t{plane_width(index)} * plane_height(index)};
}

}  // namespace tools
