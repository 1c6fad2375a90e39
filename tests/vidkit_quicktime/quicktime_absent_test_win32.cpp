// Without QuickTime (as under Wine): "QTMLClient.dll" is not found, the readers fail quietly,
// the failure is remembered, and ".mov" names go on to the other kinds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/vidkit_quicktime/quicktime_test_support.h"
#include "vidkit/input/platform/quicktime/win32/quicktime_api_win32.h"

namespace {

using namespace qt_test;

std::string beside_this_program(const char* file) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + file;
}

class QuickTimeAbsent : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    DeleteFileA(beside_this_program("QTMLClient.dll").c_str());
  }
  void TearDown() override { DeleteFileA(beside_this_program("QTMLClient.dll").c_str()); }
};

TEST_F(QuickTimeAbsent, OpensFailQuietlyAndTheFailureIsRemembered) {
  write_stub_movie("absent.mov");
  EXPECT_EQ(QTFileOpen("absent.mov", 0, 0, record_message), nullptr);
  EXPECT_EQ(vidkit::quicktime::quicktime_load_error(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(QTSFileOpen("absent.mov", 0, record_message), nullptr);
  EXPECT_TRUE(messages().empty());
  // QuickTime appearing later changes nothing: the start-up is not tried again.
  ASSERT_TRUE(CopyFileA(("Z:" + std::string(QT_STUB_PATH)).c_str(), beside_this_program("QTMLClient.dll").c_str(),
                        FALSE));
  EXPECT_EQ(QTFileOpen("absent.mov", 0, 0, record_message), nullptr);
  EXPECT_EQ(QTSFileOpen("absent.mov", 1, record_message), nullptr);
  EXPECT_TRUE(messages().empty());
  // Shutting down what never started is harmless, and the readers' other calls accept null.
  QELQTShutdown();
  EXPECT_NE(QTFileGet(nullptr), 0);
  QTFileGoto(nullptr, 3);
  QTFileClose(nullptr);
  EXPECT_EQ(QTSFileGet(nullptr, nullptr, 10), 0u);
  QTSFileGoto(nullptr, 10);
  QTSFileClose(nullptr);
}

TEST_F(QuickTimeAbsent, MovNamesGoOnToTheOtherKinds) {
  write_wave("wave_inside.mov", 2205);
  write_avi("avi_inside.qt", 4);
  write_stub_movie("movie_only.mov");

  GFile* frames = open_frames("wave_inside.mov");
  ASSERT_NE(frames, nullptr);
  EXPECT_STREQ(frames->format_text, "Sound-only");
  GFileClose(frames);

  frames = open_frames("avi_inside.qt");
  ASSERT_NE(frames, nullptr);
  // The second pass: DirectShow or our AVI layer, whichever takes it.
  EXPECT_TRUE(std::string(frames->format_text) == "AVI" || std::string(frames->format_text) == "DirectShow")
      << frames->format_text;
  EXPECT_EQ(frames->total_frames, 4u);
  GFileClose(frames);
  EXPECT_TRUE(reports().empty());

  // Nothing reads a movie only QuickTime could: the frame reader's own error.
  EXPECT_EQ(open_frames("movie_only.mov"), nullptr);
  ASSERT_FALSE(reports().empty());
  EXPECT_EQ(reports().back().text, "Error opening: movie_only.mov");

  messages().clear();
  SFile* sound = open_sound("wave_inside.mov");
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->format_text, "Wave");
  SFileClose(sound);
  EXPECT_EQ(open_sound("movie_only.mov"), nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].text, "Error opening the audio input file.");
}

}  // namespace
