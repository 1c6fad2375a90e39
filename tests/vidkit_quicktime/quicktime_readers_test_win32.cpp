// The QuickTime readers against our stand-in "QTMLClient.dll", which lies beside this program
// and serves the synthetic movie of stub_movie.h.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vidkit_quicktime/quicktime_test_support.h"

namespace {

using namespace qt_test;

TEST_F(QuickTimeStub, PictureReaderDescribesTheMovie) {
  write_stub_movie("plain.mov");
  // An input rate of 0/0 means none is given, so the movie's own timing sets the rate.
  QTFile* file = QTFileOpen("plain.mov", 0, 0, record_message);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->width, uint32_t(qt_stub::kWidth));  // the box, moved to the origin
  EXPECT_EQ(file->height, uint32_t(qt_stub::kHeight));
  // 32 bits per pixel give four bytes per pixel with no row padding, as offscreen_row_bytes
  // computes (37 pixels give 148 bytes).
  EXPECT_EQ(file->row_step, qt_stub::kWidth * 4);
  EXPECT_EQ(file->bits, 32u);
  EXPECT_EQ(file->frame_count, uint32_t(qt_stub::kFrames));
  EXPECT_EQ(file->rate_numerator, 12u);
  EXPECT_EQ(file->rate_denominator, 1u);
  EXPECT_EQ(file->has_sound, 1u);
  EXPECT_EQ(file->has_alpha, 1u);
  EXPECT_NE(file->pixels, nullptr);
  // A good open sends nothing through the message callback.
  EXPECT_TRUE(messages().empty());
  QTFileClose(file);

  // The stub's behaviour follows the file name: the same writer here yields a movie without a
  // sound track.
  write_stub_movie("nosound.mov");
  file = QTFileOpen("nosound.mov", 0, 0, record_message);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->has_sound, 0u);
  QTFileClose(file);
}

TEST_F(QuickTimeStub, EveryFrameIsRenderedWithItsStoredSize) {
  write_stub_movie("frames.mov");
  QTFile* file = QTFileOpen("frames.mov", 0, 0, record_message);
  ASSERT_NE(file, nullptr);
  for (int n = 0; n < qt_stub::kFrames; ++n) {
    // QTFileGet returns 0 on success and advances current_frame, which counts frames read, so
    // after index n it holds n + 1.
    ASSERT_EQ(QTFileGet(file), 0) << "frame " << n;
    EXPECT_EQ(first_wrong_pixel(file->pixels, file->row_step, n), -1) << "frame " << n;
    EXPECT_EQ(file->stored_size, uint32_t(qt_stub::frame_stored_size(n))) << "frame " << n;
    EXPECT_EQ(file->current_frame, uint32_t(n + 1));
  }
  QTFileClose(file);
}

TEST_F(QuickTimeStub, GotoMovesForwardsAndBackwards) {
  write_stub_movie("goto.mov");
  QTFile* file = QTFileOpen("goto.mov", 0, 0, record_message);
  ASSERT_NE(file, nullptr);
  // 7 then 2 moves backwards, 11 forwards again and 0 back to the start; two gets after each goto
  // check that reading goes on in order from the new place.
  for (int frame : {7, 2, 11, 0}) {
    QTFileGoto(file, uint32_t(frame));
    ASSERT_EQ(QTFileGet(file), 0);
    EXPECT_EQ(first_wrong_pixel(file->pixels, file->row_step, frame), -1) << "frame " << frame;
    ASSERT_EQ(QTFileGet(file), 0);
    // Past the last frame a get still returns 0, but what it shows is not checked.
    if (frame + 1 < qt_stub::kFrames) {
      EXPECT_EQ(first_wrong_pixel(file->pixels, file->row_step, frame + 1), -1) << "after frame " << frame;
    }
  }
  QTFileClose(file);
}

TEST_F(QuickTimeStub, UntimedMoviesCountFramesAtTheInputRate) {
  write_stub_movie("untimed.mov");
  struct Case {
    int32_t numerator, denominator;
    uint32_t frames;
  } const cases[] = {{0, 0, 15}, {25, 1, 25}, {30000, 1001, 29}};
  for (const Case& c : cases) {
    QTFile* file = QTFileOpen("untimed.mov", c.numerator, c.denominator, record_message);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frame_count, c.frames) << c.numerator << "/" << c.denominator;
    // The movie lasts one second: the rate is the count per second.
    EXPECT_EQ(file->rate_numerator, c.frames);
    EXPECT_EQ(file->rate_denominator, 1u);
    // The last frame is shown at its own time: 24 x 600 / 25 = 576 lies in sample 11.
    QTFileGoto(file, c.frames - 1);
    ASSERT_EQ(QTFileGet(file), 0);
    // The last frame's time is index × duration / count; for 30000/1001, 28 × 600 / 29 = 579, and
    // dividing by kFrameTime gives the stored sample that covers it.
    const int shown = int(int64_t(c.frames - 1) * qt_stub::kDuration / c.frames) / qt_stub::kFrameTime;
    EXPECT_EQ(first_wrong_pixel(file->pixels, file->row_step, shown), -1);
    QTFileClose(file);
  }
}

TEST_F(QuickTimeStub, OpenFailures) {
  write_stub_movie("badname.mov");
  write_bytes("notamovie.mov", std::vector<uint8_t>(100, 'x'));
  // A bad name: the text as a warning, and both readers fail.
  EXPECT_EQ(QTFileOpen("badname.mov", 0, 0, record_message), nullptr);
  EXPECT_EQ(QTSFileOpen("badname.mov", 0, record_message), nullptr);
  // Each of the two opens sends the bad-name text exactly once, as a warning.
  ASSERT_EQ(messages().size(), 2u);
  for (const Message& m : messages()) {
    EXPECT_EQ(m.text, kBadNameText);
    EXPECT_EQ(m.severity, uint32_t(VIDKIT_WARNING));
  }
  // Not a movie, a missing file: quietly.
  messages().clear();
  // A file that is not a movie, or one that does not exist, fails without any message.
  EXPECT_EQ(QTFileOpen("notamovie.mov", 0, 0, record_message), nullptr);
  EXPECT_EQ(QTFileOpen("missing.mov", 0, 0, record_message), nullptr);
  EXPECT_EQ(QTSFileOpen("notamovie.mov", 0, record_message), nullptr);
  EXPECT_TRUE(messages().empty());
  // A movie without sound has no sound track 1, and none has a track 2.
  write_stub_movie("nosound.mov");
  write_stub_movie("tracks.mov");
  EXPECT_EQ(QTSFileOpen("nosound.mov", 0, record_message), nullptr);
  EXPECT_EQ(QTSFileOpen("tracks.mov", 2, record_message), nullptr);
  EXPECT_TRUE(messages().empty());
}

TEST_F(QuickTimeStub, SoundFailuresSendTheirTexts) {
  struct Case {
    const char* name;
    const char* text;
  } const cases[] = {{"noauthoring.mov", kNoAuthoringText}, {"badcodec.mov", kConverterFailedText}};
  for (const Case& c : cases) {
    messages().clear();
    write_stub_movie(c.name);
    // Each case fails the sound open with its own warning text and nothing more.
    EXPECT_EQ(QTSFileOpen(c.name, 1, record_message), nullptr) << c.name;
    ASSERT_EQ(messages().size(), 1u) << c.name;
    EXPECT_EQ(messages()[0].text, c.text);
    EXPECT_EQ(messages()[0].severity, uint32_t(VIDKIT_WARNING));
    // The pictures of the same movie are still readable.
    QTFile* pictures = QTFileOpen(c.name, 0, 0, record_message);
    EXPECT_NE(pictures, nullptr) << c.name;
    QTFileClose(pictures);
  }
}

TEST_F(QuickTimeStub, SoundIsConvertedToLittleEndianThenSilence) {
  write_stub_movie("sound.mov");
  QTSFile* sound = QTSFileOpen("sound.mov", 0, record_message);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->rate, uint32_t(qt_stub::kSoundRate));
  EXPECT_EQ(sound->channels, 2u);
  EXPECT_EQ(sound->bits, 16u);
  EXPECT_EQ(sound->length, uint32_t(qt_stub::kSoundSamples) * 4);
  // Requests that cut across the stub's chunks.
  std::vector<uint8_t> got;
  std::vector<uint8_t> buffer(3000);
  // QTSFileGet does not return 0 at the end, so the loop counts bytes against length instead of
  // waiting for an empty read.
  while (got.size() < sound->length) {
    const uint32_t n = QTSFileGet(sound, buffer.data(), uint32_t(buffer.size()));
    ASSERT_GT(n, 0u);
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  ASSERT_EQ(got.size(), size_t(sound->length));
  EXPECT_TRUE(got == tone_bytes(0, qt_stub::kSoundSamples));
  // Past the end: the whole request is silence.
  std::vector<uint8_t> after(1000, 0x55);
  // Past the end the whole request is filled with zero bytes, the silence of 16-bit samples, and
  // its full size is returned.
  EXPECT_EQ(QTSFileGet(sound, after.data(), 1000), 1000u);
  EXPECT_EQ(after, std::vector<uint8_t>(1000, 0));
  // Back to half a second in.
  QTSFileGoto(sound, 500);
  std::vector<uint8_t> half(400);
  // 400 bytes are 100 stereo 16-bit samples.
  ASSERT_EQ(QTSFileGet(sound, half.data(), 400), 400u);
  EXPECT_TRUE(half == tone_bytes(qt_stub::kSoundRate / 2, 100));
  QTSFileClose(sound);
}

TEST_F(QuickTimeStub, EightBitSoundAndItsSilence) {
  write_stub_movie("8bit.mov");
  // This movie's sound is 8-bit mono, so its length in bytes equals its sample count.
  QTSFile* sound = QTSFileOpen("8bit.mov", 1, record_message);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->channels, 1u);
  EXPECT_EQ(sound->bits, 8u);
  EXPECT_EQ(sound->length, uint32_t(qt_stub::kSoundSamples));
  std::vector<uint8_t> all(sound->length);
  uint32_t filled = 0;
  while (filled < all.size()) {
    const uint32_t n = QTSFileGet(sound, all.data() + filled, uint32_t(all.size()) - filled);
    ASSERT_GT(n, 0u);
    filled += n;
  }
  for (int i = 0; i < qt_stub::kSoundSamples; ++i) ASSERT_EQ(all[size_t(i)], qt_stub::tone_8bit(i)) << i;
  uint8_t after[16];
  EXPECT_EQ(QTSFileGet(sound, after, 16), 16u);
  // 8-bit samples are unsigned here, so their silence is 0x80 rather than 0.
  EXPECT_EQ(std::vector<uint8_t>(after, after + 16), std::vector<uint8_t>(16, 0x80));
  QTSFileClose(sound);
}

TEST_F(QuickTimeStub, ShutdownEndsTheIdleWindowAndALaterOpenStartsAgain) {
  write_stub_movie("idle.mov");
  QTFile* file = QTFileOpen("idle.mov", 0, 0, record_message);
  ASSERT_NE(file, nullptr);
  // The open brings up a window of class QELQTIDLE, checked below to be a 32 × 32 popup.
  HWND idle = FindWindowA("QELQTIDLE", nullptr);
  ASSERT_NE(idle, nullptr);
  RECT box;
  ASSERT_TRUE(GetWindowRect(idle, &box));
  EXPECT_EQ(box.right - box.left, 32);
  EXPECT_EQ(box.bottom - box.top, 32);
  EXPECT_NE(GetWindowLongA(idle, GWL_STYLE) & WS_POPUP, 0);
  // Shutdown destroys the window; unlike a failed start, which is remembered and never retried, it
  // leaves the next open free to start again.
  QELQTShutdown();
  EXPECT_EQ(FindWindowA("QELQTIDLE", nullptr), nullptr);
  // A reader left open across the shutdown does nothing more and closes quietly.
  EXPECT_NE(QTFileGet(file), 0);
  QTFileClose(file);
  // The reopen starts QuickTime afresh, so the window returns and frame 0 renders again.
  file = QTFileOpen("idle.mov", 0, 0, record_message);
  ASSERT_NE(file, nullptr);
  EXPECT_NE(FindWindowA("QELQTIDLE", nullptr), nullptr);
  ASSERT_EQ(QTFileGet(file), 0);
  EXPECT_EQ(first_wrong_pixel(file->pixels, file->row_step, 0), -1);
  QTFileClose(file);
}

}  // namespace
