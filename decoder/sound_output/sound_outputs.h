// The two sound outputs. Each is installed with ZervaInstallSoundOutput(open, argument) and
// yields the track-open function that fills a track record's eight driver operations.
#pragma once

#include "decoder/core/sound_track.h"

namespace zerva {

// waveOut: 16 buffers of a sixteenth of a second. The argument is unused; it always works.
ZervaTrackOpen waveout_output_open(void* argument);

// DirectSound, loaded at run time: a looping secondary buffer written behind the play cursor.
// The argument is an existing IDirectSound object or null to create one; null answer when
// DirectSound is not there or another object is in use.
ZervaTrackOpen directsound_output_open(void* argument);

// Buffer sizes both outputs derive from the track's byte rate; shared with their tests.
struct WaveOutSizes {
  uint32_t buffer;           // a sixteenth of a second, rounded up to 32 bytes
  uint32_t start_threshold;  // half a second, rounded up to 32, at most the movie's sound
};
WaveOutSizes waveout_sizes(uint32_t bytes_per_second, uint64_t total_sound);

struct DirectSoundSizes {
  uint32_t buffer;  // 0.6 s rounded up to 1024 bytes
  uint32_t chunk;   // 50 ms rounded up to 256 bytes
  uint32_t almost_empty;
};
DirectSoundSizes directsound_sizes(uint32_t bytes_per_second);

// The movie's whole sound in bytes, or one second's worth for a movie without a rate.
uint64_t movie_sound_bytes(uint32_t bytes_per_second, const ZervaMovie* movie);

// DirectSound attenuation, in hundredths of a decibel, for a volume of 0-32767.
int32_t directsound_attenuation(uint32_t volume);

}  // namespace zerva
