// Turns PCM sound into one track of a movie: the track table entry and one audio packet per
// frame. Sound leads the picture by 750 ms: each packet holds whole blocks, enough that the sound
// delivered so far reaches 750 ms past the end of its frame (so the first packet carries the
// lead, and a packet may carry a little more than its frame's share); the last packet
// also holds one block without fresh sound, which brings out the final overlap, and its
// decoded-byte count ends the sound where the input ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zrvenc/movie_writer.h"

namespace zrvenc {

struct AudioTrackOptions {
  uint32_t rate = 0;
  uint32_t channels = 1;     // 1 or 2
  bool alternative = false;  // the alternative (cosine) transform instead of the standard one
  int quality_step = 20;     // 0 (finest) to 99
  bool eight_bit = false;    // players output 8-bit unsigned samples
  uint32_t id = 0;
};

struct AudioTrack {
  TrackSpec track;                     // sound buffer need, format word, identifier
  std::vector<FrameSpec::Audio> packets;  // frame 1 first; frames past the sound get none
};

// samples: interleaved 16-bit sound; frames per second = rate_numerator / rate_denominator.
// Answers an empty text on success, else the reason.
std::string encode_audio_track(const int16_t* samples, size_t sample_count, const AudioTrackOptions& options,
                               uint32_t rate_numerator, uint32_t rate_denominator, AudioTrack* out);

// Puts the packets into the frames (adding empty frames' entries as needed) as track number
// track of the movie; frames beyond the movie's are not added.
void attach_audio_track(const AudioTrack& track, size_t track_number, MovieSpec* movie);

}  // namespace zrvenc
