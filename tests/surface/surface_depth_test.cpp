// The DIB section on whatever display this runs on: its pixel format follows the display's
// depth and layout, and the pattern written in that format comes back.
#include <gtest/gtest.h>

#include "tests/surface/surface_window.h"

using namespace surface_test;
using namespace zerva;

namespace {

TEST(SurfaceDepth, DibSectionMatchesTheDisplay) {
  constexpr uint32_t kWidth = 72, kHeight = 40;  // 72 is no multiple of 16: the bitmap is wider
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  HWND window = create_test_window(kWidth, kHeight);
  ZervaSurface* s = ZervaSurfaceOpen(window, kWidth, kHeight, kStyleDibSection);
  ASSERT_NE(s, nullptr) << ZervaSurfaceErrorText();
  ZervaSurfacePlace(0, s, 0);
  int code = int(s->copy_flags & kCopyFormatMask);
  if (bits == 16) {
    EXPECT_TRUE(code == 10 || code == 9) << code;
    EXPECT_EQ(s->dib_row_width, 80u * 2);
  } else {
    EXPECT_EQ(code, bits == 24 ? 1 : 3) << bits;
  }
  EXPECT_EQ(s->display_bits, uint32_t(bits));
  ASSERT_TRUE(ZervaSurfaceLock(s));
  EXPECT_EQ(s->pitch % 32, 0);
  write_pattern(code, s->buffer, s->pitch, kWidth, kHeight);
  ZervaSurfaceUnlock(s);
  ZervaSurfaceBlit(s, nullptr, 1);
  pump_messages();
  std::vector<uint32_t> pixels = read_client(window, 0, 0, kWidth, kHeight);
  Comparison c = compare_with_pattern(pixels, kWidth, kHeight, kWidth, kHeight, false, bits == 16 ? 7 : 0, false);
  EXPECT_EQ(c.wrong, 0u) << "first wrong at " << c.first_x << "," << c.first_y << ": " << std::hex << c.first_got;
  ZervaSurfaceClose(s);
  DestroyWindow(window);
}

}  // namespace
