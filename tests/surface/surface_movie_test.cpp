// A decoded frame through the DIB section: what reaches the screen is what the frame copy makes
// of the decoded picture.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/zerva.h"
#include "tests/surface/surface_window.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

// 96 and 64 are multiples of 16, so the frame holds 12 x 8 luma blocks of 8 x 8 and 6 x 4 colour
// blocks of 16 x 16, with no partial block at an edge.
constexpr uint32_t kWidth = 96, kHeight = 64;

// One frame of flat 8 x 8 blocks in many shades and colours.
std::vector<uint8_t> colourful_movie() {
  zrvenc::VideoPacketSpec video;
  video.width = kWidth;
  video.height = kHeight;
  for (uint32_t i = 0; i < (kWidth / 8) * (kHeight / 8); ++i)
    video.luma.blocks.push_back(zrvenc::blocks::fill(static_cast<uint8_t>(30 + (i * 37) % 200)));
  for (uint32_t i = 0; i < (kWidth / 16) * (kHeight / 16); ++i) {
    // The colour blocks cover one 16 x 16 area each: colour1 takes 60 to 199 and colour2 takes 61
    // to 200, stepping differently so the two planes never move together.
    video.colour1.blocks.push_back(zrvenc::blocks::fill(static_cast<uint8_t>(60 + (i * 53) % 140)));
    video.colour2.blocks.push_back(zrvenc::blocks::fill(static_cast<uint8_t>(200 - (i * 29) % 140)));
  }
  zrvenc::MovieSpec recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  zrvenc::FrameSpec frame;
  // An empty text is the success answer, and the frame's video part is written only then.
  EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
  recipe.frames.push_back(frame);
  return zrvenc::write_movie(recipe);
}

TEST(SurfaceMovie, ADecodedFrameReachesTheScreenAsTheFrameCopyMakesIt) {
  std::vector<uint8_t> bytes = colourful_movie();
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
  ASSERT_NE(movie, nullptr) << ZervaGetError();
  ASSERT_EQ(ZervaDecodeFrame(movie), 0u);

  HWND window = surface_test::create_test_window(kWidth, kHeight);
  // Style 2 is the DIB section (see surface_style_name(2) in the rules test).
  ZervaSurface* surface = ZervaSurfaceOpen(window, kWidth, kHeight, 2 /* DIB section */);
  ASSERT_NE(surface, nullptr) << ZervaSurfaceErrorText();
  ZervaSurfacePlace(0, surface, 0);
  // The low four bits of copy_flags hold the pixel format code: 3 is 32-bit with red in bits 16 to
  // 23, and 10 and 9 are the 16-bit 5-6-5 and 5-5-5 layouts, as pixel_format_code maps them.
  uint32_t format = surface->copy_flags & 15;
  ASSERT_TRUE(format == 3 || format == 10 || format == 9) << format;

  // What the frame copy makes of the picture, in memory, 32-bit.
  std::vector<uint8_t> expected(kWidth * kHeight * 4);
  // The reference copy goes to plain memory in format 3 with the same high bit as the surface copy
  // below, so the two copies differ only in their target and format.
  ASSERT_EQ(ZervaCopyFrame(movie, expected.data(), kWidth * 4, kHeight, 0, 0, 0, 0, kWidth, kHeight, 3 | 0x80000000u), 0u);

  ASSERT_TRUE(ZervaSurfaceLock(surface));
  // The second copy writes straight into the locked surface buffer using its own pitch and copy
  // flags.
  ASSERT_EQ(ZervaCopyFrame(movie, surface->buffer, surface->pitch, kHeight, 0, 0, 0, 0, kWidth, kHeight,
                           surface->copy_flags | 0x80000000u), 0u);
  ZervaSurfaceUnlock(surface);
  ZervaRect whole{0, 0, int32_t(kWidth), int32_t(kHeight)};
  ZervaSurfaceBlit(surface, &whole, 1);
  surface_test::pump_messages();

  // The screen is read at the surface's screen position, which is where the blit puts the client
  // area.
  std::vector<uint32_t> screen = surface_test::read_screen(surface->screen_x, surface->screen_y, kWidth, kHeight);
  // 16-bit displays keep the top bits of each channel only.
  int tolerance = format == 3 ? 0 : 8;
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    surface_test::Rgb got = surface_test::unpack(screen[i]);
    // In format 3 each reference pixel is stored as blue, green, red bytes, and the fourth byte is
    // ignored.
    int b = expected[4 * i], g = expected[4 * i + 1], r = expected[4 * i + 2];
    // A pixel counts as wrong if any one channel is off by more than the tolerance.
    if (std::abs(got.r - r) > tolerance || std::abs(got.g - g) > tolerance || std::abs(got.b - b) > tolerance) ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << "pixels that differ from the frame copy's picture";

  ZervaSurfaceClose(surface);
  DestroyWindow(window);
  ZervaClose(movie);
}

}  // namespace
