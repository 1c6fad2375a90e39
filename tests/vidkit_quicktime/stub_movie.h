// The synthetic movie our stand-in "QTMLClient.dll" serves, shared by the stub and the tests
// that check what the readers deliver from it. A file is a stub movie when it starts with
// kStubMagic; words in its name choose the failures and variants the stub simulates.
#pragma once

#include <cstdint>

namespace qt_stub {

inline constexpr char kStubMagic[] = "QTSTUB";

// Pictures: 12 samples of 50 units at time scale 600 (12 per second), in a box whose top-left
// corner is not at the origin.
inline constexpr int kBoxLeft = 20;
inline constexpr int kBoxTop = 10;
inline constexpr int kWidth = 40;
inline constexpr int kHeight = 30;
inline constexpr int kFrames = 12;
inline constexpr int kTimeScale = 600;
inline constexpr int kFrameTime = 50;
inline constexpr int kDuration = kFrames * kFrameTime;

// Frame n: blue from n, green from x, red from y, alpha from n; as 0xAARRGGBB.
inline uint32_t frame_pixel(int n, int x, int y) {
  const uint32_t blue = uint32_t(n * 20 + 5) & 0xFF, green = uint32_t(x * 6) & 0xFF, red = uint32_t(y * 8) & 0xFF;
  const uint32_t alpha = uint32_t(255 - n);
  return blue | green << 8 | red << 16 | alpha << 24;
}
// Stored bytes of frame n.
inline int32_t frame_stored_size(int n) { return 1000 + 10 * n; }

// Sound: one second, 22050 Hz, stereo, 16 bits stored big-endian ("twos"), or 8-bit offset
// binary mono in "8bit" movies; the media's time scale is the sample rate.
inline constexpr int kSoundRate = 22050;
inline constexpr int kSoundSamples = 22050;
inline constexpr int kSoundChunkLimit = 1000;  // samples per GetMediaSample at most

inline int16_t tone_left(int i) { return int16_t((i * 337) % 20000 - 10000); }
inline int16_t tone_right(int i) { return int16_t(-tone_left(i)); }
inline uint8_t tone_8bit(int i) { return uint8_t((i * 7) & 0xFF); }

// Failures and variants, by words in the file name.
inline constexpr char kBadNameWord[] = "badname";          // the file reference fails with -37
inline constexpr char kNoAuthoringWord[] = "noauthoring";  // no movie export component
inline constexpr char kBadCodecWord[] = "badcodec";        // the sound converter refuses
inline constexpr char kNoSoundWord[] = "nosound";          // no audible track
inline constexpr char kUntimedWord[] = "untimed";          // no sample follows time 0
inline constexpr char kCrashWord[] = "crash";  // rendering frame kCrashFrame faults, and sound from kCrashSample
inline constexpr char k8BitWord[] = "8bit";                // 8-bit mono sound
inline constexpr int kCrashFrame = 3;
inline constexpr int kCrashSample = 5000;
inline constexpr int16_t kConverterError = -2005;

}  // namespace qt_stub
