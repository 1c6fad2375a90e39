// Helpers of the QuickTime tests: the texts the readers send, and the inputs the tests write
// (stub movies, wave files and AVI files of our own writers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/vidkit_quicktime/stub_movie.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/platform/crash_guard.h"
#include "vidkit/vidkit.h"

namespace qt_test {

struct Message {
  std::string text;
  uint32_t severity;
};

inline std::vector<Message>& messages() {
  static std::vector<Message> all;
  return all;
}

inline uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  messages().push_back({text ? text : "", severity});
  return 0;
}

// Only warnings and errors: progress texts come and go.
inline std::vector<Message> reports() {
  std::vector<Message> out;
  for (const Message& m : messages())
    if (m.severity == VIDKIT_WARNING || m.severity == VIDKIT_ERROR) out.push_back(m);
  return out;
}

inline void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr) << name;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

inline void write_stub_movie(const std::string& name) {
  const std::string magic = qt_stub::kStubMagic;
  std::vector<uint8_t> bytes(magic.begin(), magic.end());
  bytes.resize(64, 0);
  write_bytes(name, bytes);
}

// 16-bit stereo PCM at 22050 Hz, `frames` sample frames of a ramp.
inline void write_wave(const std::string& name, uint32_t frames) {
  std::vector<uint8_t> b;
  auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  const uint32_t data_bytes = frames * 4;
  text("RIFF");
  u32(36 + data_bytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(22050);
  u32(22050 * 4);
  u16(4);
  u16(16);
  text("data");
  u32(data_bytes);
  for (uint32_t i = 0; i < frames * 2; ++i) u16(uint16_t(i * 17));
  write_bytes(name, b);
}

// An uncompressed 24-bit AVI of `frames` grey frames of 16 x 8 at 10 per second.
inline void write_avi(const std::string& name, int frames) {
  namespace avi = vidkit::avi;
  std::unique_ptr<avi::AviWriter> writer;
  ASSERT_EQ(avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer), avi::AviStatus::kOk);
  avi::VideoStreamSettings video;
  video.rate = 10;
  video.scale = 1;
  video.format.width = 16;
  video.format.height = 8;
  video.format.bit_count = 24;
  video.format.size_image = 16 * 8 * 3;
  ASSERT_EQ(writer->add_video_stream(video), avi::AviStatus::kOk);
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> frame(16 * 8 * 3, uint8_t(40 + f));
    ASSERT_EQ(writer->write_frame(frame.data(), frame.size(), true, nullptr, 0), avi::AviStatus::kOk);
  }
  ASSERT_EQ(writer->close(), avi::AviStatus::kOk);
}

inline GFile* open_frames(const std::string& name, uint32_t flags = 0, int32_t first = 0,
                          int32_t input_numerator = 0, int32_t input_denominator = 0) {
  return GFileOpen(name.c_str(), flags, input_numerator, input_denominator, 0, 0, 0, 0, 0, 0, 0, 0, first, 0, 0, 0,
                   256, 0, 0, 0, nullptr, nullptr, record_message);
}

inline SFile* open_sound(const std::string& name, int32_t start = 0, uint32_t track = 0) {
  return SFileOpen(name.c_str(), 0, 0, 0, start, 0, track, 0, 0, 0, record_message);
}

inline bool get_frame(GFile* file) { return GFileGet(file, 0, 0, 0, 100, 1.0f, 0) != 0; }


// ---- What the readers send and deliver from the stub's movie ----

inline constexpr char kBadNameText[] =
    "QuickTime couldn't open this file, probably because it was a\nlong filename or used unusual characters.\n\nYou "
    "might have to rename or move this file if you want QT\nto read it.\n\nYes, this is ridiculous.";
inline constexpr char kNoAuthoringText[] =
    "QuickTime was not installed with authoring support!\n\nThis means you can't export the audio in your "
    "movies.\n\nPlease redownload and reinstall QuickTime and choose\nthe Full installation (or the Custom "
    "installation with\nauthoring support).";
inline constexpr char kConverterFailedText[] =
    "QuickTime was not able to decompress the audio track (error -2005)!\n\nThis means either the full version of "
    "QuickTime isn't installed,\nor your input file uses an obscure or broken audio codec.\n\nIn either case, this "
    "means you can't export the audio in your movies.\n\nPlease try redownloading and reinstalling QuickTime and "
    "choose\nthe Full installation (sometimes uninstalling first helps).";
inline constexpr char kQuickTimeCrashText[] =
    "QuickTime crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work "
    "around the crash.";

// Pixel (x, y) of a 32-bit picture as 0xAARRGGBB.
inline uint32_t pixel_at(const uint8_t* pixels, int32_t row_step, int x, int y) {
  uint32_t value;
  std::memcpy(&value, pixels + intptr_t(y) * row_step + 4 * x, 4);
  return value;
}

// Index of the first pixel that differs from frame n of the stub movie, or -1.
inline long first_wrong_pixel(const uint8_t* pixels, int32_t row_step, int n, uint32_t mask = 0xFFFFFFFF) {
  for (int y = 0; y < qt_stub::kHeight; ++y)
    for (int x = 0; x < qt_stub::kWidth; ++x)
      if ((pixel_at(pixels, row_step, x, y) & mask) != (qt_stub::frame_pixel(n, x, y) & mask))
        return long(y) * qt_stub::kWidth + x;
  return -1;
}

// Bytes of the stub's tone from sample `first`, as 16-bit little-endian stereo.
inline std::vector<uint8_t> tone_bytes(int first, int count) {
  std::vector<uint8_t> out;
  for (int i = first; i < first + count; ++i) {
    for (int16_t v : {qt_stub::tone_left(i), qt_stub::tone_right(i)}) {
      out.push_back(uint8_t(uint16_t(v)));
      out.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return out;
}

// Each test starts without texts and without crashes reported.
class QuickTimeStub : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    vidkit::crash_flags_clear_for_testing();
  }
};

}  // namespace qt_test
