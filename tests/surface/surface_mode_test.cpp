// The display mode change of the DIB section style with the mode-change function replaced (the
// virtual display under Wine has one mode): the depths asked in order, the change shared by the
// surfaces that asked for it, and the restore when the last of them closes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/surface/surface_window.h"

using namespace surface_test;
using namespace zerva;

namespace {

// A display that takes any mode but keeps only the depths it has: asked for another it ends up
// at 15 bits per pixel. The desktop is at 32.
struct FakeDisplay {
  std::vector<std::string> log;
  std::set<uint32_t> depths;
  bool accepts = true;
  uint32_t bits = 32;
};
FakeDisplay display;

uint32_t fake_change(uint32_t width, uint32_t height, uint32_t bits) {
  display.log.push_back("change " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(bits));
  if (!display.accepts) return 0;
  if (bits) display.bits = display.depths.count(bits) ? bits : 15;
  return 1;
}
uint32_t fake_bits() { return display.bits; }
void fake_restore() {
  display.log.push_back("restore");
  display.bits = 32;
}
const ZervaDisplayModeOperations kFakeModes = {fake_change, fake_bits, fake_restore};

constexpr uint32_t kDibWithModeChange = kStyleDibSection | kSurfaceChangeDisplayMode;

class SurfaceModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = FakeDisplay();
    ZervaSurfaceSetDisplayModeOperations(&kFakeModes);
    window = create_test_window(64, 48);
  }
  void TearDown() override {
    for (ZervaSurface* s : surfaces) ZervaSurfaceClose(s);
    ZervaSurfaceRequestDisplayMode(0, 0, 0);
    ZervaSurfaceSetDisplayModeOperations(nullptr);
    DestroyWindow(window);
    pump_messages();
  }
  ZervaSurface* open(uint32_t flags = kDibWithModeChange) {
    ZervaSurface* s = ZervaSurfaceOpen(window, 64, 48, flags);
    EXPECT_NE(s, nullptr) << ZervaSurfaceErrorText();
    if (s) surfaces.push_back(s);
    return s;
  }
  void close(ZervaSurface* s) {
    ZervaSurfaceClose(s);
    std::erase(surfaces, s);
  }
  HWND window = nullptr;
  std::vector<ZervaSurface*> surfaces;
};

TEST_F(SurfaceModeTest, TriesTheDepthsOfTheRequestInOrder) {
  const struct {
    uint32_t depth_code;
    std::set<uint32_t> display_depths;
    std::vector<std::string> expected;
  } cases[] = {
      // At least high colour: 16, 32, then 24.
      {1, {24}, {"change 640x480 16", "restore", "change 640x480 32", "restore", "change 640x480 24"}},
      {1, {16, 24, 32}, {"change 640x480 16"}},
      // True colour preferred: 32, 24, then 16.
      {2, {16}, {"change 640x480 32", "restore", "change 640x480 24", "restore", "change 640x480 16"}},
      // True colour only: 32, then 24; neither sticks, so only the resolution changes.
      {3, {16}, {"change 640x480 32", "restore", "change 640x480 24", "restore", "change 640x480 0"}},
      // An exact depth is tried once.
      {24, {24}, {"change 640x480 24"}},
      {8, {16}, {"change 640x480 8", "restore", "change 640x480 0"}},
  };
  for (const auto& c : cases) {
    display = FakeDisplay();
    display.depths = c.display_depths;
    ZervaSurfaceRequestDisplayMode(640, 480, c.depth_code);
    ZervaSurface* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(display.log, c.expected) << "depth code " << c.depth_code;
    EXPECT_EQ(s->mode_changed, 1u);
    close(s);
    EXPECT_EQ(display.log.back(), "restore") << "the last surface restores the mode";
  }
}

TEST_F(SurfaceModeTest, SurfacesShareTheChangeAndTheLastRestores) {
  display.depths = {16};
  ZervaSurfaceRequestDisplayMode(320, 240, 16);
  ZervaSurface* first = open();
  ZervaSurface* second = open();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(display.log, (std::vector<std::string>{"change 320x240 16"})) << "one change for both";
  close(first);
  EXPECT_EQ(display.log.size(), 1u) << "the second surface still holds the mode";
  close(second);
  EXPECT_EQ(display.log, (std::vector<std::string>{"change 320x240 16", "restore"}));

  // Once restored, the next surface changes the mode again.
  ZervaSurface* third = open();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(display.log.size(), 3u);
  EXPECT_EQ(display.log.back(), "change 320x240 16");
}

TEST_F(SurfaceModeTest, NothingChangesWithoutTheFlagTheRequestOrTheDisplaysConsent) {
  display.depths = {16};
  ZervaSurfaceRequestDisplayMode(320, 240, 16);
  ZervaSurface* plain = open(kStyleDibSection);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(display.log.empty()) << "no change-display-mode flag";
  EXPECT_EQ(plain->mode_changed, 0u);

  ZervaSurfaceRequestDisplayMode(0, 0, 0);
  ZervaSurface* unrequested = open();
  ASSERT_NE(unrequested, nullptr);
  EXPECT_TRUE(display.log.empty()) << "no request";

  // A display that refuses every mode: asked once, the surface opens on the desktop and
  // restores nothing.
  display.accepts = false;
  ZervaSurfaceRequestDisplayMode(320, 240, 2);
  ZervaSurface* refused = open();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(display.log, (std::vector<std::string>{"change 320x240 32", "change 320x240 24", "change 320x240 16",
                                                   "change 320x240 0"}));
  EXPECT_EQ(refused->mode_changed, 0u);
  close(refused);
  EXPECT_EQ(display.log.back(), "change 320x240 0") << "nothing to restore";
}

}  // namespace
