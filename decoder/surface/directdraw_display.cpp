// DirectDraw: loaded at run time so that the player also runs where it is missing; one object
// and one primary surface shared by every surface; the primary, overlay and off-screen styles.
#include <algorithm>
#include <cstring>

#include "decoder/surface/surface_platform.h"

namespace zerva {
namespace {

using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

// Returns the address of DirectDrawCreate, or null when the library or the export is missing. The
// library is never freed.
void* load_directdraw() {
  // A missing library must not bring up a box asking for a disk.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA("DDRAW.DLL");
  // The previous error mode is restored straight after the load, so the change affects only this
  // call.
  SetErrorMode(previous);
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(library, "DirectDrawCreate"));
}

// Copies the FOURCC code when its flag is set, and copies the depth and colour masks for RGB. The
// alpha mask is copied only with DDPF_ALPHAPIXELS, and palette-indexed formats are forced to 8
// bits.
SurfacePixelFormat describe(const DDPIXELFORMAT& pf) {
  SurfacePixelFormat f{};
  if (pf.dwFlags & DDPF_FOURCC) f.fourcc = pf.dwFourCC;
  if (pf.dwFlags & (DDPF_RGB | DDPF_PALETTEINDEXED8)) {
    f.bits_per_pixel = pf.dwRGBBitCount;
    if (pf.dwFlags & DDPF_RGB) {
      f.red_mask = pf.dwRBitMask;
      f.green_mask = pf.dwGBitMask;
      f.blue_mask = pf.dwBBitMask;
      if (pf.dwFlags & DDPF_ALPHAPIXELS) f.alpha_mask = pf.dwRGBAlphaBitMask;
    }
    if (pf.dwFlags & DDPF_PALETTEINDEXED8) f.bits_per_pixel = 8;
  }
  return f;
}

int surface_format_code(IDirectDrawSurface* surface) {
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  // A format that cannot be read counts as unknown, just like one that pixel_format_code does not
  // recognise.
  if (surface->GetPixelFormat(&pf) != DD_OK) return kPixelFormatUnknown;
  return pixel_format_code(describe(pf));
}

// The capability bits of one kind of stretching: overlays or blits.
struct StretchCapabilityBits {
  DWORD enlarge_x, enlarge_x_by_multiple, shrink_x, shrink_x_by_divisor;
  DWORD enlarge_y, enlarge_y_by_multiple, shrink_y, shrink_y_by_divisor;
};
constexpr StretchCapabilityBits kOverlayStretchBits = {
    DDFXCAPS_OVERLAYSTRETCHX, DDFXCAPS_OVERLAYSTRETCHXN, DDFXCAPS_OVERLAYSHRINKX, DDFXCAPS_OVERLAYSHRINKXN,
    DDFXCAPS_OVERLAYSTRETCHY, DDFXCAPS_OVERLAYSTRETCHYN, DDFXCAPS_OVERLAYSHRINKY, DDFXCAPS_OVERLAYSHRINKYN};
constexpr StretchCapabilityBits kBlitStretchBits = {
    DDFXCAPS_BLTSTRETCHX, DDFXCAPS_BLTSTRETCHXN, DDFXCAPS_BLTSHRINKX, DDFXCAPS_BLTSHRINKXN,
    DDFXCAPS_BLTSTRETCHY, DDFXCAPS_BLTSTRETCHYN, DDFXCAPS_BLTSHRINKY, DDFXCAPS_BLTSHRINKYN};

// Each ability is nonzero exactly when its capability bit is set in fx. The two tables let one
// function serve both overlays and blits.
StretchAbilities abilities_from(DWORD fx, const StretchCapabilityBits& bits) {
  StretchAbilities a;
  a.enlarge_x = fx & bits.enlarge_x;
  a.enlarge_x_by_multiple = fx & bits.enlarge_x_by_multiple;
  a.shrink_x = fx & bits.shrink_x;
  a.shrink_x_by_divisor = fx & bits.shrink_x_by_divisor;
  a.enlarge_y = fx & bits.enlarge_y;
  a.enlarge_y_by_multiple = fx & bits.enlarge_y_by_multiple;
  a.shrink_y = fx & bits.shrink_y;
  a.shrink_y_by_divisor = fx & bits.shrink_y_by_divisor;
  return a;
}

// Enumeration callback: counts each mode into the int passed as context and keeps the enumeration
// going.
HRESULT WINAPI count_mode(LPDDSURFACEDESC, LPVOID count) {
  ++*static_cast<int*>(count);
  return DDENUMRET_OK;
}

// Whether the display offers the requested resolution at any depth.
bool resolution_offered(DisplayState& d) {
  DDSURFACEDESC wanted{};
  wanted.dwSize = sizeof wanted;
  wanted.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
  wanted.dwWidth = d.mode_width;
  wanted.dwHeight = d.mode_height;
  int count = 0;
  // Only width and height are set in the description, so a mode of any depth matches.
  return d.directdraw->EnumDisplayModes(0, &wanted, &count, count_mode) == DD_OK && count > 0;
}

// Tries the request's depths in order; answers whether any mode was set.
bool change_directdraw_mode(DisplayState& d) {
  DepthSequence depths = depth_sequence(d.mode_depth);
  bool changed = false;
  for (int i = 0; i < depths.count; ++i) {
    // A depth the display refuses is skipped, and the next one in the sequence is tried.
    if (d.directdraw->SetDisplayMode(d.mode_width, d.mode_height, depths.depths[i]) != DD_OK) continue;
    changed = true;
    DDSURFACEDESC mode{};
    mode.dwSize = sizeof mode;
    // The request is cleared and the search stops only when the mode reached has the depth asked
    // for. A mode set at another depth still counts as changed, and the next depth is tried. With
    // the request zeroed, a later start asks for no full screen.
    if (d.directdraw->GetDisplayMode(&mode) == DD_OK && mode.ddpfPixelFormat.dwRGBBitCount == depths.depths[i]) {
      d.mode_width = d.mode_height = d.mode_depth = 0;
      break;
    }
  }
  return changed;
}

// Releases the primary before the object. An exclusive object first gets its display mode restored
// and returns to normal cooperation. Both pointers and the flag are reset so that a later start
// begins fresh.
void release_directdraw(DisplayState& d) {
  if (d.primary) d.primary->Release();
  d.primary = nullptr;
  if (d.directdraw) {
    if (d.exclusive) {
      d.directdraw->RestoreDisplayMode();
      d.directdraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    }
    d.directdraw->Release();
  }
  d.directdraw = nullptr;
  d.exclusive = false;
}

// Ignores the surface: every surface shares the display's one primary.
IDirectDrawSurface* primary_of(const ZervaSurface*) { return display_state().primary; }
IDirectDrawSurface* surface_of(const ZervaSurface* s) { return static_cast<IDirectDrawSurface*>(s->directdraw_surface); }

RECT to_rect(const ScreenRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A picture rectangle cut to the picture; false when nothing remains.
bool clip_to_picture(const ZervaSurface* s, const ZervaRect& r, ZervaRect* out) {
  // Worked in 64 bits so that x plus width cannot overflow. With x = -10 and width 50 on a
  // 40-pixel picture, the result is left 0 and width 40.
  int64_t left = std::max<int64_t>(r.x, 0), top = std::max<int64_t>(r.y, 0);
  int64_t right = std::min<int64_t>(int64_t(r.x) + r.width, s->picture_width);
  int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.height, s->picture_height);
  if (left >= right || top >= bottom) return false;
  *out = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
  return true;
}

// ---- the software pointer ----

LRESULT CALLBACK pointer_probe_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The probe window paints nothing: WM_PAINT is validated without drawing, and erasing is
  // reported as done.
  switch (message) {
    case WM_PAINT:
      ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcA(window, message, w, l);
  }
}

uint32_t read_pixel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  // Little-endian: the bytes 0x34, 0x12 give 0x1234.
  for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// Hides the pointer until its show count is below 0; answers how many hides that took.
int hide_pointer() {
  int hides = 0;
  while (ShowCursor(FALSE) >= 0) ++hides;
  return hides + 1;
}

int show_pointer() {
  int shows = 0;
  while (ShowCursor(TRUE) < 0) ++shows;
  return shows + 1;
}

bool test_pointer(HCURSOR cursor, uint8_t* memory, LONG pitch) {
  DisplayState& d = display_state();
  POINT at;
  // False without a mouse, or when the pointer is off the screen, since the pixel under it is then
  // outside the primary's memory.
  if (!GetSystemMetrics(SM_MOUSEPRESENT) || !GetCursorPos(&at)) return false;
  if (at.x < 0 || at.y < 0 || uint32_t(at.x) >= d.screen_width || uint32_t(at.y) >= d.screen_height) return false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = pointer_probe_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = "MouseTypeWind";
  RegisterClassA(&window_class);
  // Shown without taking the focus: the player pauses when its window loses it.
  HWND probe = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "MouseTypeWind", "", WS_POPUP,
                               at.x - 16, at.y - 16, 32, 32, nullptr, nullptr, instance, nullptr);
  if (probe) ShowWindow(probe, SW_SHOWNOACTIVATE);
  HCURSOR previous_cursor = GetCursor();
  // Reads the current display count without changing it, once the following call undoes this one.
  int show_count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);

  // The screen pixel at the pointer's hot spot.
  uint8_t* pixel = memory + ptrdiff_t(at.y) * pitch + ptrdiff_t(at.x) * d.bytes_per_pixel;
  hide_pointer();
  uint32_t before = read_pixel(pixel, d.bytes_per_pixel);
  SetCursor(cursor);
  show_pointer();
  uint8_t original_byte = pixel[0];
  // Between showing and hiding the pointer, the byte under it is replaced with a probe value.
  // pointer_drawn_in_software then judges from the pixel read before and after.
  pixel[0] = pointer_probe_byte(before);
  hide_pointer();
  uint32_t after = read_pixel(pixel, d.bytes_per_pixel);
  bool software = pointer_drawn_in_software(before, after);
  // The original byte is put back here only when the pointer is judged not to be drawn in
  // software.
  if (!software) pixel[0] = original_byte;

  if (probe) DestroyWindow(probe);
  UnregisterClassA("MouseTypeWind", instance);
  // Shows or hides until the display count is back at the value saved before the test, whatever
  // the hides and shows above left it at.
  int now = ShowCursor(TRUE);
  while (now < show_count) now = ShowCursor(TRUE);
  while (now > show_count) now = ShowCursor(FALSE);
  SetCursor(previous_cursor);
  return software;
}

// Hides a software pointer that overlaps the picture, counting the hides for the unlock.
void hide_pointer_over_picture(ZervaSurface* s) {
  if (!s->software_pointer) return;
  POINT at;
  if (!GetCursorPos(&at)) return;
  int32_t cursor_width = GetSystemMetrics(SM_CXCURSOR), cursor_height = GetSystemMetrics(SM_CYCURSOR);
  // Tests whether the pointer's box, one cursor size from its position, intersects the picture's
  // target rectangle on the screen.
  bool overlaps = at.x < s->screen_x + int32_t(s->target_width) && at.x + cursor_width > s->screen_x &&
                  at.y < s->screen_y + int32_t(s->target_height) && at.y + cursor_height > s->screen_y;
  if (overlaps) s->pointer_hides += hide_pointer();
}

void show_hidden_pointer(ZervaSurface* s) {
  // Undoes exactly the hides counted since the lock.
  for (; s->pointer_hides > 0; --s->pointer_hides) ShowCursor(TRUE);
}

// ---- the styles ----

bool lock_directdraw_style(ZervaSurface* s) {
  // A minimised window is not locked. The whole picture is flagged for copying instead.
  if (s->iconic || IsIconic(window_of(s))) {
    s->copy_flags |= kCopyWholePicture;
    return false;
  }
  hide_pointer_over_picture(s);
  DDSURFACEDESC description{};
  description.dwSize = sizeof description;
  IDirectDrawSurface* surface = surface_of(s);
  if (!directdraw_lock(surface, &description)) {
    s->copy_flags |= kCopyWholePicture;
    show_hidden_pointer(s);
    return false;
  }
  uint8_t* memory = static_cast<uint8_t*>(description.lpSurface);
  s->locked_memory = memory;
  s->pitch = description.lPitch;
  if (s->primary) {
    // Frames are written straight into the screen: only where the whole picture is on it.
    DisplayState& d = display_state();
    // On the primary, frames are written straight into screen memory. A picture that is partly off
    // the screen, for example at screen_x = -1, would be written outside it, so the lock is given
    // back.
    if (s->screen_x < 0 || s->screen_y < 0 || uint64_t(s->screen_x) + s->picture_width > description.dwWidth ||
        uint64_t(s->screen_y) + s->picture_height > description.dwHeight) {
      surface->Unlock(nullptr);
      s->locked_memory = nullptr;
      s->copy_flags |= kCopyWholePicture;
      show_hidden_pointer(s);
      return false;
    }
    // Moves the pointer to the picture's top-left pixel on the screen; pitch stays that of the
    // whole screen.
    memory += ptrdiff_t(s->screen_y) * description.lPitch + ptrdiff_t(s->screen_x) * d.bytes_per_pixel;
  }
  s->buffer = memory;
  return true;
}

void unlock_directdraw_style(ZervaSurface* s) {
  if (s->locked_memory) surface_of(s)->Unlock(nullptr);
  s->locked_memory = nullptr;
  show_hidden_pointer(s);
  // Shows the overlay after every unlock. The call does nothing for surfaces that are not
  // overlays.
  update_overlay(s, true);
}

bool create_primary(ZervaSurface* s, int style, uint32_t flags) {
  DisplayState& d = display_state();
  // The primary cannot stretch, so any stretch request rejects this style.
  if (flags & kStretchMask) return false;
  DDSURFACEDESC description{};
  description.dwSize = sizeof description;
  // Locked briefly only to learn the screen memory address and pitch, which are keys for the
  // pointer-test cache below.
  if (!directdraw_lock(d.primary, &description)) return false;
  uint8_t* memory = static_cast<uint8_t*>(description.lpSurface);
  LONG pitch = description.lPitch;
  d.primary->Unlock(nullptr);
  int code = pixel_format_code(d.primary_format);
  if (code == kPixelFormatUnknown) {
    set_error_text("Video mode not supported.");
    return false;
  }
  // A code of 0 fails without setting error text, unlike an unknown format.
  if (code == 0) return false;
  HCURSOR cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(window_of(s), GCLP_HCURSOR));
  // The pointer is tested again only on the first use, or when the window's cursor, the screen
  // memory or the pitch has changed since the last test.
  if (!d.pointer_tested || d.pointer_cursor != cursor || d.pointer_memory != memory || d.pointer_pitch != pitch) {
    // If this lock fails, the cache is still updated and the previous pointer_software answer is
    // kept.
    if (directdraw_lock(d.primary, &description)) {
      d.pointer_software = test_pointer(cursor, static_cast<uint8_t*>(description.lpSurface), description.lPitch);
      d.primary->Unlock(nullptr);
    }
    d.pointer_tested = true;
    d.pointer_cursor = cursor;
    d.pointer_memory = memory;
    d.pointer_pitch = pitch;
  }
  s->software_pointer = d.pointer_software;
  s->directdraw_surface = d.primary;
  s->primary = 1;
  s->capabilities = 0;
  s->copy_flags = uint32_t(code) | kCopyNoBlits;
  return true;
}

void destroy_nothing(ZervaSurface*) {}
void blit_nothing(ZervaSurface*, const ZervaRect*, uint32_t) {}

// Creates an overlay or off-screen surface of the picture's size and clears it.
bool create_secondary(ZervaSurface* s, int style, uint32_t flags) {
  DisplayState& d = display_state();
  bool overlay = style_is_overlay(style);
  // Every stretch class the flags ask for must be among the device's overlay or blit classes.
  uint32_t classes = overlay ? d.overlay_classes : d.blit_classes;
  uint32_t needed = flags & kStretchMask;
  if ((needed & classes) != needed) return false;
  DDSURFACEDESC description{};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = s->picture_width;
  description.dwHeight = s->picture_height;
  uint32_t fourcc = style_fourcc(style);
  if (fourcc) {
    description.dwFlags |= DDSD_PIXELFORMAT;
    description.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    description.ddpfPixelFormat.dwFourCC = fourcc;
  }
  if (overlay) {
    description.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
  } else {
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    // Only the RGB off-screen styles pin the memory kind; other off-screen styles leave it to
    // DirectDraw.
    if (style == kStyleRgbVideoOffscreen) description.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    if (style == kStyleRgbSystemOffscreen) description.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  }
  IDirectDrawSurface* surface = nullptr;
  if (d.directdraw->CreateSurface(&description, &surface, nullptr) != DD_OK || !surface) return false;
  int code = surface_format_code(surface);
  if (!fourcc && code == kPixelFormatUnknown) set_error_text("Video mode not supported.");
  // FOURCC surfaces accept a code of 0; RGB surfaces reject both 0 and unknown, and only unknown
  // sets error text.
  if (code == kPixelFormatUnknown || (!fourcc && code == 0)) {
    surface->Release();
    return false;
  }
  s->directdraw_surface = surface;
  s->overlay = overlay;
  s->offscreen = !overlay;
  s->capabilities = classes;
  s->copy_flags = uint32_t(code);
  if (overlay) s->copy_flags |= kCopyNoBlits;
  if (!overlay && needed) s->copy_flags |= kCopyStretched;
  DDSURFACEDESC locked{};
  locked.dwSize = sizeof locked;
  // Cleared to black through a brief lock. If the lock fails, the surface stays uncleared but
  // creation still succeeds.
  if (directdraw_lock(surface, &locked)) {
    fill_black(code, static_cast<uint8_t*>(locked.lpSurface), locked.lPitch, s->picture_width, s->picture_height);
    surface->Unlock(nullptr);
  }
  return true;
}

void destroy_secondary(ZervaSurface* s) {
  IDirectDrawSurface* surface = surface_of(s);
  if (!surface) return;
  // An overlay is hidden on the primary before it is released.
  if (s->overlay && display_state().primary) surface->UpdateOverlay(nullptr, display_state().primary, nullptr, DDOVER_HIDE, nullptr);
  surface->Release();
  s->directdraw_surface = nullptr;
}

// Overlays are shown through the colour key: paint it where the picture goes.
void blit_overlay(ZervaSurface* s, const ZervaRect* rects, uint32_t count) {
  IDirectDrawSurface* primary = primary_of(s);
  auto* clipper = static_cast<IDirectDrawClipper*>(s->clipper);
  if (!primary) return;
  if (clipper) primary->SetClipper(clipper);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // Fills with the colour key, which the overlay shows through, as set up in update_overlay.
  fx.dwFillColor = display_state().colour_key;
  for (uint32_t i = 0; i < count; ++i) {
    RECT destination;
    // Null rects means the whole target rectangle on the screen. Otherwise, picture rectangles are
    // clipped and shifted to the screen position without scaling.
    if (!rects) {
      destination = {s->screen_x, s->screen_y, s->screen_x + int32_t(s->target_width),
                     s->screen_y + int32_t(s->target_height)};
    } else {
      ZervaRect r;
      if (!clip_to_picture(s, rects[i], &r)) continue;
      destination = {s->screen_x + r.x, s->screen_y + r.y, s->screen_x + r.x + r.width, s->screen_y + r.y + r.height};
    }
    primary->Blt(&destination, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  }
  if (clipper) primary->SetClipper(nullptr);
}

void blit_offscreen(ZervaSurface* s, const ZervaRect* rects, uint32_t count) {
  IDirectDrawSurface* primary = primary_of(s);
  auto* clipper = static_cast<IDirectDrawClipper*>(s->clipper);
  if (!primary) return;
  if (clipper) primary->SetClipper(clipper);
  const ZervaRect whole{0, 0, int32_t(s->picture_width), int32_t(s->picture_height)};
  for (uint32_t i = 0; i < count; ++i) {
    ZervaRect r;
    // Null rects means the whole picture. Each rectangle is clipped, then scaled from picture to
    // target size for the destination.
    if (!clip_to_picture(s, rects ? rects[i] : whole, &r)) continue;
    RECT destination = to_rect(scale_picture_rect(r, s->picture_width, s->picture_height, s->target_width,
                                                  s->target_height, s->screen_x, s->screen_y));
    RECT source = {r.x, r.y, r.x + r.width, r.y + r.height};
    HRESULT result = primary->Blt(&destination, surface_of(s), &source, DDBLT_WAIT, nullptr);
    // A lost primary is restored, and the whole picture is flagged for copying again.
    if (result == DDERR_SURFACELOST) {
      primary->Restore();
      s->copy_flags |= kCopyWholePicture;
    }
  }
  if (clipper) primary->SetClipper(nullptr);
}

}  // namespace

DisplayState& display_state() {
  // A function-local static: one DisplayState for the whole process, built on the first call.
  static DisplayState state;
  return state;
}

bool directdraw_available() {
  DisplayState& d = display_state();
  // Loading is tried only once, even when it fails. An installed loader is used in place of
  // load_directdraw.
  if (!d.load_tried) {
    d.load_tried = true;
    d.create = d.loader ? d.loader() : load_directdraw();
  }
  return d.create != nullptr;
}

bool directdraw_start(HWND window, bool change_mode) {
  DisplayState& d = display_state();
  if (!directdraw_available()) return false;
  // Reference counted: later starts share the object and primary already made, and ignore the
  // window and mode request.
  if (d.directdraw_users > 0) {
    ++d.directdraw_users;
    return true;
  }
  auto create = reinterpret_cast<DirectDrawCreateFunction>(d.create);
  if (create(nullptr, &d.directdraw, nullptr) != DD_OK || !d.directdraw) {
    d.directdraw = nullptr;
    return false;
  }
  // Exclusive full screen only for a resolution the display has: without a mode of its own it
  // would only take the desktop from the other programs.
  bool full_request = change_mode && d.mode_width && d.mode_height && d.mode_depth && resolution_offered(d);
  if (full_request) {
    HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
    d.exclusive = d.directdraw->SetCooperativeLevel(top, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) == DD_OK;
    // When no mode can be set, the exclusive flag is dropped, and the next line asks for normal
    // cooperation.
    if (d.exclusive && !change_directdraw_mode(d)) d.exclusive = false;
  }
  if (!d.exclusive) d.directdraw->SetCooperativeLevel(window, DDSCL_NORMAL);

  DDSURFACEDESC description{};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (d.directdraw->CreateSurface(&description, &d.primary, nullptr) != DD_OK || !d.primary) {
    d.primary = nullptr;
    release_directdraw(d);
    return false;
  }
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  // Both stretch classes stay 0 when the capabilities cannot be read.
  d.overlay_classes = d.blit_classes = 0;
  if (d.directdraw->GetCaps(&caps, nullptr) == DD_OK) {
    d.overlay_classes = stretch_classes_from(abilities_from(caps.dwFXCaps, kOverlayStretchBits));
    d.blit_classes = stretch_classes_from(abilities_from(caps.dwFXCaps, kBlitStretchBits));
  }
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  d.primary->GetPixelFormat(&pf);
  d.primary_format = describe(pf);
  d.bits_per_pixel = d.primary_format.bits_per_pixel;
  // Rounds up to whole bytes: 15 bits gives 2, and 24 bits gives 3.
  d.bytes_per_pixel = (d.bits_per_pixel + 7) / 8;
  DDSURFACEDESC primary_description{};
  primary_description.dwSize = sizeof primary_description;
  if (d.primary->GetSurfaceDesc(&primary_description) == DD_OK) {
    d.screen_width = primary_description.dwWidth;
    d.screen_height = primary_description.dwHeight;
  }
  d.colour_key = overlay_colour_key(d.bits_per_pixel, d.primary_format.red_mask, d.primary_format.blue_mask);
  d.directdraw_users = 1;
  return true;
}

void directdraw_stop() {
  DisplayState& d = display_state();
  // A stop without a matching start is ignored. The last stop releases everything.
  if (d.directdraw_users <= 0) return;
  if (--d.directdraw_users == 0) release_directdraw(d);
}

bool directdraw_lock(IDirectDrawSurface* surface, DDSURFACEDESC* description) {
  if (!surface) return false;
  HRESULT result = surface->Lock(nullptr, description, DDLOCK_WAIT, nullptr);
  // A lost surface is restored and locked once more. The primary is restored first when it is a
  // different surface and is lost too.
  if (result == DDERR_SURFACELOST) {
    IDirectDrawSurface* primary = display_state().primary;
    if (primary && primary != surface && primary->IsLost() == DDERR_SURFACELOST) primary->Restore();
    if (surface->Restore() != DD_OK) return false;
    result = surface->Lock(nullptr, description, DDLOCK_WAIT, nullptr);
  }
  // Success also needs a non-null memory pointer.
  return result == DD_OK && description->lpSurface;
}

void update_overlay(ZervaSurface* s, bool show) {
  IDirectDrawSurface* overlay = surface_of(s);
  IDirectDrawSurface* primary = display_state().primary;
  if (!s->overlay || !overlay || !primary) return;
  DisplayState& d = display_state();
  // place_overlay fits the target rectangle to the screen. It yields the source and destination
  // rectangles and whether anything remains visible.
  OverlayPlacement place = place_overlay(s->screen_x, s->screen_y, s->picture_width, s->picture_height,
                                         s->target_width, s->target_height, d.screen_width, d.screen_height);
  if (IsWindowVisible(window_of(s)) && place.visible) {
    RECT source = to_rect(place.source), destination = to_rect(place.destination);
    DDOVERLAYFX fx{};
    fx.dwSize = sizeof fx;
    fx.dckDestColorkey.dwColorSpaceLowValue = d.colour_key;
    fx.dckDestColorkey.dwColorSpaceHighValue = d.colour_key;
    DWORD flags = DDOVER_KEYDESTOVERRIDE;
    // DDOVER_SHOW is added only when asked for or already shown; otherwise only the position and
    // colour key are updated.
    if (show || s->overlay_shown) flags |= DDOVER_SHOW;
    if (overlay->UpdateOverlay(&source, primary, &destination, flags, &fx) == DD_OK && (flags & DDOVER_SHOW)) {
      s->overlay_shown = 1;
    }
  } else {
    // Hidden whenever the window is invisible or the placement leaves nothing on the screen.
    overlay->UpdateOverlay(nullptr, primary, nullptr, DDOVER_HIDE, nullptr);
    s->overlay_shown = 0;
  }
}

// The primary style has no blit or destroy of its own, because it writes into the shared primary
// and does not own it.
const SurfaceStyleOperations kPrimaryStyle = {create_primary, lock_directdraw_style, unlock_directdraw_style,
                                              blit_nothing, destroy_nothing};
const SurfaceStyleOperations kOverlayStyle = {create_secondary, lock_directdraw_style, unlock_directdraw_style,
                                              blit_overlay, destroy_secondary};
const SurfaceStyleOperations kOffscreenStyle = {create_secondary, lock_directdraw_style, unlock_directdraw_style,
                                                blit_offscreen, destroy_secondary};

}  // namespace zerva
