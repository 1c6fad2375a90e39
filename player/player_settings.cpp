/*
 * Turns the player's switches into PlayerSettings. take_switches pulls each switch off the line in
 * a fixed order using the switch_scan helpers, stores its value and ORs in the matching decoder
 * open flags or surface flags. Two local helpers decode packed numbers: /A becomes alpha, grey and
 * scaling bits, and /D becomes a display mode drawn from the resolution and depth tables. The
 * blitting style is folded into the surface flags' style bits as the very last step.
 */
#include "player/player_settings.h"

#include "player/player_flags.h"

namespace player {

namespace {

struct Resolution {
  int32_t width;
  int32_t height;
};

// /D resolutions by index 1-13, and colour depth codes by hundreds.
constexpr Resolution kResolutions[13] = {
    {320, 200}, {320, 240}, {320, 400}, {400, 300}, {480, 360},  {512, 384},   {640, 400},
    {640, 480}, {800, 600}, {960, 720}, {1024, 768}, {1152, 864}, {1280, 1024},
};
constexpr int32_t kDepthCodes[7] = {16, 24, 32, 8, 1, 2, 3};

constexpr uint32_t kShowAlphaLow = 1000, kShowAlphaHigh = 1999;
constexpr uint32_t kGreyLow = 100, kGreyHigh = 199;

// /A: 1000-1999 shows alpha, then 100-199 is grey, and what remains is the scaling mode.
void take_display_options(int32_t value, PlayerSettings* settings) {
  // A negative /A value changes nothing.
  if (value < 0) return;
  uint32_t v = static_cast<uint32_t>(value);
  // The ranges are peeled off from the top. Example: 1104 is in 1000-1999, so alpha is set and 104
  // remains; 104 is in 100-199, so grey is set and 4 remains, the both-doubled scaling mode. A
  // plain 104 gives grey with mode 4.
  if (v >= kShowAlphaLow && v <= kShowAlphaHigh) {
    settings->open_flags |= kOpenAlpha;
    settings->copy_flags |= kCopyShowAlpha;
    v %= 1000;
  }
  if (v >= kGreyLow && v <= kGreyHigh) {
    settings->open_flags |= kOpenGrey;
    v %= 100;
  }
  // Any remainder of 7 or more is clamped to 7, which forces no scaling. For example, 150 sets
  // grey and leaves 50, which becomes mode 7.
  settings->open_flags |= scaling_mode_bits(v < kScalingForceNone ? v : kScalingForceNone);
}

}  // namespace

// The last two digits pick the resolution (1-13) and the hundreds pick the depth code (0-6).
// Example: 208 gives index 8 and depth 2, so 640 x 480 with code 32. 1408 has depth 14 and is
// refused, and any value ending in 00 is refused.
bool display_mode_for(int32_t value, DisplayModeRequest* request) {
  if (value < 0) return false;
  int32_t index = value % 100, depth = value / 100;
  if (index < 1 || index > 13 || depth > 6) return false;
  *request = {kResolutions[index - 1].width, kResolutions[index - 1].height, kDepthCodes[depth]};
  return true;
}

void take_switches(std::string* line, bool screensaver, PlayerSettings* s) {
  int32_t n;
  Fraction f;
  // A bare /L, one not followed by a number, means loop forever.
  if (take_number(line, 'L', &n)) s->loop_count = n;
  else if (take_flag(line, 'L')) s->loop_count = 0;
  if (take_number(line, '#', &n)) s->parent_window = n;
  if (take_fraction(line, 'F', &f)) {
    s->rate = f;
    s->open_flags |= kOpenReplaceRate;
  } else if (take_flag(line, 'F')) {
    // A bare /F stores 0/0 and still sets the replace-rate flag.
    s->rate = {0, 0};
    s->open_flags |= kOpenReplaceRate;
  }
  // A zero /T or /M is taken off the line but leaves the track and the read rate unchosen.
  if (take_number(line, 'T', &n) && n != 0) {
    s->sound_track = n;
    s->open_flags |= kOpenChooseTracks;
  }
  if (take_number(line, 'M', &n) && n != 0) {
    s->simulated_read_rate = n;
    s->open_flags |= kOpenSimulateReadRate;
  }
  if (take_number(line, 'E', &n)) {
    s->read_ahead_size = n;
    s->open_flags |= kOpenReadAheadSize;
  }
  if (take_number(line, 'U', &n)) s->disabled_controls = n;
  if (take_number(line, 'I', &n)) {
    // /I packs two settings: the last two digits give the window style, and 100 or more adds
    // topmost. For example, 101 gives style 1 and topmost.
    s->window_style = n % 100;
    s->topmost = n >= 100;
  }
  // These flags are assigned, not ORed, so each one is false unless its switch is on the line.
  s->wave_out = take_flag(line, 'Z');
  s->summary = take_flag(line, 'S');
  s->statistics = take_flag(line, 'Q');
  s->keep_playing_without_focus = take_flag(line, 'J');
  // /R forces window style 2, overriding the /I that was read just before.
  if (take_flag(line, 'R')) {
    s->black_fill = true;
    s->window_style = 2;
  }
  s->hide_cursor = take_flag(line, 'C');
  if (take_flag(line, 'N')) s->open_flags |= kOpenNeverSkip;
  if (take_flag(line, 'G')) s->open_flags |= kOpenNoReadAheadFill;
  if (take_flag(line, 'P')) s->open_flags |= kOpenPreload;
  if (take_flag(line, 'K')) s->open_flags |= kOpenNoReadingThread;
  if (take_number(line, 'A', &n)) take_display_options(n, s);
  if (take_number(line, 'X', &n)) s->x = n;
  if (take_number(line, 'Y', &n)) s->y = n;
  if (take_fraction(line, 'W', &f)) s->width_request = f;
  if (take_fraction(line, 'H', &f)) s->height_request = f;
  // A /D outside the tables is taken off the line but changes nothing.
  if (take_number(line, 'D', &n) && display_mode_for(n, &s->display_mode)) {
    // The /D resolution replaces the screen size, so later sizing works from the mode's
    // dimensions.
    s->change_display_mode = true;
    s->surface_flags |= kSurfaceChangeDisplayMode;
    s->screen_width = s->display_mode.width;
    s->screen_height = s->display_mode.height;
  }
  if (take_number(line, 'B', &n)) s->blitting_style = n;

  // This runs after every switch, so it overrides whatever /L, /R, /I, /C or /B asked for.
  if (screensaver) {
    s->loop_count = 0;
    s->black_fill = true;
    s->window_style = 2;
    s->hide_cursor = true;
    s->blitting_style = kStyleDibSection;
  }
  // The style number, from /B or the screensaver, replaces the style bits of the surface flags and
  // keeps their other bits.
  s->surface_flags = (s->surface_flags & ~kSurfaceStyleMask) |
                     (static_cast<uint32_t>(s->blitting_style) & kSurfaceStyleMask);
}

}  // namespace player
