/*
 * Pure rules behind the Win32 surface, with no system calls. They cover naming and ordering
 * blitting styles, classifying a stretch and checking it against a style's abilities, and mapping
 * pixel layouts to format codes. They also cover depth orders for mode changes, and the geometry
 * of DIB rows, window alignment, rectangle scaling and overlay clipping. The GDI and DirectDraw
 * code calls these helpers. For example, create_dib_section uses dib_bitmap_width, dib_row_width
 * and dib_pixel_format_code; blit_dib_section uses scale_picture_rect; and fill_black blackens a
 * newly created buffer according to the format code.
 */
#include "decoder/surface/surface_rules.h"

#include <algorithm>
#include <cstring>

namespace zerva {

namespace {

// Indexed by style number minus one; styles are numbered from 1.
constexpr const char* kStyleNames[kStyleCount] = {
    "DirectDraw primary surface",
    "DIB Section",
    "DirectDraw YV12 overlay",
    "DirectDraw YUY2 overlay",
    "DirectDraw UYVY overlay",
    "DirectDraw YV12 off-screen surface",
    "DirectDraw YUY2 off-screen surface",
    "DirectDraw UYVY off-screen surface",
    "DirectDraw RGB off-screen video surface",
    "DirectDraw RGB off-screen system surface",
};

// Equal sizes, or a zero on either side, need no stretching and give class 0. Otherwise exact
// ratios are preferred: 320 to 640 gives multiple, 640 to 320 gives divisor, and 320 to 500 gives
// enlarge.
uint32_t stretch_class(uint32_t from, uint32_t to, uint32_t multiple, uint32_t divisor, uint32_t enlarge,
                       uint32_t shrink) {
  if (from == to || from == 0 || to == 0) return 0;
  if (to % from == 0) return multiple;
  if (from % to == 0) return divisor;
  return to > from ? enlarge : shrink;
}

// Rounds v up to a multiple of step (step > 0), also for negative v.
int64_t round_up(int64_t v, int64_t step) {
  // In C++ the remainder takes the sign of v, so it is moved into 0..step-1. For example, v -5
  // with step 4 gives r 3 and the result -4, while v 5 gives 8.
  int64_t r = v % step;
  if (r < 0) r += step;
  return r == 0 ? v : v + (step - r);
}

}  // namespace

const char* surface_style_name(int style) {
  // Style numbers outside 1..kStyleCount get an empty name.
  if (style < 1 || style > kStyleCount) return "";
  return kStyleNames[style - 1];
}

uint32_t style_fourcc(int style) {
  // An overlay style and an off-screen style with the same format share one FOURCC; every other
  // style gets 0.
  switch (style) {
    case kStyleYv12Overlay:
    case kStyleYv12Offscreen: return kFourccYv12;
    case kStyleYuy2Overlay:
    case kStyleYuy2Offscreen: return kFourccYuy2;
    case kStyleUyvyOverlay:
    case kStyleUyvyOffscreen: return kFourccUyvy;
    default: return 0;
  }
}

StyleList styles_to_try(uint32_t surface_flags, bool directdraw_available) {
  StyleList list{};
  // A specific request yields at most that one style. It yields nothing when the number is beyond
  // the table or needs DirectDraw that is missing.
  int requested = int(surface_flags & kSurfaceStyleMask);
  if (requested != kStyleAutomatic) {
    if (requested <= kStyleCount && (directdraw_available || requested == kStyleDibSection)) {
      list.styles[list.count++] = requested;
    }
    return list;
  }
  // Automatic selection lists styles in numeric order; without DirectDraw, only the DIB section
  // remains.
  for (int style = 1; style <= kStyleCount; ++style) {
    if (directdraw_available || style == kStyleDibSection) list.styles[list.count++] = style;
  }
  return list;
}

uint32_t width_stretch_class(uint32_t from, uint32_t to) {
  return stretch_class(from, to, kStretchWidthEnlargeByMultiple, kStretchWidthShrinkByDivisor,
                       kStretchWidthEnlarge, kStretchWidthShrink);
}

uint32_t height_stretch_class(uint32_t from, uint32_t to) {
  return stretch_class(from, to, kStretchHeightEnlargeByMultiple, kStretchHeightShrinkByDivisor,
                       kStretchHeightEnlarge, kStretchHeightShrink);
}

uint32_t stretch_classes_from(const StretchAbilities& a) {
  uint32_t classes = 0;
  // Arbitrary stretching covers the whole-number case too.
  if (a.enlarge_x) classes |= kStretchWidthEnlarge | kStretchWidthEnlargeByMultiple;
  if (a.enlarge_x_by_multiple) classes |= kStretchWidthEnlargeByMultiple;
  if (a.shrink_x) classes |= kStretchWidthShrink | kStretchWidthShrinkByDivisor;
  if (a.shrink_x_by_divisor) classes |= kStretchWidthShrinkByDivisor;
  if (a.enlarge_y) classes |= kStretchHeightEnlarge | kStretchHeightEnlargeByMultiple;
  if (a.enlarge_y_by_multiple) classes |= kStretchHeightEnlargeByMultiple;
  if (a.shrink_y) classes |= kStretchHeightShrink | kStretchHeightShrinkByDivisor;
  if (a.shrink_y_by_divisor) classes |= kStretchHeightShrinkByDivisor;
  return classes;
}

int pixel_format_code(const SurfacePixelFormat& f) {
  // A FOURCC decides the code on its own; RGB masks are not looked at.
  if (f.fourcc != 0) {
    if (f.fourcc == kFourccYuy2) return 13;
    if (f.fourcc == kFourccUyvy) return 14;
    if (f.fourcc == kFourccYv12) return 15;
    return kPixelFormatUnknown;
  }
  switch (f.bits_per_pixel) {
    case 8: return 0;
    // Red at 0xFF0000 selects the lower of each pair of codes. At 32 bits, a non-zero alpha mask
    // moves the pair from 3/4 to 5/6.
    case 24: return f.red_mask == 0xFF0000 ? 1 : 2;
    case 32:
      if (f.alpha_mask == 0) return f.red_mask == 0xFF0000 ? 3 : 4;
      return f.red_mask == 0xFF0000 ? 5 : 6;
    case 16:
      if (f.red_mask == 0xF800 && f.green_mask == 0x07E0 && f.blue_mask == 0x001F) return 10;
      if (f.red_mask == 0x7C00 && f.green_mask == 0x03E0 && f.blue_mask == 0x001F) {
        // 5-5-5 gives 8 when the top bit is declared alpha, and 9 otherwise.
        return f.alpha_mask == 0x8000 ? 8 : 9;
      }
      if (f.red_mask == 0xFC00 && f.green_mask == 0x03E0 && f.blue_mask == 0x001F) return 11;
      if (f.red_mask == 0xFC00 && f.green_mask == 0x03F0 && f.blue_mask == 0x000F) return 12;
      if (f.alpha_mask == 0xF000 && f.red_mask == 0x0F00 && f.green_mask == 0x00F0 && f.blue_mask == 0x000F) {
        return 7;
      }
      return kPixelFormatUnknown;
    default: return kPixelFormatUnknown;
  }
}

// These codes match what pixel_format_code gives for the masks create_dib_section writes:
// F800/07E0/001F gives 10, and 7C00/03E0/001F without alpha gives 9.
int dib_pixel_format_code(uint32_t bits_per_pixel, bool five_six_five) {
  switch (bits_per_pixel) {
    case 16: return five_six_five ? 10 : 9;
    case 24: return 1;
    case 32: return 3;
    default: return kPixelFormatUnknown;
  }
}

// Codes 1 to 3 name orders of depths to try; code 3 tries only 32 and 24. Any other value is taken
// as a single depth, so 16 gives just {16}.
DepthSequence depth_sequence(uint32_t depth_code) {
  switch (depth_code) {
    case 1: return {{16, 32, 24}, 3};
    case 2: return {{32, 24, 16}, 3};
    case 3: return {{32, 24, 0}, 2};
    default: return {{depth_code, 0, 0}, 1};
  }
}

uint32_t overlay_colour_key(uint32_t bits_per_pixel, uint32_t red_mask, uint32_t blue_mask) {
  if (bits_per_pixel == 8) return 253;
  // x & (0 - x) keeps x's lowest set bit. For example, red 0xF800 and blue 0x001F give 0x0800 +
  // 0x0001 = 0x0801.
  return (red_mask & (0u - red_mask)) + (blue_mask & (0u - blue_mask));
}

uint32_t dib_bitmap_width(uint32_t picture_width, uint32_t bytes_per_pixel) {
  if (bytes_per_pixel == 0) return picture_width;
  uint32_t step = 32;
  while (step > 1 && (step / 2) * bytes_per_pixel % 32 == 0) step /= 2;
  return uint32_t(round_up(picture_width, step));
}

uint32_t dib_row_width(uint32_t bitmap_width, uint32_t bytes_per_pixel) {
  // Rows are rounded to 4 bytes. After dib_bitmap_width this changes nothing; for example, 128
  // pixels at 3 bytes give 384.
  return uint32_t(round_up(int64_t(bitmap_width) * bytes_per_pixel, 4));
}

TargetSize choose_target_size(uint32_t picture_width, uint32_t picture_height, uint32_t capabilities,
                              uint32_t old_width, uint32_t old_height, uint32_t width, uint32_t height) {
  uint32_t width_class = width_stretch_class(picture_width, width);
  uint32_t height_class = height_stretch_class(picture_height, height);
  // A size is accepted only when it is non-zero and the style's capabilities hold every bit of its
  // class. Class 0 always passes. A rejected axis keeps its old size, and the last field reports
  // whether both axes were accepted.
  bool width_ok = width != 0 && (width_class & capabilities) == width_class;
  bool height_ok = height != 0 && (height_class & capabilities) == height_class;
  return {width_ok ? width : old_width, height_ok ? height : old_height, width_ok && height_ok};
}

void align_client_position(const AlignmentInput& in, int32_t* x, int32_t* y) {
  int64_t sx = int64_t(*x) + in.frame_offset_x;
  int64_t sy = int64_t(*y) + in.frame_offset_y;
  if (in.keep_on_screen) {
    // The frame offsets turn the client position into a screen position before clamping and
    // alignment, and they are taken off again at the end.
    sx = std::max<int64_t>(0, std::min<int64_t>(sx, int64_t(in.screen_width) - in.picture_width));
    sy = std::max<int64_t>(0, std::min<int64_t>(sy, int64_t(in.screen_height) - in.picture_height));
  }
  // The screen x is aligned to 2 pixels at 4 bytes, 8 at 3 bytes, and 4 otherwise.
  int64_t step = in.bytes_per_pixel == 4 ? 2 : in.bytes_per_pixel == 3 ? 8 : 4;
  int64_t aligned = round_up(sx, step);
  // Rounding up must not push a picture that has to stay on the screen past its right edge.
  if (in.keep_on_screen && aligned + in.picture_width > in.screen_width && aligned - step >= 0) aligned -= step;
  *x = int32_t(aligned - in.frame_offset_x);
  *y = int32_t(sy - in.frame_offset_y);
}

ScreenRect scale_picture_rect(const ZervaRect& r, uint32_t picture_width, uint32_t picture_height,
                              uint32_t target_width, uint32_t target_height, int32_t origin_x, int32_t origin_y) {
  // Edges are scaled rather than widths, so rectangles that share an edge map to the same screen
  // coordinate. For example, x 10 and width 20 of 320, scaled to 640 at origin 5, span 25 to 65. A
  // zero source size leaves values unscaled.
  auto scale = [](int64_t v, uint32_t to, uint32_t from) { return from ? v * to / from : v; };
  return {int32_t(origin_x + scale(r.x, target_width, picture_width)),
          int32_t(origin_y + scale(r.y, target_height, picture_height)),
          int32_t(origin_x + scale(int64_t(r.x) + r.width, target_width, picture_width)),
          int32_t(origin_y + scale(int64_t(r.y) + r.height, target_height, picture_height))};
}

OverlayPlacement place_overlay(int32_t screen_x, int32_t screen_y, uint32_t picture_width, uint32_t picture_height,
                               uint32_t target_width, uint32_t target_height, uint32_t screen_width,
                               uint32_t screen_height) {
  OverlayPlacement p{};
  int64_t left = screen_x, top = screen_y;
  int64_t right = left + target_width, bottom = top + target_height;
  int64_t cl = std::max<int64_t>(left, 0), ct = std::max<int64_t>(top, 0);
  int64_t cr = std::min<int64_t>(right, screen_width), cb = std::min<int64_t>(bottom, screen_height);
  // A target wholly off the screen, or of zero size, leaves visible false.
  if (cl >= cr || ct >= cb || target_width == 0 || target_height == 0) return p;
  p.visible = true;
  p.destination = {int32_t(cl), int32_t(ct), int32_t(cr), int32_t(cb)};
  // The source edges move with the destination's, in picture pixels.
  p.source = {int32_t((cl - left) * picture_width / target_width), int32_t((ct - top) * picture_height / target_height),
              int32_t(picture_width - (right - cr) * picture_width / target_width),
              int32_t(picture_height - (bottom - cb) * picture_height / target_height)};
  return p;
}

uint32_t pixel_format_bytes(int code) {
  static constexpr uint8_t kBytes[16] = {1, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  // Codes outside 0..15 give 0 bytes.
  return code >= 0 && code < 16 ? kBytes[code] : 0;
}

void fill_black(int code, uint8_t* buffer, int32_t pitch, uint32_t width, uint32_t height) {
  if (!buffer) return;
  auto fill_rows = [&](uint8_t* start, int32_t row_pitch, uint32_t rows, size_t bytes, const uint8_t* pattern,
                       size_t pattern_size) {
    for (uint32_t row = 0; row < rows; ++row) {
      uint8_t* p = start + ptrdiff_t(row) * row_pitch;
      // Each row gets bytes from the pattern repeated from its start, so a 4-byte pattern stays in
      // step with 2-byte pixel pairs.
      for (size_t i = 0; i < bytes; ++i) p[i] = pattern[i % pattern_size];
    }
  };
  static constexpr uint8_t kZero[1] = {0};
  static constexpr uint8_t kYuy2[4] = {0, 128, 0, 128};
  static constexpr uint8_t kUyvy[4] = {128, 0, 128, 0};
  static constexpr uint8_t kLuma[1] = {16};
  static constexpr uint8_t kColour[1] = {128};
  // Codes not listed leave the buffer untouched.
  switch (code) {
    case 0:
    case 1:
    case 3:
    case 9:
    case 10:
    case 11:
    case 12: fill_rows(buffer, pitch, height, size_t(width) * pixel_format_bytes(code), kZero, 1); break;
    case 13: fill_rows(buffer, pitch, height, size_t(width) * 2, kYuy2, 4); break;
    case 14: fill_rows(buffer, pitch, height, size_t(width) * 2, kUyvy, 4); break;
    case 15: {
      fill_rows(buffer, pitch, height, width, kLuma, 1);
      // The two colour planes follow the height rows of the luma plane. Each has half the pitch,
      // half the width and half the rows, so both are filled as one block of 2 * height / 2 rows.
      uint8_t* colour = buffer + ptrdiff_t(pitch) * height;
      int32_t colour_pitch = pitch / 2;
      uint32_t colour_rows = height / 2;
      fill_rows(colour, colour_pitch, colour_rows * 2, width / 2, kColour, 1);
      break;
    }
    default: break;
  }
}

}  // namespace zerva
