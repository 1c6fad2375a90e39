// The POSIX path back end on the real file system: no drives, '/' and '\' both separate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../core/temp_files.h"
#include "vidkit/util/paths.h"

namespace {

const vidkit::PathOps& ops() { return vidkit::platform_path_ops(); }

std::string current_directory() { return std::filesystem::current_path().string(); }

struct PathBuffer {
  // The buffer starts zeroed and strncpy leaves its last byte alone, so a text too long for it is
  // cut off but still terminated.
  explicit PathBuffer(const std::string& text) { std::strncpy(bytes, text.c_str(), sizeof bytes - 1); }
  char bytes[vidkit::kPathBytes] = {};
};

// Runs the test inside a fresh directory and comes back afterwards.
class PosixPaths : public ::testing::Test {
 protected:
  // here_ is read back after the change, so expectations use the form the system reports, not the
  // path the temporary directory object built.
  void SetUp() override {
    before_ = current_directory();
    std::filesystem::create_directories(dir_.file("sub"));
    std::ofstream(dir_.file("clip.avi"), std::ios::binary) << std::string(1234, 'x');
    std::filesystem::current_path(dir_.file(""));
    here_ = current_directory();
  }
  // Tests may leave the current directory inside "sub", so the original is restored in every case.
  void TearDown() override { std::filesystem::current_path(before_); }
  temp_files::TempDir dir_;
  std::string before_, here_;
};

TEST_F(PosixPaths, ExpandResolvesAgainstTheCurrentDirectory) {
  // On POSIX both '\' and '/' separate, so "sub\x.avi" resolves into sub. ".." above "/" stays at
  // "/", and a trailing '/' is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"clip.avi", here_ + "/clip.avi"},
      {"sub/../clip.avi", here_ + "/clip.avi"},
      {"sub\\x.avi", here_ + "/sub/x.avi"},  // a Windows-style name lands in the directory
      {"./sub/", here_ + "/sub/"},
      {"/", "/"},
      {"/a/./b/..", "/a"},
      {"/..", "/"},
  };
  for (const auto& [path, full] : cases) {
    PathBuffer buffer(path);
    vidkit::expand_file_name(buffer.bytes, ops());
    EXPECT_EQ(std::string(buffer.bytes), full) << path;
  }
  PathBuffer too_long(std::string(250, 'n'));
  vidkit::expand_file_name(too_long.bytes, ops());
  EXPECT_EQ(std::string(too_long.bytes), std::string(250, 'n')) << "left as given";
}

TEST_F(PosixPaths, DirectoriesFilesAndSizes) {
  PathBuffer sub("sub/");
  EXPECT_TRUE(vidkit::is_directory(sub.bytes, false, ops()));
  // The trailing '/' is dropped in the rewritten form.
  EXPECT_EQ(std::string(sub.bytes), here_ + "/sub");
  EXPECT_EQ(current_directory(), here_);
  PathBuffer root("/");
  EXPECT_TRUE(vidkit::is_directory(root.bytes, false, ops()));
  // The root keeps its only character.
  EXPECT_STREQ(root.bytes, "/");
  PathBuffer file("clip.avi");
  EXPECT_FALSE(vidkit::is_directory(file.bytes, false, ops()));
  // A file with the change flag set gives false, and the check below shows the current directory
  // did not move.
  EXPECT_FALSE(vidkit::is_directory(file.bytes, true, ops()));
  EXPECT_EQ(current_directory(), here_);

  PathBuffer change("sub");
  EXPECT_TRUE(vidkit::is_directory(change.bytes, true, ops()));
  // This change is real, and TearDown moves back afterwards.
  EXPECT_EQ(current_directory(), here_ + "/sub");

  EXPECT_EQ(vidkit::file_size_of((here_ + "/clip.avi").c_str(), ops()), 1234u);
  EXPECT_EQ(vidkit::file_size_of((here_ + "/missing").c_str(), ops()), 0u);
  // A directory reads as size 0.
  EXPECT_EQ(vidkit::file_size_of(here_.c_str(), ops()), 0u) << "a directory is no file";
}

TEST_F(PosixPaths, SlashSeparatesNamesAndNoDrives) {
  EXPECT_EQ(vidkit::find_extension("dir.x/name", ops()), nullptr);
  EXPECT_EQ(vidkit::find_extension("dir.x\\name", ops()), nullptr);
  PathBuffer directory("out");
  vidkit::add_backslash(directory.bytes, ops());
  // The separator appended on POSIX is '/', and one already present is not doubled.
  EXPECT_STREQ(directory.bytes, "out/");
  PathBuffer ended("out/");
  vidkit::add_backslash(ended.bytes, ops());
  EXPECT_STREQ(ended.bytes, "out/");

  PathBuffer pieces("sub/../clip.avi");
  vidkit::keep_file_pieces(pieces.bytes, true, true, false, false, ops());
  // With no drives, keeping drive and directory yields just the resolved directory with its '/'.
  EXPECT_EQ(std::string(pieces.bytes), here_ + "/");
  PathBuffer folder("sub");
  vidkit::keep_file_pieces(folder.bytes, true, true, true, true, ops());
  EXPECT_EQ(std::string(folder.bytes), here_ + "/sub/");

  PathBuffer drive("clip.avi");
  // With no drive letters, '/' is what drive_of reports.
  EXPECT_EQ(vidkit::drive_of(drive.bytes, ops()), '/');
  EXPECT_FALSE(vidkit::names_differ("clip.avi", (here_ + "/sub/../clip.avi").c_str(), ops()));
  // sub/clip.avi does not exist, but its full path differs, and that is enough.
  EXPECT_TRUE(vidkit::names_differ("clip.avi", "sub/clip.avi", ops()));
}

}  // namespace
