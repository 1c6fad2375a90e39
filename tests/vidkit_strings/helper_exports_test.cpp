// The helpers through their exported names, as a tool calls them: defaults when a switch is
// absent, and the platform's paths behind the path exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vidkit/vidkit.h"
#ifndef _WIN32
#include "vidkit/ui/ui_backend.h"
#endif

namespace {

TEST(HelperExports, SwitchesWithTheirDefaults) {
  char line[] = "in.avi /F-3 /R29.97 /Oout.avi /L /-Q /Qgone tail";
  char text[sizeof line];
  // The first read takes "/F-3" out of the line, so the identical call afterwards finds no F
  // switch and returns the default 7. Each reader below is called twice the same way.
  EXPECT_EQ(GetSwitchNum(line, 'F', 7), -3);
  EXPECT_EQ(GetSwitchNum(line, 'F', 7), 7);
  int32_t numerator = 0, denominator = 0;
  // "29.97" becomes 2997/100, with one factor of ten in the denominator per digit after the point.
  // The repeat call finds the switch gone and writes the defaults 15/1.
  GetSwitchFractional(line, 'R', &numerator, &denominator, 15, 1);
  EXPECT_EQ(numerator, 2997);
  EXPECT_EQ(denominator, 100);
  GetSwitchFractional(line, 'R', &numerator, &denominator, 15, 1);
  EXPECT_EQ(numerator, 15);
  EXPECT_EQ(denominator, 1);
  // The return tells whether the switch was there: 1 with its text copied out, 0 with the default
  // copied instead.
  EXPECT_EQ(GetSwitchStr(line, 'O', text, "default.avi"), 1);
  EXPECT_STREQ(text, "out.avi");
  EXPECT_EQ(GetSwitchStr(line, 'O', text, "default.avi"), 0);
  EXPECT_STREQ(text, "default.avi");
  EXPECT_EQ(GetSwitch(line, 'L'), 1);
  EXPECT_EQ(GetSwitch(line, 'L'), 0);
  // Only "/-Q" and "/Qgone" are still switches at this point. The minus form goes and "/Qgone"
  // stays.
  RemoveMinusSwitches(line);
  EXPECT_STREQ(line, "in.avi      /Qgone tail");  // the blanks between the switches stay
  GetAndRemoveFirst(text, line);
  EXPECT_STREQ(text, "in.avi");
  // An unquoted word is taken whole, so "/Qgone" comes out as text even though it looks like a
  // switch, and only "tail" remains in the line.
  GetAndRemoveFirstQuoted(text, line);
  EXPECT_STREQ(text, "/Qgone");
  EXPECT_STREQ(line, "tail");
}

TEST(HelperExports, NumbersAndTexts) {
  char out[48];
  // The return points at the terminator, two characters on, because all ones is written as signed
  // -1.
  EXPECT_EQ(U32toa(out, 0xFFFFFFFFu), out + 2);
  EXPECT_STREQ(out, "-1");
  EXPECT_STREQ(CommaNum(out, 1234567), "1,234,567");
  EXPECT_STREQ(GetElapsedTime(out, 61000), "1 minute 1 second");
  // A negative code of -30 means 30 frames per second, returned as 3000 hundredths.
  EXPECT_EQ(MakeFrameRate(-30), 3000u);
  // Leading blanks are skipped and the sign is kept, so the result is signed.
  EXPECT_EQ(atoU32("  -12"), -12);
  int32_t numerator = 0, denominator = 0;
  const char* rate = "30000;1001 x";
  // Reading stops at the blank after "30000;1001", ten characters in, and the returned pointer
  // marks that place.
  EXPECT_EQ(atofr(rate, &numerator, &denominator), rate + 10);
  numerator = -4;
  denominator = 2;
  GCDNums(&numerator, &denominator);
  EXPECT_EQ(numerator, -2);
  EXPECT_EQ(denominator, 1);
  char text[] = "  \"quoted\"  ";
  RemoveQuotes(text);
  EXPECT_STREQ(text, "quoted");
  // In "quoted" the first 'o' is at index 2.
  EXPECT_EQ(findchar(text, 'o'), text + 2);
  char padded[] = "  x  ";
  TrimL(padded);
  EXPECT_STREQ(padded, "x  ");
  TrimAscii(padded);
  EXPECT_STREQ(padded, "x");
  char blanks[] = "   ";
  Trim(blanks);
  EXPECT_STREQ(blanks, "");
}

TEST(HelperExports, PathsThroughThePlatform) {
  char path[256] = "clip.avi";
  ExpandFileName(path);
  // The full form adds the current directory in front, so the text can no longer equal the bare
  // name.
  EXPECT_NE(std::strcmp(path, "clip.avi"), 0);
  EXPECT_STREQ(HasExtension(path), ".avi");
  char directory[256] = ".";
  EXPECT_EQ(IsDirectory(directory, 0), 1);
  char name[256] = "some.dir/clip.avi";
  GetFilePieces(name, 0, 0, 1, 1);
  EXPECT_STREQ(name, "clip.avi");
  char drive[256] = "x";
  // On POSIX there are no drive letters, and there the drive comes back as '/'.
  EXPECT_NE(GetDrive(drive), '\0');
  char temp[64];
  char temp_directory[64] = "tmp";
  AddBackslash(temp_directory);
  EXPECT_EQ(std::strlen(temp_directory), 4u);
  // Four characters of directory, eight of name, a dot and three letters give 16.
  EXPECT_EQ(std::strlen(GetTempName(temp, temp_directory, "VK", 1)), 16u);
  EXPECT_EQ(qelfilesize("no such file.avi"), 0u);

  // 1 means the two names are different files.
  EXPECT_EQ(CheckForDup("a.avi", "b.avi"), 1);
}

#ifndef _WIN32
// Natively the library is linked in, so the duplicate's message can be watched through a user
// interface that records its message boxes (on Windows it is the status window's message box).
std::string shown;
// Keeps the last message text, with a null text kept as an empty string, and answers Ok so the
// caller goes on.
vidkit::ui::Answer record_message(const vidkit::ui::MessageBoxRequest& request) {
  shown = request.text ? request.text : "";
  return vidkit::ui::Answer::Ok;
}

TEST(HelperExports, DuplicateNamesShowTheError) {
  vidkit::ui::Backend recording = vidkit::ui::console_backend();
  recording.message_box = record_message;
  // `recording` lives on this test's stack, so the test withdraws the pointer to it with the call
  // at the end, before returning.
  vidkit::ui::use_backend(&recording);
  EXPECT_EQ(CheckForDup("a.avi", "b.avi"), 1);
  EXPECT_EQ(shown, "");
  // After expansion the two names differ only in case and "./", and the test expects them to count
  // as the same file.
  EXPECT_EQ(CheckForDup("a.avi", "./A.AVI"), 0);
  EXPECT_EQ(shown, "Output filename must be different than the input filename.");
  vidkit::ui::use_backend(nullptr);
}
#endif

}  // namespace
