// The player's settings: what the switches of its line ask for, and the flag words they make for
// the decoder and the display surface.
#pragma once

#include <cstdint>
#include <string>

#include "player/switch_scan.h"

namespace player {

constexpr int32_t kCentred = -3000;  // /X and /Y default: centre the picture on the screen

// A display mode change for the time of playback (/D). The depth code is 16, 24, 32 or 8 bits, or
// 1 (at least high colour), 2 (true colour preferred), 3 (true colour only).
struct DisplayModeRequest {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth_code = 0;
  bool operator==(const DisplayModeRequest&) const = default;
};

// The /D value's resolution and depth; false for a value outside the tables.
bool display_mode_for(int32_t value, DisplayModeRequest* request);

struct PlayerSettings {
  int32_t loop_count = 1;  // 0 = forever
  int32_t parent_window = 0;
  Fraction rate{};         // with kOpenReplaceRate; 0/0 = no clock
  int32_t sound_track = 0; // with kOpenChooseTracks
  int32_t simulated_read_rate = 0;  // bytes per second, with kOpenSimulateReadRate
  int32_t read_ahead_size = 0;      // bytes, with kOpenReadAheadSize
  int32_t disabled_controls = 0;    // kControlPause | kControlSkip | kControlQuit
  bool topmost = false;
  int32_t window_style = 0;  // 0 normal, 1 no caption, 2 nothing
  bool wave_out = false;
  bool summary = false;
  bool statistics = false;
  bool keep_playing_without_focus = false;
  bool black_fill = false;
  bool hide_cursor = false;
  int32_t x = kCentred;
  int32_t y = kCentred;
  // Displayed size requests: positive = pixels, negative = a scale factor, -1 = the screen,
  // 0 over 0 = the movie's size.
  Fraction width_request{};
  Fraction height_request{};
  int32_t screen_width = 0;  // the display's, or the /D resolution
  int32_t screen_height = 0;
  bool change_display_mode = false;
  DisplayModeRequest display_mode{};
  int32_t blitting_style = 0;
  uint32_t open_flags = 0;
  uint32_t copy_flags = 0;     // extra copy flags for every copy
  uint32_t surface_flags = 0;
};

// Takes every switch of the table off the line, in the table's order, into settings. The screen
// size must already be in settings. A screensaver plays forever, full screen in black, without
// pointer, through a DIB section.
void take_switches(std::string* line, bool screensaver, PlayerSettings* settings);

}  // namespace player
