/*
 * Runs one playback session. run sets up the host window, opens the first item, and then calls
 * step on each pass of the host's message pump until the window is destroyed. step paces frames
 * using the decoder's wait, a sleep debt and a preview start delay. It moves to the next list item
 * or into closing mode, where the built-in clip plays until a deadline. The on_ handlers only set
 * flags such as user_paused_, ended_ and skip_request_, which step reads later. finish releases
 * everything and may show a summary.
 */
#include "player/playback.h"

#include <algorithm>

#include "decoder/core/timer.h"
#include "os/os.h"
#include "player/display_size.h"
#include "player/player_flags.h"
#include "player/statistics_text.h"

namespace player {

PlayerLoop::PlayerLoop(PlayerHost* host, const ParsedLine& line, std::string program_path,
                       const unsigned char* closing_clip, unsigned long closing_clip_size)
    : host_(host),
      settings_(line.settings),
      session_(line.screensaver),
      program_path_(std::move(program_path)),
      list_(line.list, line.settings.loop_count),
      clip_(closing_clip),
      clip_size_(closing_clip_size),
      statistics_(line.settings.statistics) {}

// Releases the movie and the offset file that run leaves open after an early return.
PlayerLoop::~PlayerLoop() {
  ZervaClose(movie_);
  if (offset_file_ != os::kNoFile) os::file_close(offset_file_);
}

int PlayerLoop::run() {
  host_->install_sound_output(settings_.wave_out);
  if (!host_->register_window_class()) return 1;
  if (!host_->create_window()) {
    host_->error_box("Error creating window.", kWindowsTitle);
    return 1;
  }
  // Surfaces opened with the change-display-mode flag use this request.
  if (settings_.change_display_mode)
    host_->request_display_mode(settings_.display_mode.width, settings_.display_mode.height,
                                settings_.display_mode.depth_code);
  MovieItem item;
  // When the list yields nothing, or the first movie fails to open, run returns 1 before the loop
  // starts.
  if (!list_.next(&item) || !open_item(item)) return 1;
  // Bit 0 keeps the delay set even when the timer reads 0.
  if (session_.preview()) start_delay_ = QELTimerRead() | 1;
  host_->timer_resolution(true);
  // After a failure the pump keeps running without steps until the destroyed window ends it.
  while (host_->pump_messages())
    if (!failed_) step();
  // A failed session skips finish, so no summary is shown.
  if (failed_) {
    host_->timer_resolution(false);
    return 1;
  }
  finish();
  return exit_code_;
}

void PlayerLoop::fail(const std::string& text, const char* title) {
  host_->error_box(text, title);
  failed_ = true;
  ending_ = true;
  host_->destroy_window();
}

void PlayerLoop::pause_movie(bool pause) { ZervaPause(movie_, pause ? 1 : 0); }

bool PlayerLoop::open_movie(const MovieItem& item, uint32_t scaling_bits, std::string* error) {
  uint32_t flags = settings_.open_flags;
  // A nonzero scaling_bits replaces only the scaling-mode bits of the settings' open flags.
  if (scaling_bits) flags = (flags & ~kScalingModeMask) | scaling_bits;
  // The pending settings go to the decoder before each open that uses them.
  if (flags & kOpenReplaceRate)
    ZervaReplaceFrameRate(static_cast<uint32_t>(settings_.rate.numerator), static_cast<uint32_t>(settings_.rate.denominator));
  if (flags & kOpenChooseTracks) {
    uint32_t track = static_cast<uint32_t>(settings_.sound_track);
    ZervaChooseSoundTracks(1, &track);
  }
  if (flags & kOpenSimulateReadRate) ZervaSimulateReadRate(static_cast<uint32_t>(settings_.simulated_read_rate));
  if (flags & kOpenReadAheadSize) ZervaSetReadAheadSize(static_cast<uint32_t>(settings_.read_ahead_size));

  if (item.kind == MovieItem::Kind::File) {
    movie_ = ZervaOpen(item.name.c_str(), flags);
  } else {
    bool own_program = item.kind == MovieItem::Kind::AppendedToProgram;
    const std::string& path = own_program ? program_path_ : item.name;
    offset_file_ = os::file_open_read(path.c_str(), true);
    if (offset_file_ == os::kNoFile || !os::file_seek(offset_file_, item.offset)) {
      *error = own_program ? "Error opening EXE file." : "Error opening file.";
      return false;
    }
    // The decoder is given the open file handle, already seeked to the item's offset, cast to a
    // pointer and marked by kOpenFileHandle.
    movie_ = ZervaOpen(reinterpret_cast<const char*>(offset_file_), flags | kOpenFileHandle);
  }
  if (!movie_) {
    *error = ZervaGetError();
    if (offset_file_ != os::kNoFile) os::file_close(offset_file_);
    offset_file_ = os::kNoFile;
    return false;
  }
  return true;
}

bool PlayerLoop::open_item(const MovieItem& item) {
  movie_loops_ = list_.movie_loops();
  // The reminder is asked for every item except a movie appended to the program. A true answer
  // ends the session without an error box.
  if (item.kind != MovieItem::Kind::AppendedToProgram && host_->remind_to_update()) {
    // The update installs over the player: close.
    failed_ = true;
    ending_ = true;
    host_->destroy_window();
    return false;
  }
  std::string error;
  if (!open_movie(item, 0, &error)) {
    fail(error, kErrorTitle);
    return false;
  }
  // This is read from the opened movie's own flags, so a movie that already has a scaling mode is
  // never reopened doubled.
  bool has_mode = movie_->open_flags & kScalingModeMask;
  DisplaySize size = size_movie(static_cast<int32_t>(movie_->width), static_cast<int32_t>(movie_->height), has_mode, &settings_);
  if (size.doubling_mode) {
    // The decoder doubles the picture instead of the surface stretching it.
    close_movie(true);
    if (!open_movie(item, scaling_mode_bits(size.doubling_mode), &error)) {
      fail(error, kErrorTitle);
      return false;
    }
  }
  if (!open_surface_and_place(size.stretch_flags, size.width, size.height)) return false;
  // Clearing the flag lets on_paint fill the client area with black.
  if (settings_.black_fill || settings_.statistics) black_fill_suppressed_ = false;
  uint32_t mode = (movie_->open_flags & kScalingModeMask) >> kScalingModeShift;
  if (mode == 2 || mode == 5 || mode == 6) {
    // Interlaced output leaves every other row alone: it must start black.
    black_fill_suppressed_ = false;
    host_->invalidate_client();
  }
  return true;
}

bool PlayerLoop::open_surface_and_place(uint32_t stretch_flags, int32_t width, int32_t height) {
  uint32_t flags = (settings_.surface_flags & ~kSurfaceStretchMask) | stretch_flags;
  surface_ = host_->surface_open(movie_->width, movie_->height, flags);
  // The first failure is retried after freeing the kept surface. On success the kept surface is
  // closed afterwards, so the previous picture stays until a new surface exists.
  if (!surface_ && kept_surface_) {
    host_->surface_close(kept_surface_);
    kept_surface_ = nullptr;
    surface_ = host_->surface_open(movie_->width, movie_->height, flags);
  }
  if (!surface_) {
    host_->hide_window();
    fail(host_->surface_error_text(), kErrorTitle);
    ZervaClose(movie_);
    movie_ = nullptr;
    return false;
  }
  if (kept_surface_) {
    host_->surface_close(kept_surface_);
    kept_surface_ = nullptr;
  }
  host_->surface_set_size(surface_, static_cast<uint32_t>(width), static_cast<uint32_t>(height));

  int32_t frame_w = static_cast<int32_t>(surface_->frame_width), frame_h = static_cast<int32_t>(surface_->frame_height);
  int32_t screen_w = static_cast<int32_t>(surface_->screen_width), screen_h = static_cast<int32_t>(surface_->screen_height);
  int32_t line = statistics_ ? host_->statistics_line_height() : 0;
  // The statistics line needs the widest line's width, plus a margin.
  int32_t room = statistics_ ? host_->text_width(kWidestStatisticsLine) + 8 : 0;
  int32_t window_w = width + frame_w, window_h = height + frame_h;
  bool full_screen = settings_.black_fill;
  int32_t x = x_, y = y_;
  // Only the first movie computes a place. Later movies reuse x_ and y_, which close_movie saves
  // from the window.
  if (!placed_before_) {
    int32_t span_w = full_screen ? width : window_w, span_h = full_screen ? height + line : window_h;
    // For example, a 1024-pixel screen and a 650-pixel span give ((1024 - 650) / 2) & ~3 = 184. A
    // span wider than the screen moves the window by minus the frame offset.
    x = settings_.x == kCentred ? (span_w > screen_w ? -surface_->frame_offset_x : ((screen_w - span_w) / 2) & ~3) : settings_.x;
    y = settings_.y == kCentred ? (span_h > screen_h ? -surface_->frame_offset_y : (screen_h - span_h) / 2) : settings_.y;
  }
  if (session_.preview()) {
    // A child filling its parent's client area, the picture at its origin.
    host_->move_window(0, 0, width, height + line);
    statistics_left_ = statistics_top_ = 0;
    statistics_width_ = width;
    host_->surface_place(surface_, 0, line);
    x_ = y_ = 0;
  } else if (full_screen) {
    // The window covers the screen; x and y are the picture's offset inside it, and the line
    // lies over the picture's columns, widened about their middle when the text needs it.
    host_->move_window(-surface_->frame_offset_x, -surface_->frame_offset_y, screen_w + frame_w, screen_h + frame_h);
    // py is moved down by the statistics line's height, so the line sits just above the picture.
    int32_t px = x, py = y + line;
    host_->surface_align(surface_, &px, &py);
    statistics_top_ = py - line;
    statistics_left_ = px;
    statistics_width_ = static_cast<int32_t>(surface_->target_width);
    if (room > statistics_width_) {
      // For example, a 320-pixel target and 400 pixels of room move the left edge by ((400 - 320)
      // / 2) & ~3 = 40, but never past 0.
      statistics_left_ = std::max(0, statistics_left_ - (((room - statistics_width_) / 2) & ~3));
      statistics_width_ = room;
    }
    host_->surface_place(surface_, px, py);
    x_ = px;
    y_ = py - line;
  } else {
    // Room for the line: a window too narrow for it is widened and moved left by half the
    // difference. The shift is not remembered as the window's place, so that a list's later
    // movies do not creep to the left.
    int32_t shift = 0;
    if (statistics_) {
      if (room > window_w) {
        // For example, a 300-pixel window and 408 pixels of room give a shift of (108 / 2) & ~3 =
        // 52.
        shift = ((room - window_w) / 2) & ~3;
        window_w = room;
      }
      window_h += line;
    }
    host_->move_window(x - shift, y, window_w, window_h);
    statistics_left_ = statistics_top_ = 0;
    statistics_width_ = window_w - frame_w;
    host_->surface_place(surface_, 0, line);
    x_ = x;
    y_ = y;
    room_shift_ = shift;
  }
  placed_before_ = true;
  copy_x_ = copy_y_ = 0;
  // The next frame copies the whole picture and not just the changed rectangles.
  extra_copy_flags_ |= kCopyWholePicture;
  return true;
}

void PlayerLoop::close_movie(bool keep_surface) {
  ZervaClose(movie_);
  movie_ = nullptr;
  if (offset_file_ != os::kNoFile) os::file_close(offset_file_);
  offset_file_ = os::kNoFile;
  // A windowed session saves the window's place with room_shift_ added back, while full screen
  // keeps the picture offset from placement.
  if (!settings_.black_fill && surface_) {
    host_->window_origin(&x_, &y_);
    x_ += room_shift_;
  }
  // Only one surface is ever kept: an older kept surface is closed first.
  if (keep_surface && surface_) {
    if (kept_surface_) host_->surface_close(kept_surface_);
    kept_surface_ = surface_;
    surface_ = nullptr;
  }
}

void PlayerLoop::step() {
  if (start_delay_) {
    // Signed: with bit 0 forced on, the delay may start a millisecond after now.
    int32_t waited = static_cast<int32_t>(QELTimerRead() - start_delay_);
    if (waited <= static_cast<int32_t>(kPreviewStartDelayMs)) {
      // Sleeps at most 10 ms at a time until the delay has passed.
      host_->sleep_ms(static_cast<uint32_t>(std::min<int32_t>(static_cast<int32_t>(kPreviewStartDelayMs) + 1 - waited, 10)));
      return;
    }
    start_delay_ = 0;
  }
  uint32_t wait = ZervaShouldWait(movie_);
  // A skip request of 1 overrides the decoder's wait. While waiting or ending, each step adds 1 ms
  // of sleep debt.
  if ((wait && skip_request_ != 1) || ending_) {
    sleep_debt_ += 1;
  } else {
    if (ended_ || skip_request_ == 1) {
      pause_movie(true);
      ended_ = false;
      skip_request_ = 0;
      MovieItem item;
      // Closing mode is entered only once. After that, a finished clip is not replaced.
      if (!closing_ && list_.next(&item)) {
        close_movie(true);
        if (!open_item(item)) return;
      } else if (!closing_) {
        enter_closing_mode();
      }
    }
    if (movie_ && surface_) show_frame();
  }
  // A paused or unfocused player adds 5 ms of sleep per step.
  if (user_paused_ || (!focus_ && !settings_.keep_playing_without_focus)) sleep_debt_ += 5;
  if (sleep_debt_ > 0) {
    uint32_t before = QELTimerRead();
    host_->sleep_ms(static_cast<uint32_t>(std::min(sleep_debt_, 10)));
    // The actual time slept is subtracted, so the debt can become negative. The floor of -100
    // limits how many later steps can run without sleeping after an overrun.
    sleep_debt_ -= static_cast<int32_t>(QELTimerRead() - before);
  }
  sleep_debt_ = std::max(sleep_debt_, -100);
  // Closing ends at the deadline, when no clip is playing, or on a second end request. ending_
  // makes this happen once.
  if (closing_ && !ending_ &&
      (static_cast<int32_t>(QELTimerRead() - closing_deadline_) >= 0 || !movie_ || skip_request_ == 2)) {
    ending_ = true;
    host_->destroy_window();
  }
}

void PlayerLoop::show_frame() {
  black_fill_suppressed_ = false;
  ZervaDecodeFrame(movie_);
  if (host_->surface_lock(surface_)) {
    ZervaCopyFrame(movie_, surface_->buffer, surface_->pitch, surface_->picture_height, copy_x_, copy_y_, 0, 0,
                   static_cast<int32_t>(movie_->width), static_cast<int32_t>(movie_->height),
                   surface_->copy_flags | extra_copy_flags_);
    // The whole-picture request is cleared only after a copy has happened, so a failed lock keeps
    // it for the next frame.
    extra_copy_flags_ &= ~kCopyWholePicture;
    host_->surface_unlock(surface_);
  }
  uint32_t count = ZervaGetChangedRects(surface_->copy_flags, movie_);
  ZervaRect shifted[8];
  for (uint32_t i = 0; i < count; ++i) {
    shifted[i] = movie_->changed_rects[i];
    // The changed rectangles are shifted by the copy offset, so a centred clip blits where it was
    // copied.
    shifted[i].x += copy_x_;
    shifted[i].y += copy_y_;
  }
  host_->surface_blit(surface_, shifted, count);
  if (movie_->current_frame >= movie_->frame_count) {
    // A loop count of 0 never comes down to 1: such a movie plays until stopped.
    if (movie_loops_ == 1) {
      ended_ = true;
    } else {
      --movie_loops_;
      ZervaNextFrame(movie_);
    }
  } else {
    ZervaNextFrame(movie_);
  }
  if (statistics_) {
    ZervaRealtimeStats stats{};
    ZervaGetRealtimeStats(0, movie_, &stats);
    host_->draw_statistics(statistics_line(stats), statistics_left_, statistics_top_, statistics_width_);
  }
  if (user_paused_) pause_movie(true);  // Enter shows one frame at a time
}

void PlayerLoop::enter_closing_mode() {
  // The summary describes the last movie played, unless end already took it.
  if (!summary_taken_ && movie_) {
    ZervaGetSummary(&summary_, movie_);
    summary_taken_ = true;
  }
  ZervaMovie* clip = clip_ ? ZervaOpenMemory(clip_, clip_size_, 0) : nullptr;
  close_movie(false);
  closing_ = true;
  statistics_ = false;
  user_paused_ = false;
  if (!clip) {
    closing_deadline_ = QELTimerRead();
    return;
  }
  movie_ = clip;
  // A loop count of 0 repeats the clip until the deadline.
  movie_loops_ = 0;
  host_->fill_client_black();
  closing_deadline_ = QELTimerRead() + kClosingClipMs;
  if (!surface_ || surface_->picture_width < clip->width || surface_->picture_height < clip->height) {
    open_clip_surface(clip);
    if (!surface_) {
      closing_deadline_ = QELTimerRead();
      return;
    }
  } else {
    host_->surface_clear(surface_);
  }
  host_->surface_set_size(surface_, surface_->picture_width, surface_->picture_height);
  // For example, a 640 x 480 surface and a 224 x 252 clip give copy offsets of 208 and 114.
  copy_x_ = static_cast<int32_t>(surface_->picture_width - clip->width) / 2;
  copy_y_ = static_cast<int32_t>(surface_->picture_height - clip->height) / 2;
  extra_copy_flags_ |= kCopyWholePicture;
}

void PlayerLoop::open_clip_surface(const ZervaMovie* clip) {
  // The clip is never stretched, and the display mode is asked for again only when it fits.
  uint32_t flags = settings_.surface_flags & ~(kSurfaceStretchMask | kSurfaceChangeDisplayMode);
  ZervaSurface* previous = surface_;
  surface_ = nullptr;
  if (settings_.change_display_mode) {
    bool screen_too_small = settings_.screen_width < static_cast<int32_t>(clip->width) ||
                            settings_.screen_height < static_cast<int32_t>(clip->height);
    if (screen_too_small) {
      // The clip would not fit the requested screen: back to the desktop's mode, which the
      // previous surface gives back as it closes.
      host_->request_display_mode(0, 0, 0);
      if (previous) host_->surface_close(previous);
      previous = nullptr;
    } else {
      // The new surface shares the mode before the previous one lets it go, so it stays.
      flags |= kSurfaceChangeDisplayMode;
    }
  }
  surface_ = host_->surface_open(clip->width, clip->height, flags);
  if (previous) host_->surface_close(previous);
  if (!surface_) return;
  if (!settings_.black_fill) {
    int32_t window_w = static_cast<int32_t>(clip->width + surface_->frame_width);
    int32_t window_h = static_cast<int32_t>(clip->height + surface_->frame_height);
    // The window is centred around the clip, with its x rounded down to a multiple of 4.
    host_->move_window(((static_cast<int32_t>(surface_->screen_width) - window_w) / 2) & ~3,
                       (static_cast<int32_t>(surface_->screen_height) - window_h) / 2, window_w, window_h);
    host_->surface_place(surface_, 0, 0);
  }
}

void PlayerLoop::finish() {
  host_->timer_resolution(false);
  host_->end_screensaver_running();
  // The display description comes from the surface that is still open. Without a taken summary, no
  // text is shown.
  if (settings_.summary) {
    DisplayDescription display;
    if (surface_) {
      display.style_name = host_->surface_style_name(surface_);
      display.screen_width = surface_->screen_width;
      display.screen_height = surface_->screen_height;
      display.bits_per_pixel = surface_->display_bits;
    }
    if (summary_taken_) summary_text_ = summary_text(summary_, display);
  }
  ZervaClose(movie_);
  movie_ = nullptr;
  if (offset_file_ != os::kNoFile) os::file_close(offset_file_);
  offset_file_ = os::kNoFile;
  if (surface_) host_->surface_close(surface_);
  if (kept_surface_) host_->surface_close(kept_surface_);
  surface_ = kept_surface_ = nullptr;
  // The surface is closed and the screen refreshed before the summary box appears.
  if (!summary_text_.empty()) {
    host_->refresh_screen();
    host_->sleep_ms(10);
    host_->info_box(summary_text_, kSummaryTitle);
  }
}

// ---- the window procedure's events ----

void PlayerLoop::on_focus(bool gained) {
  // Losing focus pauses the movie. Regaining it resumes unless the user had paused.
  if (!settings_.keep_playing_without_focus) pause_movie(gained ? user_paused_ : true);
  focus_ = gained;
}

void PlayerLoop::on_input_down() {
  // Playback stays paused during the screensaver's end check. If the screensaver goes on, the
  // user's pause state is restored.
  pause_movie(true);
  if (session_.full_screen() && screensaver_ends(EndTrigger::Input)) return;
  pause_movie(user_paused_);
}

bool PlayerLoop::screensaver_ends(EndTrigger trigger) {
  if (!session_.may_end(trigger, [this] { return host_->verify_password(); })) return false;
  end();
  return true;
}

void PlayerLoop::on_pointer_move(int32_t x, int32_t y) {
  // Pointer moves count only in a full-screen screensaver, and only when pointer_moved reports
  // them.
  if (session_.full_screen() && session_.pointer_moved(x, y)) screensaver_ends(EndTrigger::PointerMove);
}

void PlayerLoop::on_deactivated() { screensaver_ends(EndTrigger::Deactivation); }

void PlayerLoop::on_power_suspend() { screensaver_ends(EndTrigger::PowerSuspend); }

void PlayerLoop::on_char(char c) {
  switch (c) {
    case '\r':
      // Enter unpauses, and show_frame pauses again after one frame while user_paused_ is set.
      if (!(settings_.disabled_controls & kControlPause)) pause_movie(false);
      break;
    case 27:
      if (!(settings_.disabled_controls & kControlQuit)) end();
      break;
    case ' ':
      if (!(settings_.disabled_controls & kControlPause)) {
        user_paused_ = !user_paused_;
        pause_movie(user_paused_);
      }
      break;
    case '.':
      // "." marks the movie as ended, like its natural end. It is ignored during closing.
      if (!(settings_.disabled_controls & kControlSkip) && !closing_) ended_ = true;
      break;
  }
}

void PlayerLoop::on_paint() {
  if (!black_fill_suppressed_) host_->fill_client_black();
  extra_copy_flags_ |= kCopyWholePicture;
  // Blits the whole picture at the copy offset after the optional black fill.
  if (surface_ && movie_) {
    ZervaRect whole{copy_x_, copy_y_, static_cast<int32_t>(movie_->width), static_cast<int32_t>(movie_->height)};
    host_->surface_blit(surface_, &whole, 1);
  }
}

void PlayerLoop::on_left_button_up() {
  if (closing_) host_->open_web_page();
}

void PlayerLoop::end() {
  // With the rest dropped, list_.next fails, so a skip request of 1 leads step into closing mode.
  // During closing, a request of 2 ends the session at once.
  list_.drop_rest();
  if (closing_) {
    skip_request_ = 2;
  } else {
    skip_request_ = 1;
    if (!summary_taken_ && movie_) {
      ZervaGetSummary(&summary_, movie_);
      summary_taken_ = true;
    }
  }
  // Unpausing lets step act on the request.
  pause_movie(false);
}

}  // namespace player
