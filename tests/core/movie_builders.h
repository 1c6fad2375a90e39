// Small movies for the core tests, written by our own container writer.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zrvenc/movie_writer.h"

namespace movies {

inline uint8_t pattern_byte(uint64_t offset) {
  return static_cast<uint8_t>((offset * 2654435761u) >> 13);
}

// A movie without sound whose frame n holds frame_size(n) bytes (rounded down to even), a key
// frame every key_every frames (0: only frame 1). Every byte after the index is a function of
// its movie offset, so any misplaced byte shows.
template <typename SizeOf>
std::vector<uint8_t> patterned_movie(uint32_t frame_count, SizeOf frame_size, uint32_t key_every = 1,
                                     uint32_t rate_numerator = 30, uint32_t rate_denominator = 1) {
  zrvenc::MovieSpec recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.rate_numerator = rate_numerator;
  recipe.rate_denominator = rate_denominator;
  for (uint32_t n = 1; n <= frame_count; ++n) {
    zrvenc::FrameSpec frame;
    frame.key = n == 1 || (key_every && (n - 1) % key_every == 0);
    frame.video.assign(frame_size(n) & ~1u, 0);
    recipe.frames.push_back(std::move(frame));
  }
  std::vector<uint8_t> movie = zrvenc::write_movie(recipe);
  zerva::MovieHeader header;
  zerva::parse_header(movie.data(), movie.size(), &header);
  for (uint64_t i = header.index_end(); i < movie.size(); ++i) movie[i] = pattern_byte(i);
  return movie;
}

}  // namespace movies
