// The display surface: where decoded frames are copied and how they reach the window. One of ten
// blitting styles (a GDI DIB section, or DirectDraw's primary surface, overlays and off-screen
// surfaces) hides behind these operations. Windows only; the decisions it makes are in
// surface_rules.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/zerva.h"

// The DIB section's bitmap description: a bitmap information header and the three colour masks.
struct ZervaDibDescription {
  uint32_t size;
  int32_t width;
  int32_t height;  // negative: top-down
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t size_image;
  int32_t x_pixels_per_metre;
  int32_t y_pixels_per_metre;
  uint32_t colours_used;
  uint32_t colours_important;
  uint32_t masks[3];  // red, green, blue
};
static_assert(sizeof(ZervaDibDescription) == 52);

// Callers read the leading fields (sizes, buffer and pitch after a lock, frame offsets, screen
// size, frame sizes, target size) and copy_flags; the rest is the surface's own. Handles are the
// platform's (HWND, HBITMAP, HDC, DirectDraw interfaces).
struct ZervaSurface {
  uint32_t picture_width;
  uint32_t picture_height;
  uint32_t window_width;  // target size plus the window frame
  uint32_t window_height;
  uint8_t* buffer;  // valid between lock and unlock
  int32_t pitch;
  int32_t frame_offset_x;  // client-area origin minus window origin
  int32_t frame_offset_y;
  uint32_t screen_width;
  uint32_t screen_height;
  uint32_t display_bits;
  uint32_t frame_width;  // window size minus client size
  uint32_t frame_height;
  uint32_t capabilities;  // stretch classes the style can perform
  uint32_t target_width;
  uint32_t target_height;
  void* directdraw_surface;
  void* clipper;
  int32_t screen_x;  // picture position on the screen
  int32_t screen_y;
  int32_t client_x;  // and inside the client area
  int32_t client_y;
  uint32_t iconic;
  uint32_t overlay;
  uint32_t offscreen;
  uint32_t overlay_shown;
  uint32_t software_pointer;
  uint32_t pointer_hides;
  void* locked_memory;
  uint32_t style;
  uint32_t primary;
  uint32_t directdraw_held;
  uint32_t mode_changed;
  void* dib_bitmap;
  void* dib_bits;
  uint32_t dib_row_width;
  ZervaDibDescription dib_description;
  void* memory_dc;
  void* previous_bitmap;
  void* window;
  uint32_t copy_flags;  // pixel format code in bits 0-3, and the flags of surface_rules.h
};
static_assert(offsetof(ZervaSurface, buffer) == 16);
static_assert(offsetof(ZervaSurface, pitch) == 16 + sizeof(void*));
static_assert(offsetof(ZervaSurface, target_width) == 16 + sizeof(void*) + 9 * 4);

// Where DirectDraw comes from: answers DirectDrawCreate, or null when DirectDraw is not there.
using ZervaDirectDrawLoader = void* (*)();

extern "C" {

ZervaSurface* ZervaSurfaceOpen(void* window, uint32_t width, uint32_t height, uint32_t surface_flags);
void ZervaSurfaceClose(ZervaSurface* surface);
uint32_t ZervaSurfaceSetSize(uint32_t target_width, ZervaSurface* surface, uint32_t target_height);
void ZervaSurfaceAlignPosition(int32_t* x, ZervaSurface* surface, int32_t* y);
uint32_t ZervaSurfacePlace(int32_t x, ZervaSurface* surface, int32_t y);
uint32_t ZervaSurfaceLock(ZervaSurface* surface);
uint32_t ZervaSurfaceUnlock(ZervaSurface* surface);
void ZervaSurfaceBlit(ZervaSurface* surface, const ZervaRect* rects, uint32_t count);
uint32_t ZervaSurfaceClear(ZervaSurface* surface);
const char* ZervaSurfaceStyleName(ZervaSurface* surface);
const char* ZervaSurfaceErrorText();

// The player's display mode request (/D): width, height and depth code (16, 24, 32, 8, or 1, 2,
// 3 for the depth sequences). Used by opens with the change-display-mode flag.
void ZervaSurfaceRequestDisplayMode(uint32_t width, uint32_t height, uint32_t depth_code);

// How a GDI display mode change is made: change to width x height at bits per pixel (0 keeps the
// depth; non-zero answer when the change was made), the display's bits per pixel now, and back
// to the desktop's mode. Tests replace it where the platform cannot change modes.
struct ZervaDisplayModeOperations {
  uint32_t (*change)(uint32_t width, uint32_t height, uint32_t bits_per_pixel);
  uint32_t (*bits_per_pixel)();
  void (*restore)();
};

// Replaces the display mode operations (null restores ChangeDisplaySettings). Takes effect
// while no surface holds a mode change.
void ZervaSurfaceSetDisplayModeOperations(const ZervaDisplayModeOperations* operations);

// Replaces how DirectDraw is found (null restores the default: "DDRAW.DLL"). Takes effect while
// no surface holds DirectDraw; tests use it to show the player without DirectDraw.
void ZervaSurfaceSetDirectDrawLoader(ZervaDirectDrawLoader loader);

}  // extern "C"
