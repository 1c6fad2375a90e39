// Writes the Zerva container: header, track tables, frame index and frame packets. The frame
// packets' contents (audio blocks, video planes) come from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/core/movie_format.h"

namespace zrvenc {

struct TrackSpec {
  uint32_t sound_need = 0;  // bytes of decoded sound the track's buffer must hold
  uint32_t format = 0;      // track format word
  uint32_t id = 0;
};

struct FrameSpec {
  bool key = true;
  // One entry per track: empty for a frame without sound on that track, else the number of
  // decoded bytes and the compressed blocks.
  struct Audio {
    uint32_t decoded_bytes = 0;
    std::vector<uint8_t> data;
    bool empty = true;
  };
  std::vector<Audio> audio;
  std::vector<uint8_t> video;  // the whole video packet, section length words included
};

struct MovieSpec {
  char version = 'i';
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rate_numerator = 30;
  uint32_t rate_denominator = 1;
  uint32_t movie_flags = 0;
  std::vector<TrackSpec> tracks;
  std::vector<FrameSpec> frames;
  uint32_t extra_index_entries = 0;  // index count beyond the frame count (room to grow)
};

// The whole movie as bytes. Frames start at even offsets: a frame of odd length is padded.
std::vector<uint8_t> write_movie(const MovieSpec& recipe);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zrvenc
