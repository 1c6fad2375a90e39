// The process-wide settings, the error text and the installed sound output.
#include "decoder/core/movie_settings.h"

#include <algorithm>
#include <cstring>

namespace zerva {
namespace {

// The last error text, null-terminated within 128 bytes.
char error_text[128] = "";
ZervaSoundOutputOpen sound_output = nullptr;

}  // namespace

PendingSettings pending;
ZervaTrackOpen track_open = nullptr;
std::atomic<int> open_tracks{0};

void set_error(const char* text) {
  // strncpy leaves a text that fills the copy unterminated, so the last byte is set; longer texts
  // are cut to 127 characters.
  std::strncpy(error_text, text, sizeof error_text - 1);
  error_text[sizeof error_text - 1] = 0;
}

void clear_error() { error_text[0] = 0; }
bool error_set() { return error_text[0] != 0; }

// Back to the default choice: one track, identifier 0.
void reset_pending_tracks() {
  pending.track_ids[0] = 0;
  pending.track_count = 1;
}

}  // namespace zerva

using namespace zerva;

extern "C" {

const char* ZervaGetError() { return error_text; }

void ZervaReplaceFrameRate(uint32_t numerator, uint32_t denominator) {
  pending.rate_numerator = numerator;
  pending.rate_denominator = denominator;
}

void ZervaChooseSoundTracks(uint32_t count, const uint32_t* identifiers) {
  // A count out of range or a null list keeps the previous choice.
  if (count < 1 || count > kMaxChosenTracks || !identifiers) return;
  std::copy(identifiers, identifiers + count, pending.track_ids);
  pending.track_count = count;
}

void ZervaSetReadAheadSize(uint32_t bytes) { pending.read_ahead = bytes; }
void ZervaSimulateReadRate(uint32_t bytes_per_second) { pending.read_rate = bytes_per_second; }
void ZervaInstallReader(ZervaReaderOpen open) { pending.reader = open; }

uint32_t ZervaInstallSoundOutput(ZervaSoundOutputOpen open, void* argument) {
  // A different output is refused while tracks are open on the installed one. An open that returns
  // null keeps the previous output, and the answer tells whether any track opener is installed.
  if (sound_output && open != sound_output && open_tracks.load() > 0) return 0;
  ZervaTrackOpen opened = open ? open(argument) : nullptr;
  if (opened) {
    sound_output = open;
    track_open = opened;
  }
  return track_open != nullptr;
}

}  // extern "C"
