// The three kinds of switch and the cancellations, on lines given as text.
#include <gtest/gtest.h>

#include <string>

#include "player/switch_scan.h"

namespace {

using player::Fraction;

// The letter is matched regardless of case, and left is the line expected after the switch is
// removed.
struct FlagCase {
  const char* line;
  char letter;
  bool found;
  const char* left;
};

// A flag is a slash and its letter followed by the end, a blank or a character below '0' such as
// '/', '-' or '.'; "/L5" and "/Lx" are not flags. Only the first match is cut, and text before it
// stays.
TEST(SwitchScan, FlagsNeedAnEndBlankOrPunctuationAfterTheLetter) {
  const FlagCase cases[] = {
      {"/l /x", 'L', true, " /x"},
      {"/L5", 'L', false, "/L5"},
      {"a /Lx", 'L', false, "a /Lx"},
      {"movie/L", 'L', true, "movie"},
      {"/L/S", 'L', true, "/S"},
      {"/L-", 'L', true, "-"},
      {"/L.zrv", 'L', true, ".zrv"},
      {"/s /s", 'S', true, " /s"},  // only the first is taken
      {"/L\xE9", 'L', true, "\xE9"},  // bytes from 0x80 are below '0' as signed characters
      {"/!", '!', true, ""},
      {"x/", 'L', false, "x/"},
  };
  for (const FlagCase& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(player::take_flag(&line, c.letter), c.found) << c.line;
    EXPECT_EQ(line, c.left) << c.line;
  }
}

struct NumberCase {
  const char* line;
  char letter;
  bool found;
  int32_t value;
  const char* left;
};

// The slash, letter, optional minus and digits are cut, while a letter right after the digits
// stays. A minus with no digits is not taken, and a bare "/L" is skipped in favour of the later
// "/L7". The value is built in 32-bit arithmetic, so 4294967296, which is 2^32, becomes 0.
TEST(SwitchScan, NumbersTakeTheSwitchTheSignAndTheDigits) {
  const NumberCase cases[] = {
      {"/F-3 name", 'F', true, -3, " name"},
      {"a /l12x b", 'L', true, 12, "a x b"},
      {"/L-x", 'L', false, 0, "/L-x"},
      {"/L /L7", 'L', true, 7, "/L "},
      {"/#4660", '#', true, 4660, ""},
      {"/X-3000", 'X', true, -3000, ""},
      {"/E4294967296", 'E', true, 0, ""},  // wraps as 32-bit arithmetic does
  };
  for (const NumberCase& c : cases) {
    std::string line = c.line;
    int32_t value = 0;
    EXPECT_EQ(player::take_number(&line, c.letter, &value), c.found) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    EXPECT_EQ(line, c.left) << c.line;
  }
}

struct FractionCase {
  const char* line;
  bool found;
  Fraction value;
  const char* left;
};

// Decimals become exact fractions and an optional ";divisor" divides them, then the result is
// reduced. For example -12.50 is -1250/100, reduced to -25/2, and 1.5;0.5 is 15/10 divided by
// 5/10, giving 3/1. A divisor that is not a number is left in the line, and a number may not start
// with '.'.
TEST(SwitchScan, FractionsAreExactAndReduced) {
  const FractionCase cases[] = {
      {"/F29.97 a", true, {2997, 100}, " a"},
      {"/f30000;1001", true, {30000, 1001}, ""},
      {"/F-12.50", true, {-25, 2}, ""},
      {"/F15", true, {15, 1}, ""},
      {"/F25;0", true, {25, 1}, ""},  // a zero divisor leaves a zero denominator, which becomes 1
      {"/F10;4", true, {5, 2}, ""},
      {"/F1.5;0.5", true, {3, 1}, ""},
      {"/F0", true, {0, 1}, ""},
      {"/F12;x", true, {12, 1}, ";x"},
      {"/F.5", false, {}, "/F.5"},
      {"/F", false, {}, "/F"},
  };
  for (const FractionCase& c : cases) {
    std::string line = c.line;
    Fraction value{};
    EXPECT_EQ(player::take_fraction(&line, 'F', &value), c.found) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    EXPECT_EQ(line, c.left) << c.line;
  }
}

struct CancelCase {
  const char* line;
  const char* left;
};

// Each "/-X" is removed along with every earlier switch of letter X and its value, including
// quoted values, regardless of case, while later switches stay. Switches may abut, as in
// "/l/S/-l/-s", which leaves nothing.
TEST(SwitchScan, CancellationsRemoveEarlierSwitchesWithTheirValues) {
  const CancelCase cases[] = {
      {":115200 /l /r/-l", ":115200  /r"},
      {"/O\"a b\" /Oz /-O movie", "   movie"},
      {"/l5 /-L /l7", "  /l7"},          // later switches stay
      {"/w-2 /h-2 /-W", " /h-2 "},
      {"movie /-", "movie "},            // a trailing "/-" cuts the line
      {"/-x movie", " movie"},
      {"/O\"open /-O end", " end"},      // an unclosed quote ends at the cancellation
      {"/l/S/-l/-s", ""},
      {"//-/ m", "/ m"},                 // the cancellation's own "/" is no earlier switch
      {"///-/ m", " m"},
      {"/x//a/-/", "/x"},
  };
  for (const CancelCase& c : cases) {
    std::string line = c.line;
    player::apply_cancellations(&line);
    EXPECT_EQ(line, c.left) << c.line;
  }
}

}  // namespace
