// The surface operations: choosing a blitting style at open, then handing each operation to the
// chosen style's table.
#include <cstring>

#include "decoder/base/allocator.h"
#include "decoder/surface/surface_platform.h"

namespace zerva {
namespace {

// Primary and DIB section have their own tables and styles 3 to 5 share the overlay table; any
// other number, including the off-screen styles 6 to 10, takes the off-screen table.
const SurfaceStyleOperations& operations_of(uint32_t style) {
  if (style == kStylePrimary) return kPrimaryStyle;
  if (style == kStyleDibSection) return kDibSectionStyle;
  if (style_is_overlay(int(style))) return kOverlayStyle;
  return kOffscreenStyle;
}

// Undoes what an open acquired, whether the DirectDraw hold or the GDI mode change, and clears
// both flags so that a second call does nothing.
void release_display(ZervaSurface* s) {
  if (s->directdraw_held) directdraw_stop();
  if (s->mode_changed) gdi_mode_change_release();
  s->directdraw_held = s->mode_changed = 0;
}

// Clears every field, handles included, before the memory goes back, so the style, clipper and
// display must already have been released.
void free_surface(ZervaSurface* s) {
  std::memset(s, 0, sizeof *s);
  release(s);
}

// Window frame, screen and the picture at 0, 0 of the client area.
void measure_window(ZervaSurface* s) {
  // Example: a window whose outer left edge is 100 and whose client origin lies at screen x 108
  // gives frame_offset_x 8. The target is reset to the picture size, and the window size becomes
  // the picture plus the frame.
  HWND window = window_of(s);
  RECT outer{}, client{};
  POINT origin{0, 0};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  ClientToScreen(window, &origin);
  s->frame_offset_x = origin.x - outer.left;
  s->frame_offset_y = origin.y - outer.top;
  s->frame_width = uint32_t((outer.right - outer.left) - (client.right - client.left));
  s->frame_height = uint32_t((outer.bottom - outer.top) - (client.bottom - client.top));
  s->window_width = s->picture_width + s->frame_width;
  s->window_height = s->picture_height + s->frame_height;
  s->client_x = s->client_y = 0;
  s->screen_x = origin.x;
  s->screen_y = origin.y;
  s->target_width = s->picture_width;
  s->target_height = s->picture_height;
}

void fill_screen(ZervaSurface* s) {
  const DisplayState& d = display_state();
  // The DirectDraw display record is used only while this surface holds DirectDraw and the record
  // has a screen width; otherwise GDI is asked.
  if (s->directdraw_held && d.screen_width) {
    s->screen_width = d.screen_width;
    s->screen_height = d.screen_height;
    s->display_bits = d.bits_per_pixel;
  } else {
    GdiScreen g = gdi_screen();
    s->screen_width = g.width;
    s->screen_height = g.height;
    s->display_bits = g.bits_per_pixel;
  }
}

}  // namespace
}  // namespace zerva

using namespace zerva;

extern "C" {

ZervaSurface* ZervaSurfaceOpen(void* window, uint32_t width, uint32_t height, uint32_t flags) {
  if (width == 0 || height == 0) return nullptr;
  clear_error_text();
  auto* s = static_cast<ZervaSurface*>(allocate(sizeof(ZervaSurface)));
  if (!s) return nullptr;
  // Zero means not held for every flag and handle, which release_display and free_surface rely on
  // when an open fails part way.
  std::memset(s, 0, sizeof *s);
  s->window = window;
  s->picture_width = width;
  s->picture_height = height;
  HWND hwnd = static_cast<HWND>(window);

  // The low five flag bits are the requested style, where 0 is automatic.
  int requested = int(flags & kSurfaceStyleMask);
  bool change_mode = flags & kSurfaceChangeDisplayMode;
  if (requested == kStyleDibSection) {
    // A running DirectDraw owns the display mode; otherwise GDI changes it.
    if (display_state().directdraw_users > 0) {
      s->directdraw_held = directdraw_start(hwnd, change_mode);
    } else {
      s->mode_changed = gdi_mode_change_acquire(change_mode);
    }
  } else {
    s->directdraw_held = directdraw_start(hwnd, change_mode);
    // Only an automatic open carries on without DirectDraw, and styles_to_try then gives it the
    // DIB section alone.
    if (!s->directdraw_held && requested != kStyleAutomatic) {
      set_error_text("DirectDraw is not available");
      release_display(s);
      free_surface(s);
      return nullptr;
    }
  }
  fill_screen(s);

  StyleList styles = styles_to_try(flags, s->directdraw_held);
  bool opened = false;
  for (int i = 0; i < styles.count && !opened; ++i) {
    // The error text is cleared before each attempt, so a message left after the loop comes from
    // the last style tried.
    clear_error_text();
    // The style is set before create, and after the loop it names the style that opened.
    s->style = uint32_t(styles.styles[i]);
    opened = operations_of(s->style).create(s, styles.styles[i], flags);
  }
  if (!opened) {
    if (!error_text_set()) {
      // With no message from any style, the display depth picks the text: 1 to 8 bits per pixel
      // are reported as the unsupported 256 colour mode.
      uint32_t bits = gdi_screen().bits_per_pixel;
      set_error_text(bits >= 1 && bits <= 8 ? "256 color mode not supported." : "No capable blitting style available.");
    }
    release_display(s);
    free_surface(s);
    return nullptr;
  }

  if (style_uses_directdraw(int(s->style))) {
    IDirectDrawClipper* clipper = nullptr;
    IDirectDraw* directdraw = display_state().directdraw;
    // A clipper that cannot be made is left null, and the open still succeeds.
    if (directdraw && directdraw->CreateClipper(0, &clipper, nullptr) == DD_OK && clipper) {
      clipper->SetHWnd(0, hwnd);
      s->clipper = clipper;
    }
  }
  // The screen is read again after the style is created, then the window is measured against it.
  fill_screen(s);
  measure_window(s);
  // The first copy after an open covers the whole picture.
  s->copy_flags |= kCopyWholePicture;
  return s;
}

void ZervaSurfaceClose(ZervaSurface* s) {
  if (!s) return;
  // The style's own objects go first, then the clipper, then the display, and only then the
  // memory.
  operations_of(s->style).destroy(s);
  if (s->clipper) static_cast<IDirectDrawClipper*>(s->clipper)->Release();
  s->clipper = nullptr;
  release_display(s);
  free_surface(s);
}

uint32_t ZervaSurfaceSetSize(uint32_t target_width, ZervaSurface* s, uint32_t target_height) {
  if (!s) return 0;
  // A zero target dimension means the screen's width or height. A dimension the style's stretch
  // classes refuse keeps its old target, and the window size follows the target either way.
  if (target_width == 0) target_width = s->screen_width;
  if (target_height == 0) target_height = s->screen_height;
  TargetSize t = choose_target_size(s->picture_width, s->picture_height, s->capabilities, s->target_width,
                                    s->target_height, target_width, target_height);
  s->target_width = t.width;
  s->target_height = t.height;
  s->window_width = s->frame_width + t.width;
  s->window_height = s->frame_height + t.height;
  return t.both_accepted;
}

void ZervaSurfaceAlignPosition(int32_t* x, ZervaSurface* s, int32_t* y) {
  if (!s || !x || !y) return;
  const DisplayState& d = display_state();
  // Without DirectDraw, the display bits are rounded up to bytes: 15 bits give 2 bytes and 24 bits
  // give 3.
  uint32_t bytes = s->directdraw_held ? d.bytes_per_pixel : (s->display_bits + 7) / 8;
  AlignmentInput input{s->frame_offset_x, s->frame_offset_y, s->primary != 0, s->screen_width, s->screen_height,
                       s->picture_width, s->picture_height, bytes};
  align_client_position(input, x, y);
}

uint32_t ZervaSurfacePlace(int32_t x, ZervaSurface* s, int32_t y) {
  if (!s) return 1;
  HWND window = window_of(s);
  // A minimised window leaves every position unchanged but still reports success.
  if (IsIconic(window)) {
    s->iconic = 1;
    return 1;
  }
  s->iconic = 0;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  s->client_x = x;
  s->client_y = y;
  s->screen_x = origin.x + x;
  s->screen_y = origin.y + y;
  // After a move the next copy covers the whole picture and the overlay is placed again.
  s->copy_flags |= kCopyWholePicture;
  update_overlay(s, false);
  return 1;
}

uint32_t ZervaSurfaceLock(ZervaSurface* s) {
  if (!s) return 0;
  return operations_of(s->style).lock(s) ? 1 : 0;
}

uint32_t ZervaSurfaceUnlock(ZervaSurface* s) {
  if (!s) return 1;
  operations_of(s->style).unlock(s);
  s->buffer = nullptr;
  // The buffer is valid only between lock and unlock. The whole-picture flag set by open or place
  // lasts until this unlock.
  s->copy_flags &= ~kCopyWholePicture;
  return 1;
}

void ZervaSurfaceBlit(ZervaSurface* s, const ZervaRect* rects, uint32_t count) {
  if (!s || count == 0) return;
  // A null rectangle list is passed with a count of 1, and a count of 0 does nothing.
  operations_of(s->style).blit(s, rects, rects ? count : 1);
}

uint32_t ZervaSurfaceClear(ZervaSurface* s) {
  if (!s || !ZervaSurfaceLock(s)) return 0;
  // The low four copy flags are the pixel format code; the fill covers the picture size at the
  // locked pitch. A failed lock returns 0 with nothing written.
  fill_black(int(s->copy_flags & kCopyFormatMask), s->buffer, s->pitch, s->picture_width, s->picture_height);
  ZervaSurfaceUnlock(s);
  return 1;
}

const char* ZervaSurfaceStyleName(ZervaSurface* s) { return s ? surface_style_name(int(s->style)) : ""; }

const char* ZervaSurfaceErrorText() { return display_state().error; }

// The values are only stored; opens made later with the change-display-mode flag use them.
void ZervaSurfaceRequestDisplayMode(uint32_t width, uint32_t height, uint32_t depth_code) {
  DisplayState& d = display_state();
  d.mode_width = width;
  d.mode_height = height;
  d.mode_depth = depth_code;
}

void ZervaSurfaceSetDirectDrawLoader(ZervaDirectDrawLoader loader) {
  DisplayState& d = display_state();
  // Ignored while any surface holds DirectDraw. Clearing load_tried and create makes the next
  // start load through the new loader.
  if (d.directdraw_users > 0) return;
  d.loader = loader;
  d.load_tried = false;
  d.create = nullptr;
}

}  // extern "C"
