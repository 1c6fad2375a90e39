// What the Win32 surface's pieces share: the process-wide display state, the DirectDraw and GDI
// display starts, and one table of operations per family of blitting styles.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>

#include "decoder/surface/surface_rules.h"
#include "decoder/surface/zerva_surface.h"

namespace zerva {

struct DisplayState {
  // DirectDraw, loaded on first use.
  ZervaDirectDrawLoader loader = nullptr;
  bool load_tried = false;
  void* create = nullptr;  // DirectDrawCreate, null when DirectDraw is not there
  IDirectDraw* directdraw = nullptr;
  IDirectDrawSurface* primary = nullptr;
  int directdraw_users = 0;
  bool exclusive = false;
  uint32_t overlay_classes = 0;
  uint32_t blit_classes = 0;
  uint32_t colour_key = 0;
  SurfacePixelFormat primary_format{};
  // The player's display mode request; a DirectDraw mode change uses it up.
  uint32_t mode_width = 0, mode_height = 0, mode_depth = 0;
  const ZervaDisplayModeOperations* mode_operations = nullptr;  // null: ChangeDisplaySettings
  int gdi_mode_users = 0;
  bool gdi_mode_changed = false;
  // The display as the last start saw it.
  uint32_t bytes_per_pixel = 0, bits_per_pixel = 0, screen_width = 0, screen_height = 0;
  // Software pointer test cache.
  bool pointer_tested = false;
  HCURSOR pointer_cursor = nullptr;
  void* pointer_memory = nullptr;
  LONG pointer_pitch = 0;
  bool pointer_software = false;
  char error[256] = {};
};
DisplayState& display_state();
void set_error_text(const char* text);
void clear_error_text();
bool error_text_set();

// GDI's view of the screen: size and bits per pixel.
struct GdiScreen {
  uint32_t width, height, bits_per_pixel;
};
GdiScreen gdi_screen();

// DirectDraw, shared by all surfaces and counted. Answers false when it cannot be had.
bool directdraw_available();
bool directdraw_start(HWND window, bool change_mode);
void directdraw_stop();
// Locks a DirectDraw surface whole, waiting; restores a lost surface once.
bool directdraw_lock(IDirectDrawSurface* surface, DDSURFACEDESC* description);
bool pointer_drawn_in_software(HWND window);

// The GDI display mode change, shared by the surfaces that asked for it and counted.
bool gdi_mode_change_acquire(bool requested);
void gdi_mode_change_release();

// One family of blitting styles. create answers false (after setting an error text, where the
// failure has one) and leaves nothing behind.
struct SurfaceStyleOperations {
  bool (*create)(ZervaSurface* surface, int style, uint32_t surface_flags);
  bool (*lock)(ZervaSurface* surface);
  void (*unlock)(ZervaSurface* surface);
  void (*blit)(ZervaSurface* surface, const ZervaRect* rects, uint32_t count);
  void (*destroy)(ZervaSurface* surface);
};
extern const SurfaceStyleOperations kPrimaryStyle;
extern const SurfaceStyleOperations kDibSectionStyle;
extern const SurfaceStyleOperations kOverlayStyle;
extern const SurfaceStyleOperations kOffscreenStyle;

// Shows the overlay where the picture is (or hides it when nothing of it is on the screen);
// `show` shows a hidden overlay, otherwise it keeps its state.
void update_overlay(ZervaSurface* surface, bool show);

inline HWND window_of(const ZervaSurface* s) { return static_cast<HWND>(s->window); }

}  // namespace zerva
