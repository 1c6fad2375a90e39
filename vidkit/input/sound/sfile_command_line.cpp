// SFileCommandLine: the sound reader's switches into SFileOpen's arguments.
#include "vidkit/input/sound/raw_sound_word.h"
#include "vidkit/util/switches.h"
#include "vidkit/vidkit.h"

namespace {

// Rate used for raw sound when /Y gives a valid kind but /D is absent.
constexpr int32_t kDefaultRawRate = 11025;

// Takes the switch out of the line; answers whether it was there. value keeps fallback otherwise.
bool take(char* line, char letter, int32_t fallback, int32_t* value) {
  *value = fallback;
  return vidkit::take_number_switch(line, letter, value).found;
}

}  // namespace

// Every output pointer given is written, with 0 for an absent switch, and each switch found is
// removed from line. Returns 1 when any switch was found.
extern "C" int32_t VIDKIT_API SFileCommandLine(char* line, uint32_t* rate, uint32_t* bits, uint32_t* channels,
                                               int32_t* start, int32_t* end, uint32_t* track,
                                               uint32_t* raw_sound_word, uint32_t* raw_offset) {
  if (!line) return 0;
  bool any = false;
  int32_t value = 0;
  // take resets value to the fallback each time, so an absent switch writes 0 rather than the
  // previous switch's value.
  any |= take(line, 'R', 0, &value);
  if (rate) *rate = static_cast<uint32_t>(value);
  any |= take(line, 'C', 0, &value);
  if (channels) *channels = static_cast<uint32_t>(value);
  any |= take(line, 'B', 0, &value);
  if (bits) *bits = static_cast<uint32_t>(value);
  any |= take(line, 'S', 0, &value);
  if (start) *start = value;
  any |= take(line, 'E', 0, &value);
  if (end) *end = value;
  any |= take(line, 'T', 0, &value);
  if (track) *track = static_cast<uint32_t>(value);
  if (raw_sound_word) {
    int32_t kind = 0;
    any |= take(line, 'Y', 0, &kind);
    // /Y1 to /Y5 become raw kinds 0 to 4, e.g. /Y4 /D22050 gives 22050 x 8 + 3 = 176403. /D and /K
    // are taken out of the line only in this case.
    if (kind >= 1 && kind <= 5) {
      int32_t raw_rate = kDefaultRawRate;
      int32_t offset = 0;
      any |= take(line, 'D', kDefaultRawRate, &raw_rate);
      any |= take(line, 'K', 0, &offset);
      *raw_sound_word = vidkit::sound::make_raw_sound_word(static_cast<uint32_t>(raw_rate),
                                                           static_cast<uint32_t>(kind - 1));
      if (raw_offset) *raw_offset = static_cast<uint32_t>(offset);
    } else {
      *raw_sound_word = static_cast<uint32_t>(kind);
      if (raw_offset) *raw_offset = 0;
    }
  }
  return any ? 1 : 0;
}
