// The flag words the player hands to the decoder and to the display surface, under the names the
// player's switches use. The decoder and the surface define them.
#pragma once

#include <cstdint>

#include "decoder/surface/surface_rules.h"
#include "decoder/zerva.h"

namespace player {

// Open flags for ZervaOpen.
constexpr uint32_t kOpenReplaceRate = kZervaUseRate;
constexpr uint32_t kOpenPreload = kZervaPreload;
constexpr uint32_t kOpenChooseTracks = kZervaUseTracks;
constexpr uint32_t kOpenGrey = kZervaGrey;
constexpr uint32_t kOpenNeverSkip = kZervaNeverSkip;
constexpr uint32_t kOpenAlpha = kZervaAlpha;
constexpr uint32_t kOpenNoReadAheadFill = kZervaNoInitialFill;
constexpr uint32_t kOpenSimulateReadRate = kZervaUseReadRate;
constexpr uint32_t kOpenFileHandle = kZervaFileHandle;
constexpr uint32_t kOpenReadAheadSize = kZervaUseReadAhead;
constexpr uint32_t kOpenNoReadingThread = kZervaNoReadingThread;

// The scaling mode: a 3-bit number in bits 28-30 of open and copy flags.
constexpr uint32_t kScalingModeMask = kZervaScalingMask;
constexpr int kScalingModeShift = kZervaScalingShift;
constexpr uint32_t kScalingHeightDoubled = 1;
constexpr uint32_t kScalingWidthDoubled = 3;
constexpr uint32_t kScalingBothDoubled = 4;
constexpr uint32_t kScalingForceNone = 7;
constexpr uint32_t scaling_mode_bits(uint32_t mode) { return (mode << kScalingModeShift) & kScalingModeMask; }

// Extra copy flags for every ZervaCopyFrame.
constexpr uint32_t kCopyShowAlpha = 0x00100800;
constexpr uint32_t kCopyWholePicture = zerva::kCopyWholePicture;

// Surface flags for ZervaSurfaceOpen.
constexpr uint32_t kSurfaceStyleMask = zerva::kSurfaceStyleMask;
constexpr uint32_t kSurfaceChangeDisplayMode = zerva::kSurfaceChangeDisplayMode;
constexpr uint32_t kSurfaceWidthShrink = zerva::kStretchWidthShrink;
constexpr uint32_t kSurfaceWidthShrinkByDivisor = zerva::kStretchWidthShrinkByDivisor;
constexpr uint32_t kSurfaceWidthEnlarge = zerva::kStretchWidthEnlarge;
constexpr uint32_t kSurfaceWidthEnlargeByMultiple = zerva::kStretchWidthEnlargeByMultiple;
constexpr uint32_t kSurfaceHeightShrink = zerva::kStretchHeightShrink;
constexpr uint32_t kSurfaceHeightShrinkByDivisor = zerva::kStretchHeightShrinkByDivisor;
constexpr uint32_t kSurfaceHeightEnlarge = zerva::kStretchHeightEnlarge;
constexpr uint32_t kSurfaceHeightEnlargeByMultiple = zerva::kStretchHeightEnlargeByMultiple;
constexpr uint32_t kSurfaceStretchMask = zerva::kStretchMask;

// Blitting styles (the /B value and the surface style number).
constexpr int32_t kStyleAutomatic = 0;
constexpr int32_t kStyleDibSection = 2;

// Controls that /U can disable.
constexpr int32_t kControlPause = 1;
constexpr int32_t kControlSkip = 2;
constexpr int32_t kControlQuit = 4;

}  // namespace player
