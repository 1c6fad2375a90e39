// The sound tracks of a conversion into a Zerva movie: every track of the input read whole
// through the sound reader as 16-bit samples, in the sound group's rate and channels (else the
// source's), with its range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vidconv/conversion.h"

namespace vidconv {

struct PcmTrack {
  uint32_t track_argument = 0;  // what SFileOpen was given for it
  uint32_t rate = 0;
  uint32_t channels = 0;        // 1 or 2
  std::vector<int16_t> samples; // interleaved
};

// The track arguments to try after the one the sound reader opened with track 0, as each kind
// of source counts its tracks. `stop_at_first_missing`: the kind numbers its tracks without
// gaps, so the first that does not open ends the search; Skarn movies may leave tracks empty.
struct FurtherTracks {
  std::vector<uint32_t> arguments;
  bool stop_at_first_missing = true;
};
FurtherTracks further_tracks(uint32_t source_kind, uint32_t skarn_track_bit);

// The most tracks a conversion takes from one input.
constexpr uint32_t kMostSoundTracks = 16;

enum class SoundOutcome { kRead, kFailed, kCancelled };

// Reads the input's tracks: the sound group's /T track alone when given, else every track from
// the first on. An input without sound gives no track. On failure `error` says why (empty when
// the library has already said it).
SoundOutcome read_sound_tracks(const Conversion& conversion, std::vector<PcmTrack>* tracks, std::string* error);

}  // namespace vidconv
