// The texts the player shows about playback: the statistics line above the picture and the
// summary at exit. Pure formatting of the decoder's numbers.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/zerva.h"

namespace player {

// "1 millisecond", "2 seconds", "1 minute 1 second", "1 hour 2 minutes".
std::string duration_text(uint32_t ms);

// The statistics line from the realtime statistics (window 0).
std::string statistics_line(const ZervaRealtimeStats& stats);

// What the summary box says about the display.
struct DisplayDescription {
  std::string style_name;
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  uint32_t bits_per_pixel = 0;
};

// The summary text; empty when no frame was played.
std::string summary_text(const ZervaSummary& summary, const DisplayDescription& display);

// The widest statistics line, measured to make room above the picture.
extern const char* const kWidestStatisticsLine;
extern const char* const kSummaryTitle;

}  // namespace player
