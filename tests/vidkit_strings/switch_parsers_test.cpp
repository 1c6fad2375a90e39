// The switch parsers, one table each: the line, the letter, what the parser answers and what is
// left of the line (what no parser claims is read as file names).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vidkit/util/switches.h"

namespace {

using vidkit::SwitchMatch;

// A line with room to spare, so a write past the text's own end shows up in the sanitizer.
struct Line {
  explicit Line(const std::string& text) : bytes(text.begin(), text.end()) { bytes.push_back('\0'); }
  char* data() { return bytes.data(); }
  std::string text() const { return bytes.data(); }
  std::vector<char> bytes;
};

struct BareCase {
  const char* line;
  char letter;
  bool found;
  const char* left;
};

TEST(SwitchParsers, BareSwitchIsFollowedByTheEndABlankOrPunctuation) {
  const BareCase cases[] = {
      {"/l /x", 'L', true, " /x"},
      {"/L5", 'L', false, "/L5"},
      {"/L", 'L', true, ""},
      {"/L-", 'L', true, "-"},
      {"/L,x", 'L', true, ",x"},
      {"/L.avi", 'L', true, ".avi"},
      {"/L/X", 'L', true, "/X"},
      {"/l\tname", 'L', true, "\tname"},
      {"/LA /L", 'L', true, "/LA "},  // the first has a value, the second stands alone
      {"name/L", 'L', true, "name"},
      {"/L\xE9t\xE9", 'L', false, "/L\xE9t\xE9"},  // an accented letter is a value
      {"/L:", 'L', false, "/L:"},                  // ':' is past the punctuation range
      {"/[", '[', true, ""},
      {"/{", '[', false, "/{"},  // only a-z fold: contrast is not brightness
      {"/", 'L', false, "/"},
      {"", 'L', false, ""},
      {"/", '\0', false, "/"},
  };
  for (const BareCase& c : cases) {
    Line line(c.line);
    const SwitchMatch match = vidkit::take_bare_switch(line.data(), c.letter);
    EXPECT_EQ(match.found, c.found) << '"' << c.line << "\" letter " << c.letter;
    EXPECT_EQ(line.text(), c.left) << '"' << c.line << "\" letter " << c.letter;
  }
}

struct TextCase {
  const char* line;
  char letter;
  bool found;
  const char* value;
  const char* left;
};

TEST(SwitchParsers, TextSwitchTakesQuotedOrPlainValues) {
  const TextCase cases[] = {
      {"/Ofile.avi rest", 'O', true, "file.avi", " rest"},
      {"/o\"two words\" x", 'O', true, "two words", " x"},
      {"/O\"runs to the end x", 'O', true, "runs to the end x", ""},  // no closing quote
      {"/O\"\"", 'O', true, "", ""},
      {"/O\"", 'O', true, "", ""},
      {"/Oa/b", 'O', true, "a", "/b"},
      {"/O/b c", 'O', true, "/b", " c"},  // the first byte is always taken
      {"/O name", 'O', false, "", "/O name"},
      {"/O /Oval", 'O', true, "val", "/O "},
      {"/O", 'O', false, "", "/O"},
      {"/Xq", 'O', false, "", "/Xq"},
      {"in.avi /Oout\xE9.avi", 'O', true, "out\xE9.avi", "in.avi "},
  };
  for (const TextCase& c : cases) {
    Line line(c.line);
    std::vector<char> value(line.bytes.size(), '#');
    const SwitchMatch match = vidkit::take_text_switch(line.data(), c.letter, value.data());
    EXPECT_EQ(match.found, c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(std::string(value.data()), c.value) << c.line;
    }
    EXPECT_EQ(line.text(), c.left) << c.line;
  }
}

struct NumberCase {
  const char* line;
  bool found;
  int32_t value;
  const char* left;
};

TEST(SwitchParsers, NumberSwitchTakesSignAndDigits) {
  const NumberCase cases[] = {
      {"/F-3 name", true, -3, " name"},
      {"/F25", true, 25, ""},
      {"/f10x", true, 10, "x"},
      {"/F-x", false, 0, "/F-x"},
      {"/F+5", false, 0, "/F+5"},
      {"/F-", false, 0, "/F-"},
      {"/F", false, 0, "/F"},
      {"/F name /F4", true, 4, "/F name "},
      {"/F99999999999 x", true, 2147483647, " x"},
      {"/F-99999999999", true, -2147483647, ""},
      {"/F2147483647", true, 2147483647, ""},
      {"/F007", true, 7, ""},
  };
  for (const NumberCase& c : cases) {
    Line line(c.line);
    int32_t value = 0;
    const SwitchMatch match = vidkit::take_number_switch(line.data(), 'F', &value);
    EXPECT_EQ(match.found, c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.line;
    }
    EXPECT_EQ(line.text(), c.left) << c.line;
  }
}

struct FractionCase {
  const char* line;
  bool found;
  int32_t numerator, denominator;
  const char* left;
};

TEST(SwitchParsers, FractionSwitchTakesAnExactFraction) {
  const FractionCase cases[] = {
      {"/R30000;1001", true, 30000, 1001, ""},
      {"/R.5", false, 0, 0, "/R.5"},  // a value opening with '.' is not recognised
      {"/r29.97 x", true, 2997, 100, " x"},
      {"/R-12.50", true, -25, 2, ""},
      {"/R25;0", true, 25, 1, ""},
      {"/R12.5;2", true, 25, 4, ""},
      {"/R7;", true, 7, 1, ";"},  // ';' without a digit is not part of the value
      {"/R7.", true, 7, 1, ""},
      {"/Rx /R24", true, 24, 1, "/Rx "},
      {"/R-", false, 0, 0, "/R-"},
  };
  for (const FractionCase& c : cases) {
    Line line(c.line);
    int32_t numerator = 0, denominator = 0;
    const SwitchMatch match = vidkit::take_fraction_switch(line.data(), 'R', &numerator, &denominator);
    EXPECT_EQ(match.found, c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(numerator, c.numerator) << c.line;
      EXPECT_EQ(denominator, c.denominator) << c.line;
    }
    EXPECT_EQ(line.text(), c.left) << c.line;
  }
}

TEST(SwitchParsers, MatchReportsTheRemovedBytes) {
  Line line("in.avi /F25 out");
  int32_t value = 0;
  const SwitchMatch match = vidkit::take_number_switch(line.data(), 'F', &value);
  EXPECT_TRUE(match.found);
  EXPECT_EQ(match.start, 7u);
  EXPECT_EQ(match.length, 4u);
}

struct MinusCase {
  const char* line;
  const char* left;
};

TEST(SwitchParsers, MinusSwitchesCancelEarlierSwitches) {
  const MinusCase cases[] = {
      {"/O\"two words\" /Oz /-O name", "   name"},
      {"a /-", "a "},
      {"x/-", "x"},
      {"/L /-l x", "  x"},
      {"/- x", " x"},  // "/-" and a blank: only the two go
      {"/Oa /Xb /-O /Oc", " /Xb  /Oc"},  // a later /O stays
      {"/-Ofile /Ofile", "file /Ofile"},
      {"/-a/-b", ""},
      {"/O\"a /-O b\" c", " c"},  // the quoted value ran over the cancel itself
      {"/O\"never closed /-O x", ""},
      {"/Ox/-O", ""},  // an unquoted value stops at '/'
      {"no switches", "no switches"},
      {"", ""},
  };
  for (const MinusCase& c : cases) {
    Line line(c.line);
    vidkit::apply_minus_switches(line.data());
    EXPECT_EQ(line.text(), c.left) << c.line;
  }
}

}  // namespace
