// Every blitting style under Wine: open, lock, write a pattern in the surface's own format,
// unlock, blit, and read back what reached the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/surface/surface_window.h"

using namespace surface_test;
using namespace zerva;

namespace {

constexpr uint32_t kWidth = 96, kHeight = 64;

// Owns a test window and the surface opened on it for one scope. The surface is null when the open
// is refused, which several tests assert on; the destructor closes the surface before destroying
// its window, then pumps the messages the destruction queues.
struct OpenSurface {
  HWND window = nullptr;
  ZervaSurface* surface = nullptr;
  // Places the surface at 0, 0 only when the open succeeded, so a refused open leaves a null
  // surface for the test to check and ZervaSurfaceErrorText to explain.
  OpenSurface(uint32_t flags, uint32_t width = kWidth, uint32_t height = kHeight) {
    window = create_test_window(width, height);
    surface = ZervaSurfaceOpen(window, width, height, flags);
    if (surface) ZervaSurfacePlace(0, surface, 0);
  }
  ~OpenSurface() {
    ZervaSurfaceClose(surface);
    DestroyWindow(window);
    pump_messages();
  }
  // Pixel-format code held in copy_flags under kCopyFormatMask; write_pattern and fill_black pick
  // their byte layout from it. The tests expect 3 for 32-bit RGB and 13, 14 and 15 for the YUY2,
  // UYVY and YV12 styles.
  int code() const { return int(surface->copy_flags & kCopyFormatMask); }
  // Locks, writes the pattern at the picture size in the surface's own format, unlocks and blits;
  // the tests pass null rects with count 1 for the whole picture. A failing ASSERT here returns
  // only from this helper, so the calling test goes on and fails in its later checks.
  void show_pattern(const ZervaRect* rects = nullptr, uint32_t count = 1) {
    ASSERT_TRUE(ZervaSurfaceLock(surface));
    write_pattern(code(), surface->buffer, surface->pitch, surface->picture_width, surface->picture_height);
    ZervaSurfaceUnlock(surface);
    ZervaSurfaceBlit(surface, rects, count);
    pump_messages();
  }
  // Reads the screen at the surface's screen position and target size, which is the stretched size
  // rather than the picture size, as 0x00RRGGBB.
  std::vector<uint32_t> screen() const {
    return read_screen(surface->screen_x, surface->screen_y, surface->target_width, surface->target_height);
  }
};

// first_got is printed as six hex digits in RRGGBB order, the layout the read-back uses.
std::string describe(const Comparison& c) {
  char text[128];
  snprintf(text, sizeof text, "%u of %u pixels wrong, first at %d,%d: %06x", c.wrong, c.compared, c.first_x,
           c.first_y, c.first_got);
  return text;
}

// Waits until `check` finds what a whole-picture show must put on the screen, and answers its
// last complaint (empty when satisfied). Wine puts what reaches the screen on the X display a
// little later; on a busy machine it may take a while. A window mapped late by the X server loses
// what was drawn into its place before, so the picture is shown again now and then, as a player
// does on a repaint.
template <typename Check>
std::string wait_for_screen(OpenSurface& open, Check check) {
  std::string complaint;
  // Up to 30 checks. Each failed check sleeps 100 ms and pumps messages for about another 100 ms,
  // so the wait stays near 6 s at most. On attempts 10, 20 and 30 the pattern is locked, written
  // and blitted again.
  for (int attempt = 1; attempt <= 30; ++attempt) {
    complaint = check(open.screen());
    if (complaint.empty()) break;
    Sleep(100);
    pump_messages();
    if (attempt % 10 == 0) open.show_pattern();
  }
  return complaint;
}

void expect_pattern(OpenSurface& open, bool yuv, int tolerance, bool skip_edges = false) {
  const ZervaSurface* s = open.surface;
  const std::string complaint = wait_for_screen(open, [&](const std::vector<uint32_t>& pixels) -> std::string {
    Comparison c = compare_with_pattern(pixels, s->target_width, s->target_height, s->picture_width,
                                        s->picture_height, yuv, tolerance, skip_edges);
    // Without this, a read-back with no pixels, or one where skip_edges leaves none, would pass
    // with zero wrong pixels.
    if (c.compared == 0) return "nothing compared";
    return c.wrong == 0 ? "" : describe(c);
  });
  EXPECT_EQ(complaint, "") << ZervaSurfaceStyleName(open.surface);
}

TEST(SurfaceDibSection, ShowsThePatternWholeAndStretched) {
  OpenSurface open(kStyleDibSection);
  ASSERT_NE(open.surface, nullptr) << ZervaSurfaceErrorText();
  EXPECT_STREQ(ZervaSurfaceStyleName(open.surface), "DIB Section");
  EXPECT_EQ(open.code(), 3);  // the test display has 32-bit pixels
  EXPECT_EQ(open.surface->pitch % 32, 0);
  open.show_pattern();
  expect_pattern(open, false, 0);

  struct Stretch {
    uint32_t width, height;
    bool skip_edges;
  };
  // 192 × 128 doubles both axes, so each source pixel becomes an exact 2 × 2 block. 64 × 96 scales
  // width by 2/3 and height by 3/2, so pixels next to a block edge may come from either neighbour
  // and are skipped.
  for (Stretch stretch : {Stretch{2 * kWidth, 2 * kHeight, false}, Stretch{kWidth * 2 / 3, kHeight * 3 / 2, true}}) {
    // SetSize answers 1 when the style can reach that target and sets the window size to target
    // plus frame; the test then resizes the real window to match before blitting.
    EXPECT_EQ(ZervaSurfaceSetSize(stretch.width, open.surface, stretch.height), 1u);
    EXPECT_EQ(open.surface->window_width, open.surface->frame_width + stretch.width);
    SetWindowPos(open.window, nullptr, 0, 0, int(open.surface->window_width), int(open.surface->window_height),
                 SWP_NOMOVE | SWP_NOZORDER);
    pump_messages();
    // The buffer still holds the pattern from the earlier lock, so a whole-picture blit without
    // relocking redraws it at the new size.
    ZervaSurfaceBlit(open.surface, nullptr, 1);
    pump_messages();
    expect_pattern(open, false, 0, stretch.skip_edges);
  }

  EXPECT_EQ(ZervaSurfaceClear(open.surface), 1u);
  ZervaSurfaceBlit(open.surface, nullptr, 1);
  pump_messages();
  for (uint32_t pixel : open.screen()) ASSERT_EQ(pixel, 0u);
}

TEST(SurfaceDibSection, BlitsOnlyTheGivenRectangles) {
  // Enlarging by whole multiples lets DIB Section stretch, which sets kCopyStretched; at double
  // size each source pixel covers 2 × 2 screen pixels.
  OpenSurface open(kStyleDibSection | kStretchWidthEnlargeByMultiple | kStretchHeightEnlargeByMultiple);
  ASSERT_NE(open.surface, nullptr);
  EXPECT_TRUE(open.surface->copy_flags & kCopyStretched);
  ASSERT_EQ(ZervaSurfaceSetSize(2 * kWidth, open.surface, 2 * kHeight), 1u);
  SetWindowPos(open.window, nullptr, 0, 0, int(open.surface->window_width), int(open.surface->window_height),
               SWP_NOMOVE | SWP_NOZORDER);
  pump_messages();
  open.show_pattern();
  // The buffer is now all black, but only the two rectangles are blitted, so the rest of the
  // screen must still show the pattern from show_pattern.
  ASSERT_TRUE(ZervaSurfaceLock(open.surface));
  fill_black(open.code(), open.surface->buffer, open.surface->pitch, kWidth, kHeight);
  ZervaSurfaceUnlock(open.surface);
  const ZervaRect changed[2] = {{16, 16, 16, 16}, {64, 32, 32, 32}};
  ZervaSurfaceBlit(open.surface, changed, 0);  // nothing
  ZervaSurfaceBlit(open.surface, changed, 2);
  pump_messages();
  std::vector<uint32_t> pixels = open.screen();
  // Each screen pixel maps back to source pixel (x / 2, y / 2). Screen 40, 40 maps to 20, 20,
  // inside the first rectangle, and must be black. Screen 100, 70 maps to 50, 35, outside both,
  // and must keep the pattern colour.
  for (uint32_t y = 0; y < 2 * kHeight; ++y) {
    for (uint32_t x = 0; x < 2 * kWidth; ++x) {
      bool inside = false;
      for (const ZervaRect& r : changed) {
        inside |= int32_t(x / 2) >= r.x && int32_t(x / 2) < r.x + r.width && int32_t(y / 2) >= r.y &&
                  int32_t(y / 2) < r.y + r.height;
      }
      Rgb p = pattern_colour(x / 2, y / 2);
      uint32_t expected = inside ? 0u : uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
      ASSERT_EQ(pixels[y * 2 * kWidth + x], expected) << x << "," << y;
    }
  }
}

// What each DirectDraw style shows under Wine: RGB surfaces the pattern itself, YUV off-screen
// surfaces a grey ramp (Wine's blitter leaves YUY2 unconverted), overlays the colour key that
// the blit paints where the overlay is to appear.
enum class Shown { kPattern, kGreyRamp, kColourKey, kUnchecked };

TEST(SurfaceDirectDraw, EachStyleOpensLocksAndShows) {
  struct Case {
    int style;
    int code;
    uint32_t flags;
    Shown shown;
  };
  // Each case gives a style, the format code it must report, the kCopyNoBlits and kCopyStretched
  // bits it must set, and what the screen must show after a plain show_pattern.
  const Case cases[] = {
      {kStylePrimary, 3, kCopyNoBlits, Shown::kPattern},
      {kStyleYv12Overlay, 15, kCopyNoBlits, Shown::kColourKey},
      {kStyleYuy2Overlay, 13, kCopyNoBlits, Shown::kColourKey},
      {kStyleUyvyOverlay, 14, kCopyNoBlits, Shown::kColourKey},
      {kStyleYv12Offscreen, 15, 0, Shown::kGreyRamp},
      {kStyleYuy2Offscreen, 13, 0, Shown::kUnchecked},
      {kStyleUyvyOffscreen, 14, 0, Shown::kGreyRamp},
      {kStyleRgbVideoOffscreen, 3, 0, Shown::kPattern},
      {kStyleRgbSystemOffscreen, 3, 0, Shown::kPattern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(surface_style_name(c.style));
    OpenSurface open(uint32_t(c.style));
    ASSERT_NE(open.surface, nullptr) << ZervaSurfaceErrorText();
    EXPECT_EQ(open.surface->style, uint32_t(c.style));
    EXPECT_STREQ(ZervaSurfaceStyleName(open.surface), surface_style_name(c.style));
    EXPECT_EQ(open.code(), c.code);
    EXPECT_EQ(open.surface->copy_flags & (kCopyNoBlits | kCopyStretched), c.flags);
    EXPECT_TRUE(open.surface->copy_flags & kCopyWholePicture) << "the first copy covers the whole picture";
    open.show_pattern();
    EXPECT_FALSE(open.surface->copy_flags & kCopyWholePicture) << "cleared by the unlock";
    switch (c.shown) {
      case Shown::kPattern: expect_pattern(open, false, 0); break;
      case Shown::kGreyRamp:
        // Wine takes luma at full range; allow either range.
        EXPECT_EQ(wait_for_screen(open, [](const std::vector<uint32_t>& pixels) -> std::string {
          // No stretch here, so index i is picture pixel (i % 96, i / 96). Red and blue must agree
          // within 6, and green must lie within 8 of the luma or of its 16–235 to 0–255 expansion,
          // which maps 16 to 0 and 235 to 255.
          for (uint32_t i = 0; i < pixels.size(); ++i) {
            Rgb p = unpack(pixels[i]);
            int luma = pattern_luma(i % kWidth, i / kWidth);
            int expanded = (luma - 16) * 255 / 219;
            if (std::abs(p.r - p.b) > 6 || (std::abs(p.g - luma) > 8 && std::abs(p.g - expanded) > 8)) {
              return "pixel " + std::to_string(i) + ": " + std::to_string(pixels[i]);
            }
          }
          return "";
        }), "");
        break;
      case Shown::kColourKey:
        EXPECT_EQ(wait_for_screen(open, [](const std::vector<uint32_t>& pixels) -> std::string {
          for (uint32_t i = 0; i < pixels.size(); ++i) {
            // Every pixel must equal the colour key value; the first that differs is reported by
            // index.
            if (pixels[i] != 0x010001u) return "pixel " + std::to_string(i) + ": " + std::to_string(pixels[i]);
          }
          return "";
        }), "");
        break;
      case Shown::kUnchecked: break;
    }
    // Clear must answer 1 for every style in the table.
    EXPECT_EQ(ZervaSurfaceClear(open.surface), 1u);
  }
}

TEST(SurfaceChoice, AutomaticFallsBackAndRequestedStylesStandAlone) {
  {
    OpenSurface open(kStyleAutomatic);
    ASSERT_NE(open.surface, nullptr);
    EXPECT_STREQ(ZervaSurfaceStyleName(open.surface), "DirectDraw primary surface");
  }
  {
    // A stretch rules out the primary surface; GDI stretches.
    OpenSurface open(kStyleAutomatic | kStretchWidthEnlarge);
    ASSERT_NE(open.surface, nullptr);
    EXPECT_STREQ(ZervaSurfaceStyleName(open.surface), "DIB Section");
  }
  {
    // Wine's overlays cannot stretch: a requested overlay does not fall back.
    OpenSurface open(kStyleYv12Overlay | kStretchWidthEnlargeByMultiple);
    EXPECT_EQ(open.surface, nullptr);
    EXPECT_STREQ(ZervaSurfaceErrorText(), "No capable blitting style available.");
  }
  {
    OpenSurface open(kStylePrimary | kStretchHeightShrink);
    EXPECT_EQ(open.surface, nullptr);
    EXPECT_STREQ(ZervaSurfaceErrorText(), "No capable blitting style available.");
  }
  {
    // Style value 17 gets the same refusal text as the incapable requests above.
    OpenSurface open(17);
    EXPECT_EQ(open.surface, nullptr);
    EXPECT_STREQ(ZervaSurfaceErrorText(), "No capable blitting style available.");
  }
  HWND window = create_test_window(kWidth, kHeight);
  // Zero width or height is refused whatever the style. This window has no OpenSurface, so it is
  // destroyed by hand.
  EXPECT_EQ(ZervaSurfaceOpen(window, 0, kHeight, 0), nullptr);
  EXPECT_EQ(ZervaSurfaceOpen(window, kWidth, 0, kStyleDibSection), nullptr);
  DestroyWindow(window);
}

// Loader that finds nothing, so the DirectDraw styles cannot open while DIB Section still can.
void* no_directdraw() { return nullptr; }

TEST(SurfaceChoice, WithoutDirectDraw) {
  // The loader stays installed for every open below until it is reset with nullptr.
  ZervaSurfaceSetDirectDrawLoader(no_directdraw);
  for (int style : {kStylePrimary, kStyleYuy2Overlay, kStyleRgbSystemOffscreen}) {
    OpenSurface open{uint32_t(style)};
    EXPECT_EQ(open.surface, nullptr) << style;
    EXPECT_STREQ(ZervaSurfaceErrorText(), "DirectDraw is not available") << style;
  }
  for (int style : {kStyleAutomatic, kStyleDibSection}) {
    OpenSurface open{uint32_t(style)};
    ASSERT_NE(open.surface, nullptr) << style;
    EXPECT_STREQ(ZervaSurfaceStyleName(open.surface), "DIB Section");
    // A successful open leaves the error text empty, even right after the failures above.
    EXPECT_STREQ(ZervaSurfaceErrorText(), "");
    open.show_pattern();
    expect_pattern(open, false, 0);
  }
  ZervaSurfaceSetDirectDrawLoader(nullptr);
  OpenSurface open(kStylePrimary);
  EXPECT_NE(open.surface, nullptr) << "the default loader finds DirectDraw again";
}

TEST(SurfaceGeometry, TargetSizesFollowTheStyleAbilities) {
  OpenSurface primary(kStylePrimary);
  ASSERT_NE(primary.surface, nullptr);
  ZervaSurface* s = primary.surface;
  // The primary surface cannot stretch. SetSize answers 0, and the target and window sizes stay at
  // the picture size; asking for the picture size itself succeeds.
  EXPECT_EQ(ZervaSurfaceSetSize(2 * kWidth, s, 2 * kHeight), 0u);
  EXPECT_EQ(s->target_width, kWidth);
  EXPECT_EQ(s->window_height, s->frame_height + kHeight);
  EXPECT_EQ(ZervaSurfaceSetSize(kWidth, s, kHeight), 1u);

  OpenSurface dib(kStyleDibSection);
  ASSERT_NE(dib.surface, nullptr);
  EXPECT_EQ(ZervaSurfaceSetSize(0, dib.surface, 0), 1u);  // the screen's size
  EXPECT_EQ(dib.surface->target_width, dib.surface->screen_width);
  EXPECT_EQ(dib.surface->target_height, dib.surface->screen_height);
  EXPECT_EQ(uint32_t(GetSystemMetrics(SM_CXSCREEN)), dib.surface->screen_width);
}

TEST(SurfaceGeometry, PrimaryPictureStaysOnTheScreen) {
  OpenSurface open(kStylePrimary);
  ASSERT_NE(open.surface, nullptr);
  ZervaSurface* s = open.surface;
  // Starting 10 pixels from the right and bottom edges, AlignPosition must pull the picture back:
  // right edge within the screen, bottom edge exactly on it, screen x even. On a screen 768 high
  // the picture's top would land at 704.
  int32_t x = int32_t(s->screen_width) - 10, y = int32_t(s->screen_height) - 10;
  ZervaSurfaceAlignPosition(&x, s, &y);
  int32_t screen_x = x + s->frame_offset_x, screen_y = y + s->frame_offset_y;
  EXPECT_LE(screen_x + int32_t(kWidth), int32_t(s->screen_width));
  EXPECT_EQ(screen_y + int32_t(kHeight), int32_t(s->screen_height));
  EXPECT_EQ(screen_x % 2, 0);
  // A picture placed partly off the screen is not written there.
  ZervaSurfacePlace(int32_t(s->screen_width), s, 0);
  // The lock refuses, and the whole-picture flag stays set for the next lock that succeeds.
  EXPECT_EQ(ZervaSurfaceLock(s), 0u);
  EXPECT_TRUE(s->copy_flags & kCopyWholePicture);
}

TEST(SurfaceGeometry, MinimisedWindowRefusesLocksUntilRestored) {
  OpenSurface open(kStyleRgbSystemOffscreen);
  ASSERT_NE(open.surface, nullptr);
  ZervaSurface* s = open.surface;
  open.show_pattern();
  ShowWindow(open.window, SW_MINIMIZE);
  pump_messages();
  // Place is called after each window change so the surface re-reads the window state that iconic
  // reports.
  ZervaSurfacePlace(0, s, 0);
  EXPECT_EQ(s->iconic, 1u);
  EXPECT_EQ(ZervaSurfaceLock(s), 0u);
  EXPECT_TRUE(s->copy_flags & kCopyWholePicture);
  ShowWindow(open.window, SW_RESTORE);
  pump_messages();
  ZervaSurfacePlace(0, s, 0);
  EXPECT_EQ(s->iconic, 0u);
  ASSERT_EQ(ZervaSurfaceLock(s), 1u);
  EXPECT_TRUE(s->copy_flags & kCopyWholePicture) << "the first copy after the restore covers the whole picture";
  ZervaSurfaceUnlock(s);
}

}  // namespace
