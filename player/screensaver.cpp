/*
 * Decides from the screensaver mode how the player starts and whether it plays full screen or as a
 * preview, and rewrites the settings for either case. ScreensaverSession remembers the last
 * pointer position and counts changes, so that pointer reports alone end playback only after
 * several moves.
 */
#include "player/screensaver.h"

#include "player/player_flags.h"

namespace player {

ScreensaverStart screensaver_start(const ScreensaverMode& mode) {
  if (!mode.active) return ScreensaverStart::Play;
  if (mode.code == 0) return ScreensaverStart::ExitAtOnce;
  if (mode.code == kScreensaverConfigure) return ScreensaverStart::NoSettings;
  return ScreensaverStart::Play;
}

bool screensaver_full_screen(const ScreensaverMode& mode) { return mode.active && mode.code >= 1 && mode.code <= 15; }

bool screensaver_preview(const ScreensaverMode& mode) { return mode.active && mode.code > kScreensaverConfigure; }

void adjust_for_screensaver(const ScreensaverMode& mode, int32_t parent_width, int32_t parent_height,
                            PlayerSettings* settings) {
  if (!mode.active) return;
  // Only the run and full-screen codes become topmost with every control disabled.
  if (mode.code == kScreensaverRun || mode.code == kScreensaverFullScreen) {
    settings->topmost = true;
    settings->disabled_controls = kAllControlsDisabled;
  }
  if (!screensaver_preview(mode)) return;
  // A preview's code is stored as the parent window, and it is sized to fill the parent's client
  // area at 0, 0.
  settings->parent_window = static_cast<int32_t>(mode.code);
  settings->sound_track = kNoSoundTrack;
  settings->open_flags |= kOpenChooseTracks;
  settings->change_display_mode = false;
  settings->surface_flags &= ~kSurfaceChangeDisplayMode;
  settings->screen_width = parent_width;
  settings->screen_height = parent_height;
  settings->width_request = {parent_width, 1};
  settings->height_request = {parent_height, 1};
  settings->x = 0;
  settings->y = 0;
}

void ScreensaverSession::pointer_at(int32_t x, int32_t y) {
  pointer_known_ = true;
  pointer_x_ = x;
  pointer_y_ = y;
}

bool ScreensaverSession::pointer_moved(int32_t x, int32_t y) {
  // A report at the known position counts nothing. Six reports at new positions return true on the
  // sixth and reset the count. Before pointer_at has been called, the first report always counts
  // as a change.
  if (pointer_known_ && x == pointer_x_ && y == pointer_y_) return false;
  pointer_at(x, y);
  if (++pointer_moves_ < kPointerMovesToEnd) return false;
  pointer_moves_ = 0;
  return true;
}

}  // namespace player
