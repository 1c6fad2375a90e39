/*
 * Checks the surface code's pure rules on fixed inputs, with no display involved. The checks cover
 * how a style number maps to a name, a fourcc and an order of styles to try. They also cover how a
 * size change is classed and checked against the stretch abilities, how a pixel layout becomes a
 * format code, and which display depths a depth code tries. The rest pins the numbers the surfaces
 * compute: overlay colour keys, DIB row widths, aligned window positions, scaled blit rectangles,
 * overlay clipping and the black fill of each format.
 */
#include "decoder/surface/surface_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace zerva {
namespace {

// Style names exist for 1 up to the style count, and 0 or 11 give an empty name.
TEST(SurfaceStyles, NamesAndKinds) {
  EXPECT_STREQ(surface_style_name(1), "DirectDraw primary surface");
  EXPECT_STREQ(surface_style_name(2), "DIB Section");
  EXPECT_STREQ(surface_style_name(5), "DirectDraw UYVY overlay");
  EXPECT_STREQ(surface_style_name(6), "DirectDraw YV12 off-screen surface");
  EXPECT_STREQ(surface_style_name(10), "DirectDraw RGB off-screen system surface");
  EXPECT_STREQ(surface_style_name(0), "");
  EXPECT_STREQ(surface_style_name(11), "");
  // Styles 3 to 5 and 6 to 8 each run through YV12, YUY2 and UYVY, and the other styles have
  // fourcc 0.
  const uint32_t fourccs[] = {0, 0, kFourccYv12, kFourccYuy2, kFourccUyvy, kFourccYv12, kFourccYuy2, kFourccUyvy, 0, 0};
  for (int style = 1; style <= kStyleCount; ++style) {
    EXPECT_EQ(style_fourcc(style), fourccs[style - 1]) << style;
    EXPECT_EQ(style_uses_directdraw(style), style != kStyleDibSection) << style;
  }
  // The known value pins the packing: the first letter goes in the lowest byte.
  EXPECT_EQ(kFourccYuy2, 0x32595559u);
}

TEST(SurfaceStyles, OrderAndFallback) {
  struct Case {
    uint32_t flags;
    bool directdraw;
    std::vector<int> expected;
  };
  // The low flag bits pick one style, and 0 means every style in order 1 to 10. The stretch and
  // mode-change bits leave the order alone, out-of-range styles give an empty list, and without
  // DirectDraw only style 2 can be tried.
  const Case cases[] = {
      {0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0 | kStretchWidthEnlarge | kSurfaceChangeDisplayMode, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, false, {2}},  // without DirectDraw only the DIB section remains
      {3, true, {3}},   // a requested style is tried alone
      {3, false, {}},
      {2, false, {2}},
      {10, true, {10}},
      {11, true, {}},
      {31, true, {}},
  };
  for (const Case& c : cases) {
    StyleList list = styles_to_try(c.flags, c.directdraw);
    EXPECT_EQ(std::vector<int>(list.styles, list.styles + list.count), c.expected)
        << "flags " << std::hex << c.flags << " directdraw " << c.directdraw;
  }
}

// Each axis is classed on its own. Equal sizes give 0 and a whole multiple gives by-multiple (320
// to 640 or 960). A whole divisor gives by-divisor (320 to 160, even to 1). Any other ratio is a
// plain enlarge or shrink: 320 to 480 is 1.5 times, and 3 to 2 is no whole divisor.
TEST(SurfaceStretch, ClassesOfAChange) {
  struct Case {
    uint32_t from, to, width_class, height_class;
  };
  const Case cases[] = {
      {320, 320, 0, 0},
      {320, 640, kStretchWidthEnlargeByMultiple, kStretchHeightEnlargeByMultiple},
      {320, 960, kStretchWidthEnlargeByMultiple, kStretchHeightEnlargeByMultiple},
      {320, 160, kStretchWidthShrinkByDivisor, kStretchHeightShrinkByDivisor},
      {320, 480, kStretchWidthEnlarge, kStretchHeightEnlarge},
      {320, 300, kStretchWidthShrink, kStretchHeightShrink},
      {320, 1, kStretchWidthShrinkByDivisor, kStretchHeightShrinkByDivisor},
      {3, 2, kStretchWidthShrink, kStretchHeightShrink},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(width_stretch_class(c.from, c.to), c.width_class) << c.from << " -> " << c.to;
    EXPECT_EQ(height_stretch_class(c.from, c.to), c.height_class) << c.from << " -> " << c.to;
  }
}

// A free stretch ability also grants the whole-factor class on the same axis, but a whole-factor
// ability grants only itself. Setting all eight abilities gives kStretchMask.
TEST(SurfaceStretch, HardwareAbilitiesBecomeClasses) {
  struct Case {
    StretchAbilities abilities;
    uint32_t classes;
  };
  const Case cases[] = {
      {{}, 0},
      {{.enlarge_x = true}, kStretchWidthEnlarge | kStretchWidthEnlargeByMultiple},
      {{.enlarge_x_by_multiple = true}, kStretchWidthEnlargeByMultiple},
      {{.shrink_x = true}, kStretchWidthShrink | kStretchWidthShrinkByDivisor},
      {{.shrink_x_by_divisor = true}, kStretchWidthShrinkByDivisor},
      {{.enlarge_y = true}, kStretchHeightEnlarge | kStretchHeightEnlargeByMultiple},
      {{.enlarge_y_by_multiple = true}, kStretchHeightEnlargeByMultiple},
      {{.shrink_y = true}, kStretchHeightShrink | kStretchHeightShrinkByDivisor},
      {{.shrink_y_by_divisor = true}, kStretchHeightShrinkByDivisor},
      {{true, true, true, true, true, true, true, true}, kStretchMask},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(stretch_classes_from(cases[i].abilities), cases[i].classes) << "case " << i;
  }
}

// Each axis keeps the asked size only when the class of its change from 320 x 240 is among the
// capabilities, and otherwise falls back to 320 or 240. both_accepted holds only when neither axis
// fell back. For example, with only width by-multiple, 640 x 480 gives 640 (a doubling) but height
// 240.
TEST(SurfaceStretch, TargetSizeAcceptedOnlyWithinCapabilities) {
  struct Case {
    uint32_t capabilities, width, height;
    TargetSize expected;
  };
  const Case cases[] = {
      {0, 320, 240, {320, 240, true}},  // no change needs no ability
      {0, 640, 480, {320, 240, false}},
      {kStretchMask, 640, 360, {640, 360, true}},
      {kStretchWidthEnlargeByMultiple, 640, 480, {640, 240, false}},  // the refused height keeps its target
      {kStretchHeightShrink, 640, 200, {320, 200, false}},
      {kStretchWidthEnlargeByMultiple | kStretchHeightEnlargeByMultiple, 640, 480, {640, 480, true}},
      {kStretchWidthEnlargeByMultiple, 480, 240, {320, 240, false}},  // arbitrary enlargement is another class
  };
  for (const Case& c : cases) {
    TargetSize t = choose_target_size(320, 240, c.capabilities, 320, 240, c.width, c.height);
    EXPECT_EQ(t.width, c.expected.width) << std::hex << c.capabilities << std::dec << " " << c.width;
    EXPECT_EQ(t.height, c.expected.height) << std::hex << c.capabilities << std::dec << " " << c.height;
    EXPECT_EQ(t.both_accepted, c.expected.both_accepted) << std::hex << c.capabilities;
  }
}

// Codes 1 to 6 are 24- and 32-bit layouts with red high or low, with or without an alpha mask. 10,
// 9 and 8 are 5-6-5, 5-5-5 and 5-5-5 with a top alpha bit, and 7 is 4-4-4-4 with alpha. 13 to 15
// come from the fourcc alone. Sixteen-bit masks must match exactly, so 4-4-4 without alpha,
// blue-high 5-6-5 and 15-bit depth are unknown.
TEST(SurfacePixelFormats, CodesFromDescriptions) {
  struct Case {
    SurfacePixelFormat format;
    int code;
  };
  const Case cases[] = {
      {{kFourccYuy2, 16, 0, 0, 0, 0}, 13},
      {{kFourccUyvy, 16, 0, 0, 0, 0}, 14},
      {{kFourccYv12, 12, 0, 0, 0, 0}, 15},
      {{make_fourcc('I', '4', '2', '0'), 12, 0, 0, 0, 0}, kPixelFormatUnknown},
      {{0, 8, 0, 0, 0, 0}, 0},
      {{0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 1},
      {{0, 24, 0xFF, 0xFF00, 0xFF0000, 0}, 2},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 3},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, 4},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 5},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 6},
      {{0, 16, 0xF800, 0x07E0, 0x001F, 0}, 10},
      {{0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, 8},
      {{0, 16, 0x7C00, 0x03E0, 0x001F, 0}, 9},
      {{0, 16, 0xFC00, 0x03E0, 0x001F, 0}, 11},
      {{0, 16, 0xFC00, 0x03F0, 0x000F, 0}, 12},
      {{0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}, 7},
      {{0, 16, 0x0F00, 0x00F0, 0x000F, 0}, kPixelFormatUnknown},
      {{0, 16, 0x001F, 0x07E0, 0xF800, 0}, kPixelFormatUnknown},
      {{0, 15, 0x7C00, 0x03E0, 0x001F, 0}, kPixelFormatUnknown},
      {{0, 4, 0, 0, 0, 0}, kPixelFormatUnknown},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(pixel_format_code(cases[i].format), cases[i].code) << "case " << i;
  }
  // For a DIB only the depth and, at 16 bits, the second argument count: true gives 10 and false
  // gives 9. Eight bits has no code.
  EXPECT_EQ(dib_pixel_format_code(16, true), 10);
  EXPECT_EQ(dib_pixel_format_code(16, false), 9);
  EXPECT_EQ(dib_pixel_format_code(24, false), 1);
  EXPECT_EQ(dib_pixel_format_code(32, false), 3);
  EXPECT_EQ(dib_pixel_format_code(8, false), kPixelFormatUnknown);
}

// Codes 1 to 3 are ordered preference lists, and any other value is tried as that one exact depth,
// even 8.
TEST(SurfaceDisplay, DepthSequences) {
  struct Case {
    uint32_t code;
    std::vector<uint32_t> depths;
  };
  const Case cases[] = {
      {1, {16, 32, 24}}, {2, {32, 24, 16}}, {3, {32, 24}}, {16, {16}}, {24, {24}}, {32, {32}}, {8, {8}},
  };
  for (const Case& c : cases) {
    DepthSequence s = depth_sequence(c.code);
    EXPECT_EQ(std::vector<uint32_t>(s.depths, s.depths + s.count), c.depths) << c.code;
  }
}

// An 8-bit display keys on index 253. Otherwise the key is the lowest set bit of the red mask plus
// that of the blue mask, for example 0xF800 and 0x001F give 0x0800 + 0x0001. Swapping the masks
// gives the same key.
TEST(SurfaceDisplay, OverlayColourKey) {
  EXPECT_EQ(overlay_colour_key(8, 0, 0), 253u);
  EXPECT_EQ(overlay_colour_key(16, 0xF800, 0x001F), 0x0801u);
  EXPECT_EQ(overlay_colour_key(16, 0x7C00, 0x001F), 0x0401u);
  EXPECT_EQ(overlay_colour_key(32, 0xFF0000, 0xFF), 0x010001u);
  EXPECT_EQ(overlay_colour_key(32, 0xFF, 0xFF0000), 0x010001u);
}

// The bitmap width is rounded up so that a row is a whole multiple of 32 bytes. That step is 8
// pixels at 4 bytes, 16 at 2 bytes and 32 at 3 bytes, so 100 x 3 becomes 128 pixels and 384 bytes,
// while width 0 stays 0.
TEST(SurfaceDisplay, DibRowsAreWholeMultiplesOf32Bytes) {
  struct Case {
    uint32_t width, bytes, bitmap_width, row_width;
  };
  const Case cases[] = {
      {320, 4, 320, 1280}, {321, 4, 328, 1312}, {1, 2, 16, 32},   {17, 2, 32, 64},
      {320, 3, 320, 960},  {33, 3, 64, 192},    {100, 3, 128, 384}, {0, 4, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t bitmap = dib_bitmap_width(c.width, c.bytes);
    EXPECT_EQ(bitmap, c.bitmap_width) << c.width << " x " << c.bytes;
    EXPECT_EQ(dib_row_width(bitmap, c.bytes), c.row_width) << c.width << " x " << c.bytes;
    EXPECT_EQ(dib_row_width(bitmap, c.bytes) % 32, 0u);
  }
}

TEST(SurfacePosition, AlignmentAndKeepingOnScreen) {
  struct Case {
    bool primary;
    uint32_t bytes;
    int32_t x, y, expected_x, expected_y;
  };
  // Frame offsets 3, 22: the client area starts 3 pixels right of the window.
  const Case cases[] = {
      {false, 4, 0, 0, 1, 0},       // screen x 3 rounds up to 4
      {false, 4, 1, 5, 1, 5},       // screen x 4 stays
      {false, 3, 0, 0, 5, 0},       // to 8 for 3-byte pixels
      {false, 2, 2, 0, 5, 0},       // screen x 5 to 8 for 2-byte pixels
      {false, 4, -10, -30, -9, -30},  // other styles may leave the screen
      {false, 4, 1000, 900, 1001, 900},
      {true, 4, 1000, 900, 1023 - 320 - 3 + 1, 768 - 240 - 22},  // moved back on the screen
      {true, 4, -10, -30, -3 + 0, -22},                          // never above or left of 0
      {true, 3, 700, 0, 701, 0},
  };
  for (const Case& c : cases) {
    AlignmentInput input{3, 22, c.primary, 1024, 768, 320, 240, c.bytes};
    int32_t x = c.x, y = c.y;
    align_client_position(input, &x, &y);
    EXPECT_EQ(x, c.expected_x) << "primary " << c.primary << " bytes " << c.bytes << " at " << c.x << "," << c.y;
    EXPECT_EQ(y, c.expected_y) << "primary " << c.primary << " bytes " << c.bytes << " at " << c.x << "," << c.y;
    int32_t screen_x = x + 3;
    // The client area's screen x is rounded up to a multiple of 2 for 4-byte pixels, 8 for 3-byte
    // and 4 for 2-byte. For example, x 0 puts screen x at 3, which rounds to 4, so x becomes 1.
    EXPECT_EQ(screen_x % (c.bytes == 4 ? 2 : c.bytes == 3 ? 8 : 4), 0);
    // Only the primary-surface case is pulled back inside the screen. x 1000 becomes 701, putting
    // the client area at 704 to 1024, and y 900 becomes 768 - 240 - 22 = 506.
    if (c.primary) {
      EXPECT_GE(screen_x, 0);
      EXPECT_LE(screen_x + 320, 1024);
      EXPECT_GE(y + 22, 0);
      EXPECT_LE(y + 22 + 240, 768);
    }
  }
  // Rounding up would run past the right edge: the picture steps back instead.
  AlignmentInput narrow{0, 0, true, 1024, 768, 318, 240, 3};
  int32_t x = 900, y = 0;
  align_client_position(narrow, &x, &y);
  EXPECT_EQ(x, 704);
}

// The picture rectangle is scaled to the target and then offset, so 0 to 320 by 240 becomes 10 to
// 650 across and 20 to 500 down.
TEST(SurfaceBlits, RectanglesScaleToTheTargetWithoutGaps) {
  ScreenRect whole = scale_picture_rect({0, 0, 320, 240}, 320, 240, 640, 480, 10, 20);
  EXPECT_EQ(whole.left, 10);
  EXPECT_EQ(whole.top, 20);
  EXPECT_EQ(whole.right, 650);
  EXPECT_EQ(whole.bottom, 500);
  // By two thirds: neighbouring 16-pixel areas must meet.
  int32_t previous_right = 0;
  // At 213/320 each edge is scaled from its own position, so every area starts where the one
  // before ended and the last ends at 213.
  for (int32_t x = 0; x < 320; x += 16) {
    ScreenRect r = scale_picture_rect({x, 0, 16, 16}, 320, 240, 213, 160, 0, 0);
    EXPECT_EQ(r.left, previous_right) << x;
    previous_right = r.right;
  }
  EXPECT_EQ(previous_right, 213);
}

// The destination is clipped to the 1024 x 768 screen, and the source is cut by the same part of
// the picture. At -100 with a 1:1 target the source starts at 100, while at -200 with a doubled
// target it also starts at 100. A rectangle wholly off screen is not visible, and its rectangles
// are not checked.
TEST(SurfaceOverlay, PlacementClipsToTheScreen) {
  struct Case {
    int32_t x, y;
    uint32_t target_width, target_height;
    OverlayPlacement expected;
  };
  const Case cases[] = {
      {100, 50, 320, 240, {true, {0, 0, 320, 240}, {100, 50, 420, 290}}},
      {-100, 0, 320, 240, {true, {100, 0, 320, 240}, {0, 0, 220, 240}}},
      {800, 600, 320, 240, {true, {0, 0, 224, 168}, {800, 600, 1024, 768}}},
      {-200, 0, 640, 480, {true, {100, 0, 320, 240}, {0, 0, 440, 480}}},  // source moves at half the rate
      {1024, 0, 320, 240, {false, {}, {}}},
      {-320, 0, 320, 240, {false, {}, {}}},
  };
  for (const Case& c : cases) {
    OverlayPlacement p = place_overlay(c.x, c.y, 320, 240, c.target_width, c.target_height, 1024, 768);
    EXPECT_EQ(p.visible, c.expected.visible) << c.x << "," << c.y;
    if (!p.visible) continue;
    const ScreenRect* got[] = {&p.source, &p.destination};
    const ScreenRect* want[] = {&c.expected.source, &c.expected.destination};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(got[i]->left, want[i]->left) << c.x << "," << c.y << " rect " << i;
      EXPECT_EQ(got[i]->top, want[i]->top) << c.x << "," << c.y << " rect " << i;
      EXPECT_EQ(got[i]->right, want[i]->right) << c.x << "," << c.y << " rect " << i;
      EXPECT_EQ(got[i]->bottom, want[i]->bottom) << c.x << "," << c.y << " rect " << i;
    }
  }
}

// Only width times bytes-per-pixel of each of the four rows may change. The rest of the pitch and
// the extra fifth row must keep 0x55. RGB codes clear to 0, YUY2 and UYVY write their alternating
// 0 and 128 bytes, and codes 2 and 4 to 8 leave the buffer untouched.
TEST(SurfaceClear, BlackForEachFormatStaysInsideThePicture) {
  constexpr uint32_t kWidth = 6, kHeight = 4;
  constexpr int32_t kPitch = 32;
  struct Case {
    int code;
    std::vector<uint8_t> row_pattern;  // empty: left untouched
  };
  const Case cases[] = {
      {0, {0}}, {1, {0}}, {3, {0}}, {9, {0}}, {10, {0}}, {11, {0}}, {12, {0}},
      {13, {0, 128, 0, 128}}, {14, {128, 0, 128, 0}},
      {2, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}, {8, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(kPitch * (kHeight + 1), 0x55);
    fill_black(c.code, buffer.data(), kPitch, kWidth, kHeight);
    size_t row_bytes = kWidth * pixel_format_bytes(c.code);
    for (uint32_t y = 0; y <= kHeight; ++y) {
      for (uint32_t x = 0; x < uint32_t(kPitch); ++x) {
        uint8_t expected = 0x55;
        if (!c.row_pattern.empty() && y < kHeight && x < row_bytes) expected = c.row_pattern[x % c.row_pattern.size()];
        ASSERT_EQ(buffer[y * kPitch + x], expected) << "code " << c.code << " at " << x << "," << y;
      }
    }
  }
}

// The YV12 luma rows are set to 16 across the width only. Two colour planes of half the height at
// half the pitch follow, each with 4 bytes of 128 per row. The byte right after the colour planes
// must stay 0x55.
TEST(SurfaceClear, Yv12PlanesFollowTheLumaWithHalfPitch) {
  constexpr uint32_t kWidth = 8, kHeight = 4;
  constexpr int32_t kPitch = 16;
  std::vector<uint8_t> buffer(kPitch * kHeight * 2, 0x55);
  fill_black(15, buffer.data(), kPitch, kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < uint32_t(kPitch); ++x) {
      EXPECT_EQ(buffer[y * kPitch + x], x < kWidth ? 16 : 0x55) << "luma " << x << "," << y;
    }
  }
  const uint8_t* colour = buffer.data() + kPitch * kHeight;
  for (uint32_t row = 0; row < kHeight; ++row) {  // two planes of two rows at pitch 8
    for (uint32_t x = 0; x < uint32_t(kPitch / 2); ++x) {
      EXPECT_EQ(colour[row * (kPitch / 2) + x], x < kWidth / 2 ? 128 : 0x55) << "colour " << x << "," << row;
    }
  }
  EXPECT_EQ(buffer[kPitch * kHeight + kPitch * kHeight / 2], 0x55);
}

}  // namespace
}  // namespace zerva
