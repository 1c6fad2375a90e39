// Pictures, packets and expected planes for the video tests, all made by our own writer.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder/core/movie_format.h"
#include "tools/common/decoded_picture.h"
#include "tools/zrvenc/construct.h"

namespace video_fixtures {

using zrvenc::BlockSpec;
namespace blocks = zrvenc::blocks;

inline std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n, int low = 0, int high = 255) {
  std::uniform_int_distribution<int> d(low, high);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(d(rng));
  return v;
}

// A plane as the test expects it: rows top to bottom.
struct Plane {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;

  uint8_t& at(uint32_t x, uint32_t y) { return pixels[size_t{y} * width + x]; }
  uint8_t at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
  // The 8x8 block at (x, y) in rows.
  std::vector<uint8_t> block(uint32_t x, uint32_t y) const {
    std::vector<uint8_t> b;
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t k = 0; k < 8; ++k) b.push_back(at(x + k, y + r));
    return b;
  }
  void put(uint32_t x, uint32_t y, const std::vector<uint8_t>& rows, int scale = 1) {
    for (uint32_t r = 0; r < 8u * scale; ++r)
      for (uint32_t k = 0; k < 8u * scale; ++k) at(x + k, y + r) = rows[(r / scale) * 8 + k / scale];
  }
};

inline Plane plane_of(tools::DecodedPicture& picture, int index) {
  return {picture.plane_width(index), picture.plane_height(index), picture.plane_copy(index)};
}

// Raw blocks for a whole plane holding the given pixels.
inline zrvenc::PlaneSpec raw_plane(const Plane& p) {
  zrvenc::PlaneSpec recipe;
  for (uint32_t y = 0; y < p.height; y += 8)
    for (uint32_t x = 0; x < p.width; x += 8) recipe.blocks.push_back(blocks::raw(p.block(x, y)));
  return recipe;
}

inline zrvenc::PlaneSpec uniform_plane(uint32_t width, uint32_t height, const BlockSpec& block) {
  zrvenc::PlaneSpec recipe;
  recipe.blocks.assign(size_t{width / 8} * (height / 8), block);
  return recipe;
}

// Writes a packet or fails the test with the writer's message.
inline std::vector<uint8_t> packet_of(const zrvenc::VideoPacketSpec& recipe) {
  std::vector<uint8_t> packet;
  std::string error = zrvenc::write_video_packet(recipe, &packet);
  if (!error.empty()) ADD_FAILURE() << "writer refused: " << error;
  return packet;
}

inline uint32_t open_flags_for(const zrvenc::VideoPacketSpec& recipe, bool want_alpha = true) {
  uint32_t flags = zrvenc::version_open_flags(recipe.version) | (recipe.movie_flags & zerva::kMovieGrey);
  if (want_alpha && (recipe.movie_flags & zerva::kMovieAlpha)) flags |= zerva::kMovieAlpha;
  return flags;
}

inline uint32_t decode(tools::DecodedPicture& picture, const zrvenc::VideoPacketSpec& recipe, bool want_alpha = true) {
  return picture.decode(packet_of(recipe), open_flags_for(recipe, want_alpha), recipe.movie_flags);
}

// A grey picture of random pixels, decoded as a key frame: the reference for block tests.
struct GreyScene {
  uint32_t width, height;
  tools::DecodedPicture picture;
  Plane reference;

  GreyScene(uint32_t w, uint32_t h, uint32_t seed, bool two_sets = true)
      : width(w), height(h), picture(w, h, two_sets, false) {
    std::mt19937 rng(seed);
    reference = {zerva::luma_plane_size(w), zerva::luma_plane_size(h), {}};
    reference.pixels = random_bytes(rng, size_t{reference.width} * reference.height);
    zrvenc::VideoPacketSpec key = recipe();
    key.luma = raw_plane(reference);
    decode(picture, key);
  }

  zrvenc::VideoPacketSpec recipe() const {
    zrvenc::VideoPacketSpec s;
    s.width = width;
    s.height = height;
    s.movie_flags = zerva::kMovieGrey;
    return s;
  }

  // A frame of skip blocks with the given blocks in place (row-major block index).
  zrvenc::VideoPacketSpec frame_with(const std::vector<std::pair<size_t, BlockSpec>>& placed) const {
    zrvenc::VideoPacketSpec s = recipe();
    s.luma = uniform_plane(reference.width, reference.height, blocks::skip());
    for (const auto& [index, block] : placed) s.luma.blocks[index] = block;
    return s;
  }
};

}  // namespace video_fixtures
