// A frame buffer set, block map and stream buffers of our own, for the tools, tests, benchmarks
// and fuzz targets that call the video decoder without an open movie. Planes start zeroed.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/core/frame_buffers.h"
#include "decoder/video/video_decoder.h"

namespace tools {

class DecodedPicture {
 public:
  // width, height: the picture; two_sets for movies with delta frames.
  DecodedPicture(uint32_t width, uint32_t height, bool two_sets, bool alpha);
  DecodedPicture(const DecodedPicture&) = delete;
  DecodedPicture& operator=(const DecodedPicture&) = delete;

  // Clears the block map (as the open movie does before each picture) and decodes.
  uint32_t decode(const uint8_t* packet, uint32_t length, uint32_t open_flags, uint32_t movie_flags);
  uint32_t decode(const std::vector<uint8_t>& packet, uint32_t open_flags, uint32_t movie_flags) {
    return decode(packet.data(), static_cast<uint32_t>(packet.size()), open_flags, movie_flags);
  }

  zerva::ZervaFrameBuffers* buffers() { return &buffers_; }
  zerva::VideoStreams* streams() { return &streams_; }
  // The newest picture's plane (zerva::kPlaneLuma ...), width x height bytes.
  const uint8_t* plane(int index) const { return buffers_.sets[buffers_.newest][index].pixels; }
  uint8_t* plane(int index) { return buffers_.sets[buffers_.newest][index].pixels; }
  std::vector<uint8_t> plane_copy(int index) const;
  uint32_t plane_width(int index) const;
  uint32_t plane_height(int index) const;

  uint8_t* block_map() { return map_.data(); }
  const std::vector<uint8_t>& map() const { return map_; }
  uint32_t map_row_length() const { return map_row_; }
  uint32_t map_rows() const { return map_rows_; }
  // The map without its spare bytes.
  std::vector<uint8_t> map_areas() const {
    return {map_.begin(), map_.begin() + static_cast<std::ptrdiff_t>(map_row_ * map_rows_)};
  }

 private:
  zerva::ZervaFrameBuffers buffers_{};
  zerva::VideoStreams streams_{};
  std::vector<std::vector<uint8_t>> storage_;
  std::vector<uint8_t> map_;
  uint32_t map_row_ = 0, map_rows_ = 0;
};

}  // namespace tools
