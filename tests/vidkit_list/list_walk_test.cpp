// The list walker: list lines and their switches, numbered names and runs, the sound reader's
// way of walking them, the end of the list and rewinding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/list/list_walk.h"
#include "vidkit/input/list/numbered_name.h"

namespace {

using namespace vidkit::list;

// One walker step in a comparable form; an error step keeps its message, prefixed with "error: ",
// in name, and zeros elsewhere.
struct Taken {
  std::string name;
  int32_t first;
  int32_t last;
  bool numbered;
  bool operator==(const Taken&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Taken& t) {
  return out << "{" << t.name << " " << t.first << " " << t.last << (t.numbered ? " numbered}" : "}");
}

// Test files held in memory; list texts and numbered files are put in before a walk opens.
class ListFiles {
 public:
  void list(const std::string& name, const std::string& text) { files_.put(name, {text.begin(), text.end()}); }
  // One byte of content: runs only ask whether a numbered file exists, not what it holds.
  void touch(const std::string& name) { files_.put(name, {1}); }
  void touch_run(const std::string& pattern, uint32_t from, uint32_t to) {
    for (uint32_t n = from; n <= to; ++n) touch(numbered_file_name(pattern, n));
  }
  std::unique_ptr<ListWalk> open(const std::string& name, ListUse use = ListUse::kFrames) {
    return open_list_walk(files_.ops(), name.c_str(), use);
  }
  // Entries up to the end of one pass (at most `limit`).
  std::vector<Taken> pass(const std::string& name, ListUse use = ListUse::kFrames, size_t limit = 100) {
    // A walk that fails to open marks the test failed and yields no entries, so callers need no
    // null check.
    auto walk = open(name, use);
    EXPECT_NE(walk, nullptr) << name;
    return walk ? take(*walk, limit) : std::vector<Taken>{};
  }
  // Steps until the walker reports the end of a pass or limit entries are taken, which caps a walk
  // that never ends; an error is recorded and the walk goes on to the next line.
  static std::vector<Taken> take(ListWalk& walk, size_t limit = 100) {
    std::vector<Taken> result;
    ListEntry entry;
    std::string error;
    while (result.size() < limit) {
      const ListStep step = walk.next(&entry, &error);
      if (step == ListStep::kEnd) break;
      if (step == ListStep::kError) {
        result.push_back({"error: " + error, 0, 0, false});
        continue;
      }
      result.push_back({entry.name, entry.first, entry.last, entry.numbered});
    }
    return result;
  }
  vidkit::MemoryFiles files_;
};

// Marks take digits from the right, zero-padded when the number is short; a longer number puts all
// extra digits at the leftmost mark, so a?b? with 345 gives a34b5.
TEST(NumberedName, DigitsFillTheMarksFromTheRight) {
  struct Case {
    const char* pattern;
    uint32_t number;
    const char* name;
  } cases[] = {
      {"x???.tga", 7, "x007.tga"},       {"x???.tga", 0, "x000.tga"},   {"x???.tga", 1234, "x1234.tga"},
      {"a?b?", 12, "a1b2"},              {"a?b?", 345, "a34b5"},        {"a?b?", 5, "a0b5"},
      {"?", 4294967295u, "4294967295"},  {"f?.raw", 10, "f10.raw"},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_file_name(c.pattern, c.number), c.name) << c.pattern << " " << c.number;
}

// The run is cut from the first '*' up to the extension or the end, while a '*' before the marks
// is left alone; a dash with no last number stays in the pattern. That expected pattern is written
// as two literals so that its question marks followed by a dash are not read as a trigraph.
TEST(NumberedName, RunNumbersAreCutFromTheName) {
  struct Case {
    const char* name;
    const char* pattern;
    int first;  // -1: none
    int last;
  } cases[] = {
      {"x??.tga*5-20", "x??.tga", 5, 20},  {"x??*5-20.tga", "x??.tga", 5, 20}, {"x??*-4.tga", "x??.tga", -1, 4},
      {"x??*7.tga", "x??.tga", 7, -1},     {"x??.tga", "x??.tga", -1, -1},     {"a*3??.tga", "a*3??.tga", -1, -1},
      {"x??*5-.tga", "x?" "?-.tga", 5, -1},   {"x??*.tga", "x??.tga", -1, -1},    {"x?*1*2", "x?*2", 1, -1},
      {"x?*99999999999", "x?", 0, -1},
  };
  for (const Case& c : cases) {
    const NumberedName n = parse_numbered_name(c.name);
    EXPECT_EQ(n.pattern, c.pattern) << c.name;
    // A case's first of 0 is checked against UINT32_MAX, the value an overflowing run number such
    // as 99999999999 gives; -1 means no number.
    EXPECT_EQ(n.has_first ? int64_t(n.first) : -1, c.first == 0 ? int64_t(UINT32_MAX) : c.first) << c.name;
    EXPECT_EQ(n.has_last ? int(n.last) : -1, c.last) << c.name;
  }
}

// List files are known by a .lst ending in any letter case, after any directory; a null name is
// not one.
TEST(ListNames, ListFilesAndNumberedNames) {
  EXPECT_TRUE(is_list_file_name("a.lst"));
  EXPECT_TRUE(is_list_file_name("dir/A.LsT"));
  EXPECT_FALSE(is_list_file_name("a.lst.raw"));
  EXPECT_FALSE(is_list_file_name("lst"));
  EXPECT_FALSE(is_list_file_name(nullptr));
  EXPECT_TRUE(is_numbered_name("x??.tga"));
  EXPECT_FALSE(is_numbered_name("x.tga"));
}

// Switches may come before or after the name, in either letter case; /L repeats the line and a
// count of 0 or below drops it; a line of switches alone gives no entry, and a name without
// switches takes 0 for both numbers.
TEST(ListWalk, LinesSwitchesCommentsAndQuotes) {
  struct Case {
    const char* text;
    std::vector<Taken> entries;
  } cases[] = {
      {"a.raw\nb.zrv\n", {{"a.raw", 0, 0, false}, {"b.zrv", 0, 0, false}}},
      {"a.raw /S3 /E9\r\n", {{"a.raw", 3, 9, false}}},
      {"/e4 a.raw /s2", {{"a.raw", 2, 4, false}}},
      {"a.raw /L3\nb.raw\n", {{"a.raw", 0, 0, false}, {"a.raw", 0, 0, false}, {"a.raw", 0, 0, false}, {"b.raw", 0, 0, false}}},
      {"a.raw /L0\nb.raw /L-2\nc.raw\n", {{"c.raw", 0, 0, false}}},
      {"# a comment\n   # another\na.raw\n", {{"a.raw", 0, 0, false}}},
      // Blank lines do not end the list.
      {"a.raw\n\n   \t\nb.raw\n", {{"a.raw", 0, 0, false}, {"b.raw", 0, 0, false}}},
      {"\"q q.raw\" /S2\n", {{"q q.raw", 2, 0, false}}},
      {"  spaced.raw  \n", {{"spaced.raw", 0, 0, false}}},
      {"a.raw", {{"a.raw", 0, 0, false}}},
      {"/S4\nb.raw\n", {{"b.raw", 0, 0, false}}},
      {"", {}},
      {"#only\n\n", {}},
  };
  for (const Case& c : cases) {
    ListFiles files;
    files.list("x.lst", c.text);
    EXPECT_EQ(files.pass("x.lst"), c.entries) << c.text;
  }
}

// Up to 127 characters a line is a name; a longer line gives an error whose text keeps its first
// 127 characters, and the walk carries on with the next line, whatever its line ending.
TEST(ListWalk, LinesLongerThan127CharactersAreErrors) {
  const std::string ok(127, 'a');
  const std::string long_name(128, 'b');
  ListFiles files;
  files.list("x.lst", ok + "\r\n" + long_name + "\r\n" + std::string(500, 'c') + "\nlast.raw\n");
  const std::vector<Taken> taken = files.pass("x.lst");
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].name, ok);
  EXPECT_EQ(taken[1].name, "error: List file line too long: " + std::string(127, 'b'));
  EXPECT_EQ(taken[2].name, "error: List file line too long: " + std::string(127, 'c'));
  EXPECT_EQ(taken[3].name, "last.raw");
}

// Reaching the end rewinds the walk, so a second take repeats the pass; the first pass has three
// steps, a.raw and then b.raw twice.
TEST(ListWalk, EndRewindsAndStartsAgain) {
  ListFiles files;
  files.list("x.lst", "a.raw\nb.raw /L2\n");
  auto walk = files.open("x.lst");
  ASSERT_NE(walk, nullptr);
  const std::vector<Taken> first = ListFiles::take(*walk);
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(ListFiles::take(*walk), first);
  // A rewind in the middle of a line's repeats starts from the first line.
  ListEntry entry;
  std::string error;
  walk->next(&entry, &error);
  walk->next(&entry, &error);
  EXPECT_EQ(entry.name, "b.raw");
  // Rewound after the first of b's two repeats; the next pass still begins at a.raw.
  walk->rewind();
  EXPECT_EQ(ListFiles::take(*walk), first);
}

// A missing .lst file gives no walker, while a name that is not a list is walked as its own
// one-line list without the file being made.
TEST(ListWalk, MissingListFileDoesNotOpen) {
  ListFiles files;
  EXPECT_EQ(files.open("none.lst"), nullptr);
  // A bare name is a list of that one name.
  EXPECT_EQ(files.pass("plain.raw"), (std::vector<Taken>{{"plain.raw", 0, 0, false}}));
}

std::vector<Taken> numbered(std::initializer_list<const char*> names) {
  std::vector<Taken> result;
  for (const char* name : names) result.push_back({name, 0, 0, true});
  return result;
}

TEST(ListWalk, NumberedRunsOfTheFrameReader) {
  struct Case {
    const char* line;
    uint32_t from, to;  // files f00.raw ... present
    std::vector<Taken> entries;
  } cases[] = {
      // Without '*': from 0 when that file exists, else from 1; on while the files exist.
      {"f??.raw", 0, 3, numbered({"f00.raw", "f01.raw", "f02.raw", "f03.raw"})},
      {"f??.raw", 1, 3, numbered({"f01.raw", "f02.raw", "f03.raw"})},
      {"f??.raw", 2, 3, {}},
      {"f??.raw*2", 0, 4, numbered({"f02.raw", "f03.raw", "f04.raw"})},
      {"f??*2-4.raw", 0, 9, numbered({"f02.raw", "f03.raw", "f04.raw"})},
      // A last number below the first counts down.
      {"f??.raw*12-9", 0, 20, numbered({"f12.raw", "f11.raw", "f10.raw", "f09.raw"})},
      {"f??.raw*-2", 1, 9, numbered({"f01.raw", "f02.raw"})},
      // A run with a last number takes its files whether they exist or not.
      {"f??.raw*5-7", 0, 0, numbered({"f05.raw", "f06.raw", "f07.raw"})},
      // /S and /E count files of the run from 1.
      {"f??.raw*10-20 /S2 /E4", 0, 0, numbered({"f11.raw", "f12.raw", "f13.raw"})},
      {"f??.raw*10 /E3", 0, 0, numbered({"f10.raw", "f11.raw", "f12.raw"})},
      {"f??.raw /S3", 1, 5, numbered({"f03.raw", "f04.raw", "f05.raw"})},
      {"f??.raw*9-6 /S2 /E3", 0, 0, numbered({"f08.raw", "f07.raw"})},
      // /S past the run: its last file; /E below /S: just the /S file.
      {"f??.raw*1-3 /S9", 0, 0, numbered({"f03.raw"})},
      {"f??.raw /S9", 1, 4, numbered({"f04.raw"})},
      {"f??.raw*1-9 /S5 /E2", 0, 0, numbered({"f05.raw"})},
      // /L repeats the whole run.
      {"f?.raw*1-2 /L2", 0, 0, numbered({"f1.raw", "f2.raw", "f1.raw", "f2.raw"})},
      {"f?.raw*1-2 /L0", 0, 0, {}},
      {"\"f ?.raw*3-4\" /S1", 0, 0, numbered({"f 3.raw", "f 4.raw"})},
  };
  for (const Case& c : cases) {
    ListFiles files;
    // A case with to of 0 makes no files, so it checks that a run with a last number names its
    // files without looking for them; end.raw then shows the walk moves on past the run.
    if (c.to > 0) files.touch_run("f??.raw", c.from, c.to);
    files.list("x.lst", std::string(c.line) + "\nend.raw\n");
    std::vector<Taken> expected = c.entries;
    expected.push_back({"end.raw", 0, 0, false});
    EXPECT_EQ(files.pass("x.lst"), expected) << c.line;
  }
}

// A bare numbered name opens as a run without any list file, and like a list it starts over after
// its end; a first number above the last counts down.
TEST(ListWalk, BareNumberedNameIsARun) {
  ListFiles files;
  files.touch_run("p??.tga", 1, 3);
  auto walk = files.open("p??.tga");
  ASSERT_NE(walk, nullptr);
  const std::vector<Taken> expected = numbered({"p01.tga", "p02.tga", "p03.tga"});
  EXPECT_EQ(ListFiles::take(*walk), expected);
  EXPECT_EQ(ListFiles::take(*walk), expected);
  EXPECT_EQ(files.pass("p??.tga*3-2"), numbered({"p03.tga", "p02.tga"}));
  EXPECT_EQ(files.pass("p??.tga*2-2"), numbered({"p02.tga"}));
}

TEST(ListWalk, NumberedRunsOfTheSoundReader) {
  struct Case {
    const char* line;
    std::vector<Taken> entries;
  } cases[] = {
      // /S and /E give the numbers when the name has none.
      {"s??.wav /S4 /E6", numbered({"s04.wav", "s05.wav", "s06.wav"})},
      {"s??.wav*2 /E3", numbered({"s02.wav", "s03.wav"})},
      {"s??.wav*2-3 /S7 /E9", numbered({"s02.wav", "s03.wav"})},
      {"s??.wav /S0 /E1", numbered({"s00.wav", "s01.wav"})},
      // Neither: from 1 (s00 is missing) while the files exist.
      {"s??.wav", numbered({"s01.wav", "s02.wav", "s03.wav", "s04.wav", "s05.wav", "s06.wav"})},
      // Plain lines keep /S and /E as the entry's times.
      {"a.wav /S250 /E900", {{"a.wav", 250, 900, false}}},
  };
  for (const Case& c : cases) {
    ListFiles files;
    files.touch_run("s??.wav", 1, 6);
    files.list("x.lst", std::string(c.line) + "\n");
    EXPECT_EQ(files.pass("x.lst", ListUse::kSound), c.entries) << c.line;
  }
}

// Each repeat of a run with no files yields nothing and the pass limit counts only entries, so
// this test relies on the walker leaving the line at once instead of repeating it.
TEST(ListWalk, RunWithoutFilesRepeatedOftenEndsAtOnce) {
  ListFiles files;
  files.list("x.lst", "none??.raw /L2000000000\nz.raw\n");
  EXPECT_EQ(files.pass("x.lst"), (std::vector<Taken>{{"z.raw", 0, 0, false}}));
}

// With /E counting files, five would run past 4294967295; the run stops there after two names
// instead of wrapping to 0.
TEST(ListWalk, NumbersStopAt32Bits) {
  ListFiles files;
  files.list("x.lst", "n?.raw*4294967294 /E5\n");
  EXPECT_EQ(files.pass("x.lst"), numbered({"n4294967294.raw", "n4294967295.raw"}));
}

}  // namespace
