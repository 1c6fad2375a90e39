// The display surface's decisions that do not need the platform: which blitting styles to try,
// stretch classes, sizes, screen alignment, pixel format codes, display depth sequences and the
// black fill. The Win32 surface applies them; the tests check them natively.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/zerva.h"

namespace zerva {

// Surface flags.
constexpr uint32_t kSurfaceStyleMask = 0x0000001F;
constexpr uint32_t kSurfaceChangeDisplayMode = 0x00800000;
// Stretch classes: what the player needs (surface flags) and what a style can do (capabilities).
constexpr uint32_t kStretchWidthShrink = 0x10000000;
constexpr uint32_t kStretchWidthShrinkByDivisor = 0x20000000;
constexpr uint32_t kStretchWidthEnlarge = 0x40000000;
constexpr uint32_t kStretchWidthEnlargeByMultiple = 0x80000000;
constexpr uint32_t kStretchHeightShrink = 0x01000000;
constexpr uint32_t kStretchHeightShrinkByDivisor = 0x02000000;
constexpr uint32_t kStretchHeightEnlarge = 0x04000000;
constexpr uint32_t kStretchHeightEnlargeByMultiple = 0x08000000;
constexpr uint32_t kStretchMask = 0xFF000000;

// Copy flags the surface sets (the two middle ones are read by the changed-rectangle search).
constexpr uint32_t kCopyFormatMask = 0x0000000F;
constexpr uint32_t kCopyNoBlits = kZervaSurfaceNoBlits;
constexpr uint32_t kCopyStretched = kZervaSurfaceStretched;
constexpr uint32_t kCopyWholePicture = 0x80000000;

// Blitting styles: the /B value and the surface's style number.
enum SurfaceStyle : int {
  kStyleAutomatic = 0,
  kStylePrimary = 1,
  kStyleDibSection = 2,
  kStyleYv12Overlay = 3,
  kStyleYuy2Overlay = 4,
  kStyleUyvyOverlay = 5,
  kStyleYv12Offscreen = 6,
  kStyleYuy2Offscreen = 7,
  kStyleUyvyOffscreen = 8,
  kStyleRgbVideoOffscreen = 9,
  kStyleRgbSystemOffscreen = 10,
};
constexpr int kStyleCount = 10;

const char* surface_style_name(int style);  // "" outside 1-10
constexpr bool style_is_overlay(int style) { return style >= kStyleYv12Overlay && style <= kStyleUyvyOverlay; }
constexpr bool style_is_offscreen(int style) { return style >= kStyleYv12Offscreen && style <= kStyleRgbSystemOffscreen; }
constexpr bool style_uses_directdraw(int style) { return style >= 1 && style <= kStyleCount && style != kStyleDibSection; }

constexpr uint32_t make_fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kFourccYv12 = make_fourcc('Y', 'V', '1', '2');
constexpr uint32_t kFourccYuy2 = make_fourcc('Y', 'U', 'Y', '2');
constexpr uint32_t kFourccUyvy = make_fourcc('U', 'Y', 'V', 'Y');
// The FOURCC of a YUV overlay or off-screen style; 0 for the others.
uint32_t style_fourcc(int style);

// The styles an open tries, in order: a requested style alone (a style that needs DirectDraw
// is not tried without it); automatic mode 1 to 10, or the DIB section alone without DirectDraw.
struct StyleList {
  int styles[kStyleCount];
  int count;
};
StyleList styles_to_try(uint32_t surface_flags, bool directdraw_available);

// The stretch class needed to show `from` pixels as `to` pixels (0 when equal).
uint32_t width_stretch_class(uint32_t from, uint32_t to);
uint32_t height_stretch_class(uint32_t from, uint32_t to);

// Hardware stretch abilities as DirectDraw reports them, for overlays or for blits.
struct StretchAbilities {
  bool enlarge_x = false;
  bool enlarge_x_by_multiple = false;
  bool shrink_x = false;
  bool shrink_x_by_divisor = false;
  bool enlarge_y = false;
  bool enlarge_y_by_multiple = false;
  bool shrink_y = false;
  bool shrink_y_by_divisor = false;
};
uint32_t stretch_classes_from(const StretchAbilities& abilities);

// A surface's pixel format as DirectDraw describes it; masks are 0 where absent (the alpha mask
// is 0 unless the format says it has alpha pixels).
struct SurfacePixelFormat {
  uint32_t fourcc;  // 0 for RGB and palettised formats
  uint32_t bits_per_pixel;
  uint32_t red_mask, green_mask, blue_mask, alpha_mask;
};
constexpr int kPixelFormatUnknown = -1;
int pixel_format_code(const SurfacePixelFormat& format);
// The DIB section's code for a display depth (16-bit: the display's own masks).
int dib_pixel_format_code(uint32_t bits_per_pixel, bool five_six_five);

// Depths a display mode change tries for a depth code (16, 24, 32, 8 exact; 1, 2, 3 sequences).
struct DepthSequence {
  uint32_t depths[3];
  int count;
};
DepthSequence depth_sequence(uint32_t depth_code);

// 253 on an 8-bit display, else the lowest bit of the red mask plus the lowest bit of the blue.
uint32_t overlay_colour_key(uint32_t bits_per_pixel, uint32_t red_mask, uint32_t blue_mask);

// DIB section sizes: the bitmap is widened so that a row is a multiple of 32 bytes.
uint32_t dib_bitmap_width(uint32_t picture_width, uint32_t bytes_per_pixel);
uint32_t dib_row_width(uint32_t bitmap_width, uint32_t bytes_per_pixel);

// Which targets a surface with `capabilities` accepts; a refused dimension keeps its old target.
struct TargetSize {
  uint32_t width, height;
  bool both_accepted;
};
TargetSize choose_target_size(uint32_t picture_width, uint32_t picture_height, uint32_t capabilities,
                              uint32_t old_width, uint32_t old_height, uint32_t width, uint32_t height);

// Screen alignment of a client position (adjusted in place). The picture starts on a screen x
// that is a multiple of 2 (4-byte pixels), 8 (3-byte) or 4 pixels; the primary style keeps the
// whole picture on the screen.
struct AlignmentInput {
  int32_t frame_offset_x, frame_offset_y;
  bool keep_on_screen;
  uint32_t screen_width, screen_height;
  uint32_t picture_width, picture_height;
  uint32_t bytes_per_pixel;
};
void align_client_position(const AlignmentInput& input, int32_t* x, int32_t* y);

struct ScreenRect {
  int32_t left, top, right, bottom;
};
// A picture rectangle's place at the target size: edges are scaled (so that neighbouring
// rectangles meet without gaps) and offset by (origin_x, origin_y).
ScreenRect scale_picture_rect(const ZervaRect& rect, uint32_t picture_width, uint32_t picture_height,
                              uint32_t target_width, uint32_t target_height, int32_t origin_x, int32_t origin_y);

// Where an overlay goes: the picture's screen rectangle clipped to the screen, and the part of
// the overlay that remains. `visible` is false when nothing of it lies on the screen.
struct OverlayPlacement {
  bool visible;
  ScreenRect source;
  ScreenRect destination;
};
OverlayPlacement place_overlay(int32_t screen_x, int32_t screen_y, uint32_t picture_width, uint32_t picture_height,
                               uint32_t target_width, uint32_t target_height, uint32_t screen_width,
                               uint32_t screen_height);

// Bytes one pixel of a format code takes (YV12: its luma plane); 0 for codes outside 0-15.
uint32_t pixel_format_bytes(int code);

// Fills width x height pixels of a buffer with black for its format. YV12's two colour planes
// follow the luma plane with half its rows and half its pitch. Formats 2 and 4-8 are left as
// they are.
void fill_black(int code, uint8_t* buffer, int32_t pitch, uint32_t width, uint32_t height);

// Software pointer test: the byte written under the pointer, and whether it survived.
constexpr uint8_t pointer_probe_byte(uint32_t pixel_before) { return pixel_before == 0 ? 255 : 0; }
constexpr bool pointer_drawn_in_software(uint32_t pixel_before, uint32_t pixel_after) {
  return pixel_before == pixel_after;
}

}  // namespace zerva
