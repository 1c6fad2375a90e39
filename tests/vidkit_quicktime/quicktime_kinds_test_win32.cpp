// The frame and sound readers opening movies through their QuickTime kinds, with our stand-in
// "QTMLClient.dll" beside this program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vidkit_quicktime/quicktime_test_support.h"

namespace {

using namespace qt_test;

// The fixture adds nothing to QuickTimeStub, whose set-up these tests share; it only gives them
// their own suite name.
class QuickTimeKinds : public QuickTimeStub {};

TEST_F(QuickTimeKinds, FrameReaderReadsAMovAsQuickTime) {
  write_stub_movie("reader.mov");
  // The start frame counts from one: 3 makes index 2 the first frame handed out, so the output
  // holds kFrames − 2 frames and the loop below checks indices 2 up to kFrames − 1.
  GFile* file = open_frames("reader.mov", GFILE_KEEP_ALPHA, 3);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->format_text, "QuickTime");
  EXPECT_EQ(file->format_code, uint32_t(GFILE_QUICKTIME));
  EXPECT_EQ(file->source_width, uint32_t(qt_stub::kWidth));
  EXPECT_EQ(file->source_height, uint32_t(qt_stub::kHeight));
  EXPECT_EQ(file->has_sound, 1u);
  EXPECT_EQ(file->has_alpha, 1u);
  EXPECT_EQ(file->file_rate_numerator, 12);
  EXPECT_EQ(file->file_rate_denominator, 1);
  EXPECT_EQ(file->total_frames, uint32_t(qt_stub::kFrames));
  ASSERT_EQ(file->output_frame_count, uint32_t(qt_stub::kFrames - 2));  // from frame 3
  for (int n = 2; n < qt_stub::kFrames; ++n) {
    ASSERT_TRUE(get_frame(file));
    EXPECT_EQ(first_wrong_pixel(file->output_buffer, int32_t(file->output_pitch), n), -1) << "frame " << n;
    // Each frame's data size follows what the stub stored for that frame, not a fixed picture
    // size.
    EXPECT_EQ(file->frame_data_size, uint32_t(qt_stub::frame_stored_size(n)));
  }
  // A reset starts again at the first frame of the range.
  GFileReset(file);
  // After the reset the next frame is index 2 again, the start of the range, not index 0.
  ASSERT_TRUE(get_frame(file));
  EXPECT_EQ(first_wrong_pixel(file->output_buffer, int32_t(file->output_pitch), 2), -1);
  GFileClose(file);
  EXPECT_TRUE(reports().empty());
}

TEST_F(QuickTimeKinds, ACrashWhileRenderingRepeatsTheLastFrameAndIsReportedOnce) {
  write_stub_movie("crash.mov");
  GFile* file = open_frames("crash.mov");
  ASSERT_NE(file, nullptr);
  for (int n = 0; n < qt_stub::kFrames; ++n) {
    ASSERT_TRUE(get_frame(file));
    // At kCrashFrame the rendering fails, so the reader hands out the previous frame's picture
    // again instead of failing the get.
    const int expected = n == qt_stub::kCrashFrame ? qt_stub::kCrashFrame - 1 : n;
    EXPECT_EQ(first_wrong_pixel(file->output_buffer, int32_t(file->output_pitch), expected, 0xFFFFFF), -1)
        << "frame " << n;
  }
  GFileReset(file);
  // Reading through the crash frame a second time must not add a report: the count checked below
  // stays at one.
  for (int n = 0; n <= qt_stub::kCrashFrame; ++n) ASSERT_TRUE(get_frame(file));
  GFileClose(file);
  const std::vector<Message> sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, kQuickTimeCrashText);
}

TEST_F(QuickTimeKinds, SoundReaderReadsAMovAsQuickTime) {
  write_stub_movie("soundreader.mov");
  // A positive start is in milliseconds: 500 skips kSoundRate / 2 samples, so half the samples
  // remain, each 4 bytes as 16-bit stereo.
  SFile* sound = open_sound("soundreader.mov", 500);
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->format_text, "QuickTime");
  EXPECT_EQ(sound->source_kind, uint32_t(SFILE_QUICKTIME));
  EXPECT_EQ(sound->source_rate, uint32_t(qt_stub::kSoundRate));
  EXPECT_EQ(sound->total_bytes, uint64_t(qt_stub::kSoundSamples / 2) * 4);
  std::vector<uint8_t> got;
  std::vector<uint8_t> buffer(5000);
  // SFileGet returns 0 once the range is used up, unlike QTSFileGet, which pads past the end with
  // silence, so this loop stops at the range's true length.
  for (;;) {
    const uint32_t n = SFileGet(sound, buffer.data(), uint32_t(buffer.size()));
    if (n == 0) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  EXPECT_TRUE(got == tone_bytes(qt_stub::kSoundRate / 2, qt_stub::kSoundSamples / 2)) << got.size();
  // A reset goes back to the start of the range.
  SFileReset(sound);
  // 8 bytes are two 16-bit stereo samples, taken again from the start of the range at kSoundRate /
  // 2.
  ASSERT_EQ(SFileGet(sound, buffer.data(), 8), 8u);
  EXPECT_TRUE(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8) == tone_bytes(qt_stub::kSoundRate / 2, 2));
  SFileClose(sound);

  // Frame-based start: frame 7 of a 12-per-second movie (8333 units of 10 us per frame) starts
  // at 6 x 8333 / 100 = 499 ms, sample 499 x 22050 / 1000 = 11002, which lies between two
  // milliseconds.
  sound = open_sound("soundreader.mov", -7);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(SFileGet(sound, buffer.data(), 8), 8u);
  EXPECT_TRUE(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8) == tone_bytes(11002, 2));
  SFileClose(sound);
}

TEST_F(QuickTimeKinds, ACrashWhileReadingSoundEndsItWithSilence) {
  write_stub_movie("soundcrash.mov");
  SFile* sound = open_sound("soundcrash.mov");
  ASSERT_NE(sound, nullptr);
  std::vector<uint8_t> got;
  std::vector<uint8_t> buffer(4000);
  // After the crash the reader keeps handing out bytes; the loop ends only at the full length,
  // which is checked below.
  for (;;) {
    const uint32_t n = SFileGet(sound, buffer.data(), uint32_t(buffer.size()));
    if (n == 0) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  SFileClose(sound);
  // The whole length: the tone, then silence from the read that crashed (which may have held
  // some of the chunk before the crash) to the end.
  ASSERT_EQ(got.size(), size_t(qt_stub::kSoundSamples) * 4);
  // Samples from kCrashSample − kSoundChunkLimit up to kCrashSample go unchecked, since the read
  // that crashed may have delivered either tone or silence there.
  const size_t tone_end = size_t(qt_stub::kCrashSample - qt_stub::kSoundChunkLimit) * 4;
  const size_t silence_start = size_t(qt_stub::kCrashSample) * 4;
  EXPECT_TRUE(std::vector<uint8_t>(got.begin(), got.begin() + tone_end) ==
              tone_bytes(0, qt_stub::kCrashSample - qt_stub::kSoundChunkLimit));
  EXPECT_TRUE(std::vector<uint8_t>(got.begin() + silence_start, got.end()) ==
              std::vector<uint8_t>(got.size() - silence_start, 0));
  // The crash is reported once, with the same text as a crash while rendering frames.
  const std::vector<Message> sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, kQuickTimeCrashText);
}

TEST_F(QuickTimeKinds, MovNamesQuickTimeCannotReadGoOnToTheOtherKinds) {
  // With the stub present these .mov names reach the QuickTime kind first; it cannot read a wave
  // or an AVI, so the names must still fall through to the other kinds, as when QuickTime is
  // absent.
  write_wave("wave_inside.mov", 2205);
  write_avi("avi_inside.mov", 4);
  GFile* frames = open_frames("wave_inside.mov");
  ASSERT_NE(frames, nullptr);
  EXPECT_STREQ(frames->format_text, "Sound-only");
  GFileClose(frames);
  frames = open_frames("avi_inside.mov");
  ASSERT_NE(frames, nullptr);
  // The second pass: DirectShow or our AVI layer, whichever takes it.
  EXPECT_TRUE(std::string(frames->format_text) == "AVI" || std::string(frames->format_text) == "DirectShow")
      << frames->format_text;
  EXPECT_EQ(frames->total_frames, 4u);
  GFileClose(frames);
  // The sound reader gives way too: the wave behind the .mov name opens as Wave.
  SFile* sound = open_sound("wave_inside.mov");
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->format_text, "Wave");
  SFileClose(sound);
}

}  // namespace
