// The path logic on a pretend Windows system: current directory C:\WORK\DIR, drive D: at its
// root, a few directories and a file. The real back ends have their own tests.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "vidkit/util/paths.h"

namespace {

// Lexical full paths the Windows way: '/' and '\' separate, "." and ".." resolve, a trailing
// separator stays.
bool pretend_full_path(const char* path, char* out, size_t size) {
  // An empty path fails here, which is why empty inputs below keep their text unchanged.
  if (path[0] == '\0') return false;
  std::string text = path;
  std::string drive = "C:", rest = text;
  // A drive prefix is upper-cased. Any other drive's current directory is its root, so "d:y"
  // becomes D:\y.
  if (text.size() >= 2 && text[1] == ':') {
    drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))) + ":";
    rest = text.substr(2);
  }
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  // Only C: has a current directory below its root: "..\x" joins to "WORK\DIR\..\x" and resolves
  // to C:\WORK\x.
  const std::string base = absolute ? "" : (drive == "C:" ? "WORK\\DIR\\" : "");
  const std::string joined = base + rest;
  std::vector<std::string> parts;
  std::string part;
  for (size_t at = 0; at <= joined.size(); ++at) {
    if (at == joined.size() || joined[at] == '\\' || joined[at] == '/') {
      if (part == "..") {
        // ".." at the root is dropped rather than failing, so "\.." stays at the drive's root.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += joined[at];
    }
  }
  std::string full = drive;
  for (const std::string& piece : parts) full += "\\" + piece;
  // A result with no parts still gets a backslash, so a bare drive or root comes out as "C:\" and
  // never as "C:".
  if (parts.empty() || joined.back() == '\\' || joined.back() == '/') full += "\\";
  // Both the text and its terminator must fit, so a full form of exactly `size` characters fails.
  if (full.size() >= size) return false;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

// The roots are listed with their backslash and the other directories without one, matching how
// pretend_kind trims its input.
const std::set<std::string> kDirectories = {"C:\\", "C:\\WORK", "C:\\WORK\\DIR", "C:\\WORK\\DIR\\sub",
                                            "D:\\"};
// Holds the path of the last directory change asked for, so tests can see whether one was
// attempted.
std::string last_change;

vidkit::PathKind pretend_kind(const char* path) {
  std::string text = path;
  // The trailing backslash is removed only past three characters, so "C:\" keeps it and still
  // matches its entry.
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  if (kDirectories.count(text)) return vidkit::PathKind::Directory;
  // C:\WORK\DIR\clip.avi is the only file, and every other path is missing.
  return text == "C:\\WORK\\DIR\\clip.avi" ? vidkit::PathKind::File : vidkit::PathKind::Missing;
}

bool pretend_change_directory(const char* path) {
  last_change = path;
  return pretend_kind(path) == vidkit::PathKind::Directory;
}

// Only the one file has a size, always 1234. Directories and missing paths fail.
bool pretend_file_size(const char* path, uint64_t* size) {
  if (pretend_kind(path) != vidkit::PathKind::File) return false;
  *size = 1234;
  return true;
}

// Backslash is the separator; the two flags are passed as given, ahead of the four pretend
// operations.
const vidkit::PathOps kWindows = {'\\', false, true, pretend_full_path, pretend_kind,
                                  pretend_change_directory, pretend_file_size};

// A path buffer of the size the path functions ask for.
struct PathBuffer {
  explicit PathBuffer(const std::string& text) {
    // Bytes after the terminator are '#', so a result that lacks its own terminator shows up as
    // trailing '#'.
    std::memset(bytes, '#', sizeof bytes);
    std::memcpy(bytes, text.c_str(), text.size() + 1);
  }
  char bytes[vidkit::kPathBytes];
};

TEST(PathLogic, AddBackslash) {
  // A bare drive gets no separator, surrounding blanks are trimmed first, and text that trims to
  // nothing stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\dir", "C:\\dir\\"}, {"C:", "C:"}, {"C:\\dir\\", "C:\\dir\\"}, {"", ""},
      {"  x  ", "x\\"},         {"a/", "a/\\"},  // '/' is the system's business on Windows
      {"   ", ""},
  };
  for (const auto& [path, result] : cases) {
    PathBuffer buffer(path);
    vidkit::add_backslash(buffer.bytes, kWindows);
    EXPECT_STREQ(buffer.bytes, result) << '"' << path << '"';
  }
}

TEST(PathLogic, Extension) {
  // An extension counts only after the last separator or the drive's colon, so "C:x" has none and
  // "C:.x" has ".x". "dir.x/name" gives ".x/name" because '/' is not a separator for these ops.
  const std::pair<const char*, const char*> cases[] = {
      {"dir.x\\name", nullptr}, {"name.avi", ".avi"}, {"a.b.c", ".c"},  {"C:x", nullptr},
      {"noext", nullptr},       {"C:.x", ".x"},       {"dir.x/name", ".x/name"}, {"", nullptr},
      {"name.", "."},
  };
  for (const auto& [name, extension] : cases) {
    const char* found = vidkit::find_extension(name, kWindows);
    if (extension) {
      ASSERT_NE(found, nullptr) << name;
      EXPECT_STREQ(found, extension) << name;
    } else {
      EXPECT_EQ(found, nullptr) << name;
    }
  }
}

TEST(PathLogic, ExpandFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"clip.avi", "C:\\WORK\\DIR\\clip.avi"},
      {"..\\x", "C:\\WORK\\x"},
      {"d:y", "D:\\y"},
      {"\\top\\.\\a", "C:\\top\\a"},
      {std::string(250, 'n'), std::string(250, 'n')},  // 262 in full form: left as given
      {"", ""},
  };
  for (const auto& [path, full] : cases) {
    PathBuffer buffer(path);
    vidkit::expand_file_name(buffer.bytes, kWindows);
    EXPECT_EQ(std::string(buffer.bytes), full) << path;
  }
}

struct DirectoryCase {
  const char* path;
  bool directory;
  const char* rewritten;
};

// The buffer is rewritten to the full form whether or not it is a directory. The trailing
// separator is dropped, except on a root.
TEST(PathLogic, IsDirectoryRewritesToTheFullForm) {
  const DirectoryCase cases[] = {
      {"sub", true, "C:\\WORK\\DIR\\sub"},
      {"sub\\", true, "C:\\WORK\\DIR\\sub"},
      {" C:\\ ", true, "C:\\"},  // a root keeps its backslash
      {"C:", true, "C:\\WORK\\DIR"},  // the drive's current directory
      {"d:", true, "D:\\"},
      {"..", true, "C:\\WORK"},
      {"", true, "C:\\WORK\\DIR"},
      {"clip.avi", false, "C:\\WORK\\DIR\\clip.avi"},
      {"nothing", false, "C:\\WORK\\DIR\\nothing"},
  };
  for (const DirectoryCase& c : cases) {
    PathBuffer buffer(c.path);
    last_change.clear();
    // With the change flag off, is_directory must not call the change operation, so `last_change`
    // stays empty.
    EXPECT_EQ(vidkit::is_directory(buffer.bytes, false, kWindows), c.directory) << c.path;
    EXPECT_STREQ(buffer.bytes, c.rewritten) << c.path;
    EXPECT_EQ(last_change, "") << "asking must not change directories: " << c.path;
  }
}

TEST(PathLogic, IsDirectoryWithTheChangeFlagChangesThere) {
  PathBuffer directory("sub");
  // The change is asked for with the full form, not the text as given.
  EXPECT_TRUE(vidkit::is_directory(directory.bytes, true, kWindows));
  EXPECT_EQ(last_change, "C:\\WORK\\DIR\\sub");
  PathBuffer file("clip.avi");
  EXPECT_FALSE(vidkit::is_directory(file.bytes, true, kWindows));
}

TEST(PathLogic, IsDirectoryRefusesWhatCannotBeAFullPath) {
  const std::string long_name(300, 'n');
  std::vector<char> path(long_name.begin(), long_name.end());
  path.push_back('\0');
  // With no full form possible, the answer is false and the text stays as it was.
  EXPECT_FALSE(vidkit::is_directory(path.data(), false, kWindows));
  EXPECT_EQ(std::string(path.data()), long_name);
}

struct PiecesCase {
  const char* path;
  bool drive, directory, name, extension;
  const char* result;
};

TEST(PathLogic, FilePieces) {
  // The flags are drive, directory, name, extension. An existing directory is treated entirely as
  // directory, with a separator added, so name and extension are both empty for "sub".
  const PiecesCase cases[] = {
      {"clip.avi", true, true, true, true, "C:\\WORK\\DIR\\clip.avi"},
      {"clip.avi", false, false, true, true, "clip.avi"},
      {"clip.avi", true, true, false, false, "C:\\WORK\\DIR\\"},
      {"clip.avi", false, false, false, true, ".avi"},
      {"clip.avi", false, false, true, false, "clip"},
      {"clip.avi", true, false, false, false, "C:"},
      {"..\\a.b\\c", false, true, true, true, "\\WORK\\a.b\\c"},  // a dot in a directory is no extension
      {"x.tar.gz", false, false, true, false, "x.tar"},
      {"sub", true, true, true, true, "C:\\WORK\\DIR\\sub\\"},  // a directory has no name
      {"sub", false, false, true, true, ""},
      {"C:\\", true, true, true, true, "C:\\"},
      {"   ", true, true, true, true, ""},
      {"", true, true, true, true, ""},
  };
  for (const PiecesCase& c : cases) {
    PathBuffer buffer(c.path);
    vidkit::keep_file_pieces(buffer.bytes, c.drive, c.directory, c.name, c.extension, kWindows);
    EXPECT_STREQ(buffer.bytes, c.result) << c.path << ' ' << c.drive << c.directory << c.name << c.extension;
  }
}

TEST(PathLogic, DriveOfAPath) {
  PathBuffer relative("clip.avi");
  // drive_of rewrites the buffer to its full form as it finds the drive, and returns the letter
  // upper-cased.
  EXPECT_EQ(vidkit::drive_of(relative.bytes, kWindows), 'C');
  EXPECT_STREQ(relative.bytes, "C:\\WORK\\DIR\\clip.avi");
  PathBuffer other("d:x");
  EXPECT_EQ(vidkit::drive_of(other.bytes, kWindows), 'D');
}

struct TempCase {
  const char* directory;
  const char* prefix;
  uint32_t number;
  const char* name;
};

TEST(PathLogic, TemporaryNames) {
  // The number gives eight letters, 'A' plus each nibble, low nibble first, and the prefix then
  // overwrites the leading letters. For 0x1234 the letters are EDCBAAAA, and "QT" makes them
  // QTCBAAAA.
  const TempCase cases[] = {
      {"C:\\TMP\\", "QT", 0x1234, "C:\\TMP\\QTCBAAAA.AAA"},
      {"", "LONGPREFIX", 0, "LONGPREF.AAA"},  // the first 8 characters of a longer prefix
      {"", "", 0xFFFFFFFFu, "PPPPPPPP.AAA"},
      {"", "", 0x12345678u, "IHGFEDCB.AAA"},  // low nibble first
      {"dir\\", "ABCDEFGH", 7, "dir\\ABCDEFGH.AAA"},
  };
  for (const TempCase& c : cases) {
    char out[64];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(vidkit::temp_name(out, c.directory, c.prefix, c.number), out);
    EXPECT_STREQ(out, c.name);
  }
}

TEST(PathLogic, DuplicateNamesCompareFullPathsWithoutCase) {
  EXPECT_FALSE(vidkit::names_differ("clip.avi", "c:\\work\\dir\\CLIP.AVI", kWindows));
  EXPECT_FALSE(vidkit::names_differ("sub\\..\\clip.avi", "clip.avi", kWindows));
  EXPECT_TRUE(vidkit::names_differ("a.avi", "b.avi", kWindows));
  // The same file name on different drives is different, because the full forms differ.
  EXPECT_TRUE(vidkit::names_differ("clip.avi", "D:clip.avi", kWindows));
  // Names alike in their first 127 characters are still different files.
  const std::string stem = "C:\\" + std::string(130, 'd') + "\\";
  EXPECT_TRUE(vidkit::names_differ((stem + "one").c_str(), (stem + "two").c_str(), kWindows));
  EXPECT_FALSE(vidkit::names_differ((stem + "one").c_str(), (stem + "ONE").c_str(), kWindows));
}

TEST(PathLogic, FileSize) {
  EXPECT_EQ(vidkit::file_size_of("C:\\WORK\\DIR\\clip.avi", kWindows), 1234u);
  // A missing file reads as size 0, not as an error.
  EXPECT_EQ(vidkit::file_size_of("C:\\missing", kWindows), 0u);
}

}  // namespace
