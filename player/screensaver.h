// A player named *.scr is a screensaver: what its start-up code asks for, how its settings change,
// and when user activity may end it.
#pragma once

#include <cstdint>

#include "player/command_line.h"
#include "player/player_settings.h"

namespace player {

constexpr char kNoSettingsText[] = "There are no settings for this screensaver.";
constexpr char kNoSettingsTitle[] = "Zerva Video Player";
constexpr uint32_t kPreviewStartDelayMs = 500;
constexpr int32_t kAllControlsDisabled = 15;
constexpr int32_t kNoSoundTrack = -1;  // an identifier no track has
constexpr int kPointerMovesToEnd = 6;

enum class ScreensaverStart {
  Play,        // not a screensaver, or a screensaver to run
  ExitAtOnce,  // code 0
  NoSettings,  // code 3: the no-settings message, then exit
};

ScreensaverStart screensaver_start(const ScreensaverMode& mode);

// Codes 1 to 15 play full screen and end on user activity; a preview is ended by its parent.
bool screensaver_full_screen(const ScreensaverMode& mode);
bool screensaver_preview(const ScreensaverMode& mode);

// Full screen: topmost with every control disabled. Preview: a child of the parent window at
// 0, 0 filling its client area, silent, without a display mode change.
void adjust_for_screensaver(const ScreensaverMode& mode, int32_t parent_width, int32_t parent_height,
                            PlayerSettings* settings);

// What ends a full-screen screensaver.
enum class EndTrigger { Input, PointerMove, Deactivation, PowerSuspend };

class ScreensaverSession {
 public:
  explicit ScreensaverSession(const ScreensaverMode& mode) : mode_(mode) {}

  bool full_screen() const { return screensaver_full_screen(mode_); }
  bool preview() const { return screensaver_preview(mode_); }

  // Where the pointer is when the screensaver starts; not a move.
  void pointer_at(int32_t x, int32_t y);
  // True on the sixth change of position since the last attempt to end (a report of the same
  // position is not a change); the count then starts again.
  bool pointer_moved(int32_t x, int32_t y);

  // Whether a trigger may end the screensaver. For code 2 the password is checked (check answers
  // whether it was entered); once it passed, it passes at once. A suspend is never checked.
  template <typename Check>
  bool may_end(EndTrigger trigger, Check check) {
    if (!full_screen()) return false;
    if (trigger == EndTrigger::PowerSuspend || mode_.code != kScreensaverFullScreen || password_verified_) return true;
    password_verified_ = check();
    return password_verified_;
  }

 private:
  ScreensaverMode mode_;
  bool password_verified_ = false;
  bool pointer_known_ = false;
  int32_t pointer_x_ = 0, pointer_y_ = 0;
  int pointer_moves_ = 0;
};

}  // namespace player
