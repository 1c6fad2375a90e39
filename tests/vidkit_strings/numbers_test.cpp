// Fractions, integers, durations, grouped digits and frame-rate codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "vidkit/util/numbers.h"

namespace {

// `consumed` is how many characters the parser should read, measured as the returned pointer minus
// the start of the text.
struct FractionCase {
  const char* text;
  int32_t numerator, denominator;
  size_t consumed;
};

TEST(Numbers, ExactFractions) {
  // Each cell is traced the same way. "-12.50" is -1250/100, reduced to -25/2. "0.5;0.25 x" is
  // (5/10)/(25/100) = 2/1, and reading stops at the blank after 8 characters. "7;x" reads only the
  // 7, since a ';' without a number after it is not consumed. "3.14159265358979" keeps
  // 314159265/100000000, and dividing both by 5 gives the expected pair.
  const FractionCase cases[] = {
      {"abc", 0, 1, 0},
      {"25;0", 25, 1, 4},  // a zero second number leaves a zero denominator: 1
      {"29.97", 2997, 100, 5},
      {"30000;1001", 30000, 1001, 10},
      {"-12.50", -25, 2, 6},
      {"0.5;0.25 x", 2, 1, 8},
      {"12.5;2", 25, 4, 6},
      {"1;3", 1, 3, 3},
      {".", 0, 1, 1},
      {"-", 0, 1, 1},
      {"7;x", 7, 1, 1},
      {"99999999999", 2147483647, 1, 11},           // integers saturate
      {"1.0000000000001", 1, 1, 15},                 // digits past 10^9 are read and ignored
      {"3.14159265358979", 62831853, 20000000, 16},  // or past 32 bits in the numerator
      {"2000000000;0.001", 2147483647, 1, 16},       // a value past 32 bits saturates
      {"3;7.000000001", 3, 7, 13},
      {"123456789.5;98765432.1", 1234567895, 987654321, 22},  // both terms halved once to fit
  };
  for (const FractionCase& c : cases) {
    // Seeding both outputs with 99 shows any output the parser leaves unwritten, since 99 appears
    // in no expectation.
    int32_t numerator = 99, denominator = 99;
    const char* end = vidkit::parse_fraction(c.text, &numerator, &denominator);
    EXPECT_EQ(numerator, c.numerator) << c.text;
    EXPECT_EQ(denominator, c.denominator) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
  }
}

struct ReduceCase {
  int32_t numerator, denominator, reduced_numerator, reduced_denominator;
};

TEST(Numbers, ReduceKeepsSigns) {
  // A zero on either side is left as it is, with no reduction to 0/1. The two INT32_MIN rows show
  // that signs stay on their own terms: -/- stays -1/-1 instead of becoming 1/1.
  const ReduceCase cases[] = {
      {4, 2, 2, 1},
      {-4, 2, -2, 1},  // the magnitude is reduced, not 2147483646/1
      {4, -6, 2, -3},
      {0, 5, 0, 5},
      {5, 0, 5, 0},
      {30000, 1001, 30000, 1001},
      {INT32_MIN, INT32_MIN, -1, -1},
      {INT32_MIN, 2, -1073741824, 1},
  };
  for (const ReduceCase& c : cases) {
    int32_t numerator = c.numerator, denominator = c.denominator;
    vidkit::reduce_fraction(&numerator, &denominator);
    EXPECT_EQ(numerator, c.reduced_numerator) << c.numerator << '/' << c.denominator;
    EXPECT_EQ(denominator, c.reduced_denominator) << c.numerator << '/' << c.denominator;
  }
}

TEST(Numbers, IntegersFromText) {
  // Reading skips blanks and tabs, takes one sign and stops at the first non-digit, so "- 5" gives
  // 0. Saturation is symmetric at ±2147483647, so INT32_MIN is never returned from text.
  const std::pair<const char*, int32_t> cases[] = {
      {" \t-42x", -42}, {"+7", 7}, {"abc", 0}, {"", 0}, {"12 34", 12},
      {"99999999999", 2147483647}, {"-99999999999", -2147483647}, {"\xE9" "5", 0}, {"- 5", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(vidkit::parse_integer(text), value) << text;
}

TEST(Numbers, SignedDecimalText) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0"}, {123, "123"}, {2147483647u, "2147483647"}, {0x80000000u, "-2147483648"}, {0xFFFFFFFFu, "-1"},
  };
  for (const auto& [value, text] : cases) {
    char out[16];
    // Filling with '#' first means the expected strings only match if the function writes its own
    // terminator.
    std::memset(out, '#', sizeof out);
    char* end = vidkit::write_signed(out, value);
    EXPECT_STREQ(out, text);
    // The returned pointer is the terminator's position, ready for appending.
    EXPECT_EQ(end, out + std::strlen(text));
  }
}

TEST(Numbers, GroupedDigits) {
  // Commas go every three digits from the right. UINT64_MAX has 20 digits and 6 commas, 26
  // characters, which fits the 32-byte buffer.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) {
    char out[32];
    EXPECT_EQ(vidkit::write_grouped(out, value), out);
    EXPECT_STREQ(out, text);
  }
}

TEST(Numbers, Durations) {
  // Below 1000 ms only milliseconds are shown. Below a minute only whole seconds are shown, with
  // the rest dropped (59999 gives 59). Below an hour it is minutes and seconds, then hours and
  // minutes, with the singular for 1. For 0xFFFFFFFF: 4294967295 ms is 4294967 s, which is 71582
  // min, which is 1193 h 2 min.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0 milliseconds"},
      {1, "1 millisecond"},
      {999, "999 milliseconds"},
      {1000, "1 second"},
      {59999, "59 seconds"},
      {60000, "1 minute 0 seconds"},
      {61000, "1 minute 1 second"},
      {120000, "2 minutes 0 seconds"},
      {3599999, "59 minutes 59 seconds"},
      {3600000, "1 hour 0 minutes"},
      {3660000, "1 hour 1 minute"},
      {7200000, "2 hours 0 minutes"},
      {0xFFFFFFFFu, "1193 hours 2 minutes"},
  };
  for (const auto& [ms, text] : cases) {
    char out[48];
    EXPECT_EQ(vidkit::write_duration(out, ms), out);
    EXPECT_STREQ(out, text) << ms;
  }
}

TEST(Numbers, FrameRateCodes) {
  // Negative codes up to -1500 are whole frames per second times 100 (-1500 gives 150000). From
  // -1501 on they are already hundredths (-1501 gives 1501), and so is INT32_MIN, returned as its
  // magnitude. Positive 1 and 33 match 100000 divided by the code with the fraction dropped.
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0},         {-30, 3000},   {-2997, 2997},     {40000, 5},       {33, 3030},
      {1, 100000},    {-1, 100},     {-1500, 150000},   {-1501, 1501},    {-3, 300},
      {200000, 5},    // a rate below 1/100 frame per second still counts as a rate
      {INT32_MIN, 2147483648u},
  };
  for (const auto& [code, rate] : cases) EXPECT_EQ(vidkit::frame_rate_from_code(code), rate) << code;
}

}  // namespace
