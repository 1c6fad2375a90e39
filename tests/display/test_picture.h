// Decoded pictures for the frame copy tests: planes sized as the video decoder sizes them,
// filled with seeded random bytes or chosen values.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/core/frame_buffers.h"

namespace zerva::test {

struct TestPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> planes[4];  // luma, colour 1, colour 2, alpha
  ZervaFrameBuffers buffers{};

  uint8_t& luma(uint32_t x, uint32_t y) { return planes[0][y * buffers.luma_width + x]; }
  uint8_t& alpha(uint32_t x, uint32_t y) { return planes[3][y * buffers.luma_width + x]; }
  uint8_t& colour(int which, uint32_t cx, uint32_t cy) {
    return planes[which][cy * buffers.colour_width + cx];
  }
};

// A picture of width x height with random planes (values in [low, high]); the newest set is
// set 1 so that a copy reading set 0 shows up.
inline TestPicture make_picture(uint32_t width, uint32_t height, bool with_alpha, uint32_t seed,
                                int low = 0, int high = 255) {
  TestPicture p;
  p.width = width;
  p.height = height;
  ZervaFrameBuffers& fb = p.buffers;
  fb.set_count = 2;
  fb.luma_width = luma_plane_size(width);
  fb.luma_height = luma_plane_size(height);
  fb.colour_width = colour_plane_size(width);
  fb.colour_height = colour_plane_size(height);
  fb.newest = 1;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(low, high);
  for (int i = 0; i < 4; ++i) {
    if (i == 3 && !with_alpha) continue;
    const bool colour = i == 1 || i == 2;
    const uint32_t w = colour ? fb.colour_width : fb.luma_width;
    const uint32_t h = colour ? fb.colour_height : fb.luma_height;
    p.planes[i].resize(static_cast<size_t>(w) * h);
    for (auto& b : p.planes[i]) b = static_cast<uint8_t>(value(rng));
    fb.sets[1][i] = ZervaPlane{1, p.planes[i].data(), static_cast<int32_t>(w)};
  }
  return p;
}

}  // namespace zerva::test
