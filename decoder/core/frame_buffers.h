// The frame buffer set: one or two sets of four 8-bit planes (luma, colour 1, colour 2, alpha)
// that the video decoder writes and the frame copy reads. One set serves a movie of key frames
// only; otherwise the newest picture alternates between the two and the other is the reference.
#pragma once

#include <cstdint>

namespace zerva {

enum PlaneIndex : int { kPlaneLuma = 0, kPlaneColour1 = 1, kPlaneColour2 = 2, kPlaneAlpha = 3 };

struct ZervaPlane {
  uint32_t present;  // 0/1
  uint8_t* pixels;   // rows top to bottom, no border
  int32_t stride;    // bytes, equal to the plane width
};

struct ZervaFrameBuffers {
  uint32_t set_count;      // 1 or 2
  uint32_t luma_width;     // rounded up to a multiple of 8; alpha has the same size
  uint32_t luma_height;
  uint32_t colour_width;   // ((w + 1) / 2) rounded up to a multiple of 8
  uint32_t colour_height;
  uint32_t newest;         // the set holding the latest picture
  ZervaPlane sets[2][4];   // the second set is zeroed when only one exists
};

constexpr uint32_t round_up_8(uint32_t v) { return (v + 7) & ~7u; }
constexpr uint32_t luma_plane_size(uint32_t pixels) { return round_up_8(pixels); }
constexpr uint32_t colour_plane_size(uint32_t pixels) { return round_up_8((pixels + 1) / 2); }

// Bytes the planes of sets frame buffer sets take for a picture of width x height (luma, two
// colour planes and, with alpha, an alpha plane), in 64 bits so that a header's sizes can be
// checked before anything is planned. Saturates far beyond any address space instead of wrapping.
constexpr uint64_t frame_buffer_bytes(uint64_t width, uint64_t height, uint32_t sets, bool alpha) {
  auto up8 = [](uint64_t v) { return (v + 7) & ~uint64_t{7}; };
  auto area = [](uint64_t w, uint64_t h) {
    constexpr uint64_t kHuge = uint64_t{1} << 60;
    return h && w > kHuge / h ? kHuge : w * h;
  };
  uint64_t luma = area(up8(width), up8(height));
  uint64_t colour = area(up8((width + 1) / 2), up8((height + 1) / 2));
  return sets * ((alpha ? 2 : 1) * luma + 2 * colour);
}

}  // namespace zerva
