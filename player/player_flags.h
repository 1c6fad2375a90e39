// The flag words the player hands to the decoder and to the display surface. The decoder and the
// surface define them; the player sets them from its switches.
#pragma once

#include <cstdint>

namespace player {

// Open flags for ZervaOpen.
constexpr uint32_t kOpenReplaceRate = 0x00001000;
constexpr uint32_t kOpenPreload = 0x00002000;
constexpr uint32_t kOpenChooseTracks = 0x00004000;
constexpr uint32_t kOpenGrey = 0x00020000;
constexpr uint32_t kOpenNeverSkip = 0x00080000;
constexpr uint32_t kOpenAlpha = 0x00100000;
constexpr uint32_t kOpenNoReadAheadFill = 0x00200000;
constexpr uint32_t kOpenSimulateReadRate = 0x00400000;
constexpr uint32_t kOpenFileHandle = 0x00800000;
constexpr uint32_t kOpenReadAheadSize = 0x01000000;
constexpr uint32_t kOpenNoReadingThread = 0x08000000;

// The scaling mode: a 3-bit number in bits 28-30 of open and copy flags.
constexpr uint32_t kScalingModeMask = 0x70000000;
constexpr int kScalingModeShift = 28;
constexpr uint32_t kScalingHeightDoubled = 1;
constexpr uint32_t kScalingWidthDoubled = 3;
constexpr uint32_t kScalingBothDoubled = 4;
constexpr uint32_t kScalingForceNone = 7;
constexpr uint32_t scaling_mode_bits(uint32_t mode) { return (mode << kScalingModeShift) & kScalingModeMask; }

// Extra copy flags for every ZervaCopyFrame.
constexpr uint32_t kCopyShowAlpha = 0x00100800;
constexpr uint32_t kCopyWholePicture = 0x80000000;

// Surface flags for ZervaSurfaceOpen.
constexpr uint32_t kSurfaceStyleMask = 0x0000001F;
constexpr uint32_t kSurfaceChangeDisplayMode = 0x00800000;
constexpr uint32_t kSurfaceWidthShrink = 0x10000000;
constexpr uint32_t kSurfaceWidthShrinkByDivisor = 0x20000000;
constexpr uint32_t kSurfaceWidthEnlarge = 0x40000000;
constexpr uint32_t kSurfaceWidthEnlargeByMultiple = 0x80000000;
constexpr uint32_t kSurfaceHeightShrink = 0x01000000;
constexpr uint32_t kSurfaceHeightShrinkByDivisor = 0x02000000;
constexpr uint32_t kSurfaceHeightEnlarge = 0x04000000;
constexpr uint32_t kSurfaceHeightEnlargeByMultiple = 0x08000000;
constexpr uint32_t kSurfaceStretchMask = 0xFF000000;

// Blitting styles (the /B value and the surface style number).
constexpr int32_t kStyleAutomatic = 0;
constexpr int32_t kStyleDibSection = 2;

// Controls that /U can disable.
constexpr int32_t kControlPause = 1;
constexpr int32_t kControlSkip = 2;
constexpr int32_t kControlQuit = 4;

}  // namespace player
