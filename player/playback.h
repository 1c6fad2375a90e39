// The player's body: opens each movie of the list, sizes and places the window, and runs the one
// loop that dispatches window messages and paces playback with the decoder's clock. Everything
// the platform does (window, message boxes, the display surface, sleeping) goes through
// PlayerHost, so the loop runs natively in tests with a fake host and a fake clock.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/surface/zerva_surface.h"
#include "decoder/zerva.h"
#include "player/command_line.h"
#include "player/movie_list.h"
#include "player/screensaver.h"

namespace player {

constexpr char kErrorTitle[] = "Zerva Error";
constexpr char kWindowsTitle[] = "Windows";
constexpr uint32_t kClosingClipMs = 2250;

class PlayerHost {
 public:
  virtual ~PlayerHost() = default;

  virtual void install_sound_output(bool wave_out) = 0;
  // The window class; false when it cannot be registered (the program then exits 1 silently).
  virtual bool register_window_class() = 0;
  virtual bool create_window() = 0;
  // Dispatches every waiting message (which may call back into the loop); false on quit.
  virtual bool pump_messages() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
  virtual void timer_resolution(bool high) = 0;
  virtual void destroy_window() = 0;  // the quit message follows
  virtual void hide_window() = 0;
  // Sizes, moves and shows the window (its outer rectangle).
  virtual void move_window(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void window_origin(int32_t* x, int32_t* y) = 0;
  virtual void invalidate_client() = 0;
  virtual void fill_client_black() = 0;
  // Redraws the whole screen (what the closed window and surface left), before the summary box.
  virtual void refresh_screen() = 0;
  // Tells the system that no screensaver runs any more (nothing when none was announced).
  virtual void end_screensaver_running() = 0;
  virtual void error_box(const std::string& text, const char* title) = 0;
  virtual void info_box(const std::string& text, const char* title) = 0;
  virtual void open_web_page() = 0;
  // Clears the line's area (client coordinates) and draws the text centred in it.
  virtual void draw_statistics(const std::string& line, int32_t left, int32_t top, int32_t width) = 0;
  virtual int32_t statistics_line_height() = 0;
  // The width of a text in the window's font.
  virtual int32_t text_width(const std::string& text) = 0;

  // The display mode the surfaces change to when opened with the change-display-mode flag
  // (0, 0, 0 drops the request).
  virtual void request_display_mode(int32_t width, int32_t height, int32_t depth_code) = 0;

  // The display surface (the ZervaSurface operations).
  virtual ZervaSurface* surface_open(uint32_t width, uint32_t height, uint32_t flags) = 0;
  virtual void surface_close(ZervaSurface* surface) = 0;
  virtual void surface_set_size(ZervaSurface* surface, uint32_t width, uint32_t height) = 0;
  virtual void surface_align(ZervaSurface* surface, int32_t* x, int32_t* y) = 0;
  virtual void surface_place(ZervaSurface* surface, int32_t x, int32_t y) = 0;
  virtual bool surface_lock(ZervaSurface* surface) = 0;
  virtual void surface_unlock(ZervaSurface* surface) = 0;
  virtual void surface_blit(ZervaSurface* surface, const ZervaRect* rects, uint32_t count) = 0;
  virtual void surface_clear(ZervaSurface* surface) = 0;
  virtual std::string surface_error_text() = 0;
  virtual std::string surface_style_name(ZervaSurface* surface) = 0;

  // The screensaver password: false when the user did not enter it.
  virtual bool verify_password() = 0;
  // The update reminder, before a movie not appended to the program is opened: true when the
  // user chose to update and the player must close.
  virtual bool remind_to_update() = 0;
};

class PlayerLoop {
 public:
  PlayerLoop(PlayerHost* host, const ParsedLine& line, std::string program_path,
             const unsigned char* closing_clip, unsigned long closing_clip_size);
  ~PlayerLoop();

  // Plays the list; answers the exit code.
  int run();

  // What the window procedure reports.
  void on_focus(bool gained);
  void on_input_down();  // a key or mouse button went down
  void on_char(char c);
  void on_paint();
  void on_left_button_up();
  void end();  // Escape, or the screensaver ending
  // A full-screen screensaver ends on these.
  void on_pointer_move(int32_t x, int32_t y);
  void on_deactivated();
  void on_power_suspend();
  ScreensaverSession& screensaver() { return session_; }

  ZervaMovie* movie() const { return movie_; }
  ZervaSurface* surface() const { return surface_; }
  bool closing() const { return closing_; }
  const PlayerSettings& settings() const { return settings_; }
  // The summary text for /S, or "" (valid once run() returned).
  const std::string& summary() const { return summary_text_; }

 private:
  bool open_item(const MovieItem& item);
  bool open_movie(const MovieItem& item, uint32_t extra_open_flags, std::string* error);
  bool open_surface_and_place(uint32_t stretch_flags, int32_t width, int32_t height);
  void open_clip_surface(const ZervaMovie* clip);
  void close_movie(bool keep_surface);
  void step();
  void show_frame();
  void enter_closing_mode();
  void fail(const std::string& text, const char* title);
  void finish();
  void pause_movie(bool pause);
  bool screensaver_ends(EndTrigger trigger);

  PlayerHost* host_;
  PlayerSettings settings_;
  ScreensaverSession session_;
  std::string program_path_;
  MovieList list_;
  const unsigned char* clip_;
  unsigned long clip_size_;

  ZervaMovie* movie_ = nullptr;
  ZervaSurface* surface_ = nullptr;
  ZervaSurface* kept_surface_ = nullptr;
  intptr_t offset_file_ = -1;
  int32_t x_ = 0, y_ = 0;
  int32_t copy_x_ = 0, copy_y_ = 0;  // where the picture goes in the surface (the centred clip)
  bool placed_before_ = false;
  int32_t movie_loops_ = 1;
  bool user_paused_ = false;
  bool focus_ = true;
  bool ended_ = false;
  int skip_request_ = 0;
  bool closing_ = false;
  uint32_t closing_deadline_ = 0;
  bool ending_ = false;
  uint32_t start_delay_ = 0;  // a preview starts playing 500 ms after this time; 0 = started
  bool black_fill_suppressed_ = true;
  uint32_t extra_copy_flags_ = 0;
  int32_t sleep_debt_ = 0;
  int32_t statistics_left_ = 0;
  int32_t statistics_top_ = 0;
  int32_t statistics_width_ = 0;
  int32_t room_shift_ = 0;  // how far left the window moved to make room for the line
  bool statistics_ = false;
  bool summary_taken_ = false;
  ZervaSummary summary_{};
  std::string summary_text_;
  int exit_code_ = 0;
  bool failed_ = false;
};

}  // namespace player
