// Sizes and level mappings of the sound outputs: portable arithmetic, tested natively.
#include <algorithm>
#include <cmath>

#include "decoder/sound_output/sound_outputs.h"
#include "decoder/zerva.h"

namespace zerva {

// Rounds value up to the next multiple of unit, which must not be zero; 5513 with a unit of 32
// gives 5536, and an exact multiple stays as it is.
static uint32_t round_up(uint64_t value, uint32_t unit) {
  return static_cast<uint32_t>((value + unit - 1) / unit * unit);
}

WaveOutSizes waveout_sizes(uint32_t bytes_per_second, uint64_t total_sound) {
  WaveOutSizes sizes;
  // Rounded up from the exact fraction: 88200 / 16 = 5512.5 becomes 5536.
  sizes.buffer = round_up((uint64_t{bytes_per_second} + 15) / 16, 32);
  // At 176400 bytes a second, half a second is 88200, already a multiple of 32. A movie with less
  // sound than that starts playing once all of its sound is queued.
  sizes.start_threshold = static_cast<uint32_t>(std::min<uint64_t>(round_up((uint64_t{bytes_per_second} + 1) / 2, 32), total_sound));
  return sizes;
}

DirectSoundSizes directsound_sizes(uint32_t bytes_per_second) {
  DirectSoundSizes sizes;
  // At 176400 bytes a second, 0.6 s is 105840 bytes, which rounds up to 106496; 50 ms is 8820
  // bytes, which rounds up to 8960 for the chunk below.
  sizes.buffer = round_up((uint64_t{bytes_per_second} * 600 + 999) / 1000, 1024);
  sizes.chunk = round_up((uint64_t{bytes_per_second} * 50 + 999) / 1000, 256);
  sizes.almost_empty = static_cast<uint32_t>(uint64_t{sizes.buffer} * 90 / 100);
  return sizes;
}

uint64_t movie_sound_bytes(uint32_t bytes_per_second, const ZervaMovie* movie) {
  if (!movie || !movie->rate_numerator) return bytes_per_second;
  // Byte rate times the frame count times the frame duration (denominator over numerator), which
  // is the byte rate times the movie's length in seconds.
  return uint64_t{bytes_per_second} * movie->frame_count * movie->rate_denominator / movie->rate_numerator;
}

int32_t directsound_attenuation(uint32_t volume) {
  // Zero gives the floor of -10000. Otherwise 10000/3 times log10(v/32767): full volume gives 0,
  // and 16384 gives about -1003.
  if (volume == 0) return -10000;
  double db = std::round((10000.0 / 3.0) * std::log10(double(std::min(volume, 32767u)) / 32767.0));
  return std::max(static_cast<int32_t>(db), -10000);
}

}  // namespace zerva
