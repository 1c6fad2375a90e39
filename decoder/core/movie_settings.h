// The process-wide settings the next open consumes, the error text of the last failed open and
// the installed sound output, shared by the decoder's operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "decoder/core/open_movie.h"

namespace zerva {

struct PendingSettings {
  int64_t rate_numerator = -1;  // -1 = unset
  int64_t rate_denominator = -1;
  uint32_t track_ids[kMaxChosenTracks] = {0};
  uint32_t track_count = 1;
  int64_t read_ahead = -1;
  int64_t read_rate = -1;
  ZervaReaderOpen reader = nullptr;
};

extern PendingSettings pending;
extern ZervaTrackOpen track_open;
extern std::atomic<int> open_tracks;  // tracks open on the installed sound output

void set_error(const char* text);
void clear_error();
bool error_set();
void reset_pending_tracks();

constexpr const char* kOutOfMemory = "Out of memory.";

}  // namespace zerva
