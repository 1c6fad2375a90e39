// GDI: display mode changes through ChangeDisplaySettings and the DIB section style, which
// stretches with StretchBlt and so works on any display of more than 8 bits.
#include <cstring>

#include "decoder/surface/surface_platform.h"

namespace zerva {
namespace {

// ZervaDibDescription must have the same layout as a BITMAPINFOHEADER followed by three DWORD
// masks, because create_dib_section passes it to CreateDIBSection as a BITMAPINFO.
static_assert(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD) == sizeof(ZervaDibDescription));
static_assert(offsetof(ZervaDibDescription, bit_count) == offsetof(BITMAPINFOHEADER, biBitCount));
static_assert(offsetof(ZervaDibDescription, colours_important) == offsetof(BITMAPINFOHEADER, biClrImportant));

// Asks GDI for the live screen on every call, so a depth read just after a mode change already
// shows the new mode.
uint32_t gdi_bits_per_pixel() { return gdi_screen().bits_per_pixel; }

// Requests a temporary full-screen mode of the given size. bits 0 leaves DM_BITSPERPEL out, so
// only the size is asked for. Answers true only on DISP_CHANGE_SUCCESSFUL.
uint32_t change_mode(uint32_t width, uint32_t height, uint32_t bits) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (bits) {
    mode.dmBitsPerPel = bits;
    mode.dmFields |= DM_BITSPERPEL;
  }
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// A null DEVMODE with flags 0 returns the display to its registry mode.
void restore_mode() { ChangeDisplaySettingsA(nullptr, 0); }

// The entries follow the table's field order: change, bits_per_pixel, restore.
const ZervaDisplayModeOperations kChangeDisplaySettings = {change_mode, gdi_bits_per_pixel, restore_mode};

// Returns the table set in display_state() when there is one, so the mode calls can be swapped
// out; otherwise ChangeDisplaySettings is used.
const ZervaDisplayModeOperations& mode_operations() {
  const ZervaDisplayModeOperations* replaced = display_state().mode_operations;
  return replaced ? *replaced : kChangeDisplaySettings;
}

// The display's 16-bit layout, from a 1 x 1 bitmap compatible with it.
bool display_is_565() {
  HDC screen = GetDC(nullptr);
  HBITMAP probe = CreateCompatibleBitmap(screen, 1, 1);
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof info.header;
  bool five_six_five = false;
  // The first GetDIBits call, with null bits, fills in the header. Once that header says
  // BI_BITFIELDS, the second call fills the three masks stored right after it. Only the red mask
  // is checked: 0xF800 means 5-6-5.
  if (probe && GetDIBits(screen, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) &&
      GetDIBits(screen, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS)) {
    five_six_five = info.header.biCompression == BI_BITFIELDS && info.masks[0] == 0xF800;
  }
  if (probe) DeleteObject(probe);
  ReleaseDC(nullptr, screen);
  return five_six_five;
}

bool create_dib_section(ZervaSurface* s, int style, uint32_t flags) {
  // The mode change is acquired at most once per surface. If it fails, the surface goes on at the
  // current mode.
  if (!s->mode_changed) s->mode_changed = gdi_mode_change_acquire(flags & kSurfaceChangeDisplayMode);
  uint32_t bits = gdi_bits_per_pixel();
  // The depth is read after any mode change, so the new depth is the one checked.
  if (bits <= 8) {
    set_error_text("256 color mode not supported.");
    return false;
  }
  uint32_t bytes = (bits + 7) / 8;
  // Only a 16-bit display needs probing; 24- and 32-bit layouts use the fixed masks below.
  bool five_six_five = bits == 16 && display_is_565();
  // An unknown code skips CreateDIBSection and ends in the error path below.
  int code = dib_pixel_format_code(bits, five_six_five);
  // Padding the width keeps each row a whole number of pixels; for example, 100 pixels at 3 bytes
  // become 128.
  uint32_t bitmap_width = dib_bitmap_width(s->picture_width, bytes);
  ZervaDibDescription& desc = s->dib_description;
  desc = {};
  desc.size = sizeof(BITMAPINFOHEADER);
  desc.width = int32_t(bitmap_width);
  desc.height = -int32_t(s->picture_height);  // top-down
  desc.planes = 1;
  desc.bit_count = uint16_t(bits);
  // BI_BITFIELDS is valid for 16- and 32-bit DIBs only, so 24 bits uses BI_RGB.
  desc.compression = bits == 24 ? BI_RGB : BI_BITFIELDS;
  if (bits == 16) {
    desc.masks[0] = five_six_five ? 0xF800 : 0x7C00;
    desc.masks[1] = five_six_five ? 0x07E0 : 0x03E0;
    desc.masks[2] = 0x001F;
  } else {
    desc.masks[0] = 0xFF0000;
    desc.masks[1] = 0x00FF00;
    desc.masks[2] = 0x0000FF;
  }
  void* pixels = nullptr;
  HBITMAP bitmap = nullptr;
  if (code != kPixelFormatUnknown) {
    HDC screen = GetDC(nullptr);
    bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&desc), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ReleaseDC(nullptr, screen);
  }
  // The memory DC is created only once a bitmap exists. If any of the three is missing, the bitmap
  // is deleted, so a failed create leaves nothing behind.
  HDC memory = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!bitmap || !pixels || !memory) {
    if (bitmap) DeleteObject(bitmap);
    set_error_text("Unable to create DIBSection.");
    return false;
  }
  s->dib_bitmap = bitmap;
  s->dib_bits = pixels;
  s->dib_row_width = dib_row_width(bitmap_width, bytes);
  s->memory_dc = memory;
  // The DC's original bitmap is kept so destroy can select it back before deleting the DC.
  s->previous_bitmap = SelectObject(memory, bitmap);
  // StretchBlt scales in any direction, so every stretch class is reported.
  s->capabilities = kStretchMask;
  // copy_flags carry the pixel format code in their low value, with the stretched flag added when
  // the request had stretch bits.
  s->copy_flags = uint32_t(code);
  if (flags & kStretchMask) s->copy_flags |= kCopyStretched;
  // Only the picture area is blackened; padding columns are left as CreateDIBSection gave them.
  fill_black(code, static_cast<uint8_t*>(pixels), int32_t(s->dib_row_width), s->picture_width, s->picture_height);
  return true;
}

bool lock_dib_section(ZervaSurface* s) {
  GdiFlush();  // GDI may still be reading the bits
  // Because the DIB is top-down, the pitch is positive and the buffer starts at row 0.
  s->buffer = static_cast<uint8_t*>(s->dib_bits);
  s->pitch = int32_t(s->dib_row_width);
  return s->buffer != nullptr;
}

// Lock only hands out the DIB memory, so there is nothing to undo.
void unlock_dib_section(ZervaSurface*) {}

void blit_dib_section(ZervaSurface* s, const ZervaRect* rects, uint32_t count) {
  HDC window_dc = GetDC(window_of(s));
  if (!window_dc) return;
  // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
  SetStretchBltMode(window_dc, COLORONCOLOR);
  const ZervaRect whole{0, 0, int32_t(s->picture_width), int32_t(s->picture_height)};
  for (uint32_t i = 0; i < count; ++i) {
    const ZervaRect& r = rects ? rects[i] : whole;
    // Each picture rectangle is scaled to target size and offset by the client position; the
    // source stays in picture pixels.
    ScreenRect d = scale_picture_rect(r, s->picture_width, s->picture_height, s->target_width, s->target_height,
                                      s->client_x, s->client_y);
    StretchBlt(window_dc, d.left, d.top, d.right - d.left, d.bottom - d.top, static_cast<HDC>(s->memory_dc), r.x,
               r.y, r.width, r.height, SRCCOPY);
  }
  ReleaseDC(window_of(s), window_dc);
}

void destroy_dib_section(ZervaSurface* s) {
  if (s->memory_dc) {
    // The original bitmap is selected back first, so the DIB is not still held by the DC when both
    // are deleted.
    SelectObject(static_cast<HDC>(s->memory_dc), static_cast<HGDIOBJ>(s->previous_bitmap));
    DeleteDC(static_cast<HDC>(s->memory_dc));
  }
  if (s->dib_bitmap) DeleteObject(static_cast<HGDIOBJ>(s->dib_bitmap));
  // Nulling the handles makes a second destroy do nothing.
  s->memory_dc = s->previous_bitmap = s->dib_bitmap = s->dib_bits = nullptr;
}

}  // namespace

GdiScreen gdi_screen() {
  HDC screen = GetDC(nullptr);
  // Bits per pixel is BITSPIXEL times PLANES.
  GdiScreen g{uint32_t(GetDeviceCaps(screen, HORZRES)), uint32_t(GetDeviceCaps(screen, VERTRES)),
              uint32_t(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES))};
  ReleaseDC(nullptr, screen);
  return g;
}

void set_error_text(const char* text) {
  char* error = display_state().error;
  // Text longer than 255 characters is cut, and the buffer always ends in a zero.
  std::strncpy(error, text, sizeof display_state().error - 1);
  error[sizeof display_state().error - 1] = 0;
}

void clear_error_text() { display_state().error[0] = 0; }

bool error_text_set() { return display_state().error[0] != 0; }

// Reference-counted: an unrequested call answers false and leaves the count alone. Later requests
// join an existing change and raise the count. Without a stored width, height and depth there is
// nothing to change to.
bool gdi_mode_change_acquire(bool requested) {
  DisplayState& d = display_state();
  if (!requested) return false;
  if (d.gdi_mode_changed) {
    ++d.gdi_mode_users;
    return true;
  }
  if (!d.mode_width || !d.mode_height || !d.mode_depth) return false;
  // Each depth of the sequence in turn, until the display really has it; then any depth.
  const ZervaDisplayModeOperations& mode = mode_operations();
  DepthSequence depths = depth_sequence(d.mode_depth);
  bool changed = false;
  // For example, depth code 1 tries 16, then 32, then 24. A change that succeeds but reports
  // another depth is undone before the next try.
  for (int i = 0; i < depths.count && !changed; ++i) {
    if (!mode.change(d.mode_width, d.mode_height, depths.depths[i])) continue;
    if (mode.bits_per_pixel() == depths.depths[i]) {
      changed = true;
    } else {
      mode.restore();
    }
  }
  // As a last resort, only the size is changed, at whatever depth the system gives.
  if (!changed) changed = mode.change(d.mode_width, d.mode_height, 0);
  if (!changed) return false;
  d.gdi_mode_changed = true;
  d.gdi_mode_users = 1;
  return true;
}

void gdi_mode_change_release() {
  DisplayState& d = display_state();
  // An unbalanced release does nothing instead of driving the count below zero.
  if (!d.gdi_mode_changed || d.gdi_mode_users <= 0) return;
  // Only the last user restores the display mode.
  if (--d.gdi_mode_users == 0) {
    mode_operations().restore();
    d.gdi_mode_changed = false;
  }
}

// The entries follow SurfaceStyleOperations' field order: create, lock, unlock, blit, destroy.
const SurfaceStyleOperations kDibSectionStyle = {create_dib_section, lock_dib_section, unlock_dib_section,
                                                 blit_dib_section, destroy_dib_section};

}  // namespace zerva
