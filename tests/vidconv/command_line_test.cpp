// vidconv's argument joining: file names never reach the switch parsers, switch values with
// blanks are quoted, a lone "+" starts the sound group, and what is taken off comes back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/vidconv/command_line.h"
#include "vidkit/vidkit.h"

namespace {

// Takes the first quoted token off the group's line into a buffer as long as the whole line, then
// turns any argument marker in it back into the original argument text.
std::string take(vidconv::SwitchGroup& group, const vidconv::ArgumentJoiner& joiner) {
  std::vector<char> token(std::strlen(group.line()) + 1);
  GetAndRemoveFirstQuoted(token.data(), group.line());
  return joiner.restore(token.data());
}

TEST(VidconvCommandLine, FileNamesComeBackWholeAndHoldNoSwitches) {
  // Relative names with "/v", "/W1" and blanks inside: none of it is a switch.
  const vidconv::ArgumentJoiner joiner({"in dir/vids/a.avi", "/W320", "out/W1/b c.avi", "/&my pal.bmp", "/Z1"});
  vidconv::CommandLine line = joiner.join();
  EXPECT_FALSE(line.has_sound_group);
  std::vector<char> value(std::strlen(line.picture.line()) + 1);
  // The /v inside the folder name must not be read as a switch.
  EXPECT_EQ(GetSwitchStr(line.picture.line(), 'V', value.data(), ""), 0);
  EXPECT_EQ(GetSwitchNum(line.picture.line(), 'W', 0), 320);
  // Reading /W takes it off the line, so a second read finds none and answers the default.
  EXPECT_EQ(GetSwitchNum(line.picture.line(), 'W', 0), 0);
  EXPECT_EQ(GetSwitchStr(line.picture.line(), '&', value.data(), ""), 1);
  EXPECT_STREQ(value.data(), "my pal.bmp");
  EXPECT_EQ(take(line.picture, joiner), "in dir/vids/a.avi");
  EXPECT_EQ(take(line.picture, joiner), "out/W1/b c.avi");
  // With both names and the read switches gone, only /Z1 and blanks remain.
  Trim(line.picture.line());
  EXPECT_STREQ(line.picture.line(), "/Z1");
}

TEST(VidconvCommandLine, ALonePlusStartsTheSoundGroup) {
  const vidconv::ArgumentJoiner joiner({"a.zrv", "/S5", "+", "/S2", "/R22050", "extra"});
  vidconv::CommandLine line = joiner.join();
  EXPECT_TRUE(line.has_sound_group);
  EXPECT_FALSE(line.too_many_groups);
  EXPECT_EQ(GetSwitchNum(line.picture.line(), 'S', 0), 5);
  EXPECT_EQ(GetSwitchNum(line.sound.line(), 'S', 0), 2);
  // Leftover text names the arguments as given.
  EXPECT_EQ(joiner.restore(line.sound.line()), " /R22050 extra");
  // Two lone "+" arguments make too many groups, while a plus inside an argument starts no group.
  EXPECT_TRUE(vidconv::ArgumentJoiner({"a", "+", "+"}).join().too_many_groups);
  EXPECT_TRUE(vidconv::ArgumentJoiner({"+x", "/S1+"}).join().picture.text.size() > 1);
  EXPECT_FALSE(vidconv::ArgumentJoiner({"+x", "/S1+"}).join().has_sound_group);
}

TEST(VidconvCommandLine, MarkersThatNameNoArgumentStayAsTheyAre) {
  const vidconv::ArgumentJoiner joiner({"a"});
  // Only marker 0 names an argument here; an unknown index, a non-digit or an unclosed marker is
  // kept as text.
  EXPECT_EQ(joiner.restore("<arg0> <arg7> <argx> <arg"), "a <arg7> <argx> <arg");
  EXPECT_TRUE(joiner.is_file_name("<arg0>"));
  EXPECT_FALSE(joiner.is_file_name("<arg7>"));
  EXPECT_FALSE(joiner.is_file_name("/K5"));
}

#ifndef _WIN32
TEST(VidconvCommandLine, AbsolutePathsAreNamesWhenTheirFirstFolderExists) {
  const vidconv::ArgumentJoiner joiner({"/tmp/vids/in.avi", "/W64/x"});
  vidconv::CommandLine line = joiner.join();
  EXPECT_EQ(GetSwitchNum(line.picture.line(), 'W', 0), 64) << "no folder /W64: switch text";
  EXPECT_EQ(take(line.picture, joiner), "/tmp/vids/in.avi");
}
#endif

}  // namespace
