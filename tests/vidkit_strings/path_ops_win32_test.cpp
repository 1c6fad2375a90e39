// The Win32 path back end on the real system (under Wine in the test runs): drives, current
// directories, attributes and sizes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>

#include "vidkit/util/paths.h"

namespace {

const vidkit::PathOps& ops() { return vidkit::platform_path_ops(); }

std::string current_directory() {
  char text[MAX_PATH];
  // MAX_PATH bytes hold any name the system reports for the current directory here.
  GetCurrentDirectoryA(sizeof text, text);
  return text;
}

struct PathBuffer {
  explicit PathBuffer(const std::string& text) { std::strncpy(bytes, text.c_str(), sizeof bytes - 1); }
  char bytes[vidkit::kPathBytes] = {};
};

// A fresh directory (its full form, no trailing backslash) with "sub" and a 1234-byte
// "clip.avi"; the current directory is restored afterwards.
class Win32Paths : public ::testing::Test {
 protected:
  // The process id in the directory name keeps parallel runs apart. here_ is read back after the
  // change, so it is in the system's own form.
  void SetUp() override {
    before_ = current_directory();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    here_ = std::string(temp) + "vkpaths" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(here_.c_str(), nullptr);
    CreateDirectoryA((here_ + "\\sub").c_str(), nullptr);
    std::ofstream(here_ + "\\clip.avi", std::ios::binary) << std::string(1234, 'x');
    SetCurrentDirectoryA(here_.c_str());
    here_ = current_directory();
  }
  void TearDown() override {
    // The current directory goes back first, because Windows will not remove a directory that is a
    // process's current directory. Files go before directories, since RemoveDirectoryA removes
    // only empty ones.
    SetCurrentDirectoryA(before_.c_str());
    DeleteFileA((here_ + "\\clip.avi").c_str());
    RemoveDirectoryA((here_ + "\\sub").c_str());
    RemoveDirectoryA(here_.c_str());
  }
  std::string before_, here_;
};

TEST_F(Win32Paths, ExpandAndDrive) {
  PathBuffer relative("sub\\..\\clip.avi");
  vidkit::expand_file_name(relative.bytes, ops());
  EXPECT_EQ(std::string(relative.bytes), here_ + "\\clip.avi");
  // The path need not exist. It resolves lexically and keeps the lower-case drive letter as
  // written.
  PathBuffer absolute("c:\\a\\.\\b\\..\\c");
  vidkit::expand_file_name(absolute.bytes, ops());
  EXPECT_STREQ(absolute.bytes, "c:\\a\\c");
  PathBuffer too_long(std::string(250, 'n'));  // longer than 255 in full form
  vidkit::expand_file_name(too_long.bytes, ops());
  EXPECT_EQ(std::string(too_long.bytes), std::string(250, 'n')) << "left as given";
  PathBuffer drive("clip.avi");
  // The drive is reported upper-case, whatever case the current directory's letter has.
  EXPECT_EQ(vidkit::drive_of(drive.bytes, ops()), std::toupper(static_cast<unsigned char>(here_[0])));
}

TEST_F(Win32Paths, DirectoriesAndTheChangeFlag) {
  PathBuffer sub("sub\\");
  EXPECT_TRUE(vidkit::is_directory(sub.bytes, false, ops()));
  // The trailing backslash is dropped in the rewritten form.
  EXPECT_EQ(std::string(sub.bytes), here_ + "\\sub");
  EXPECT_EQ(current_directory(), here_) << "asking leaves the current directory";
  PathBuffer root("C:\\");
  EXPECT_TRUE(vidkit::is_directory(root.bytes, false, ops()));
  // A root keeps its backslash.
  EXPECT_STREQ(root.bytes, "C:\\");
  PathBuffer file("clip.avi");
  EXPECT_FALSE(vidkit::is_directory(file.bytes, false, ops()));
  // With the change flag set, a file still gives false and the current directory stays put.
  EXPECT_FALSE(vidkit::is_directory(file.bytes, true, ops()));
  EXPECT_EQ(current_directory(), here_);

  PathBuffer change("sub");
  EXPECT_TRUE(vidkit::is_directory(change.bytes, true, ops()));
  EXPECT_EQ(current_directory(), here_ + "\\sub");
  // The drive remembers its directory: "C:" now means the new place.
  PathBuffer drive_only(std::string(1, here_[0]) + ":");
  EXPECT_TRUE(vidkit::is_directory(drive_only.bytes, false, ops()));
  // Each drive keeps its own current directory, so the bare drive letter now resolves into sub.
  EXPECT_EQ(std::string(drive_only.bytes), here_ + "\\sub");
}

TEST_F(Win32Paths, PiecesSizesAndDuplicates) {
  PathBuffer pieces("clip.avi");
  vidkit::keep_file_pieces(pieces.bytes, true, true, false, false, ops());
  EXPECT_EQ(std::string(pieces.bytes), here_ + "\\");
  PathBuffer folder("sub");
  vidkit::keep_file_pieces(folder.bytes, false, false, true, true, ops());
  // sub is a directory, so it has no name or extension, and keeping only those leaves nothing.
  EXPECT_STREQ(folder.bytes, "");
  EXPECT_STREQ(vidkit::find_extension("dir.x/name", ops()), ".x/name") << "'/' is no separator here";

  // Relative names are resolved against the current directory before the size is read.
  EXPECT_EQ(vidkit::file_size_of("clip.avi", ops()), 1234u);
  EXPECT_EQ(vidkit::file_size_of("missing.avi", ops()), 0u);
  // A directory reads as size 0.
  EXPECT_EQ(vidkit::file_size_of("sub", ops()), 0u);

  std::string upper = here_ + "\\CLIP.AVI";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Comparison ignores case across the whole full path, so an all upper-case form matches.
  EXPECT_FALSE(vidkit::names_differ("clip.avi", upper.c_str(), ops()));
  EXPECT_TRUE(vidkit::names_differ("clip.avi", "sub\\clip.avi", ops()));
}

}  // namespace
