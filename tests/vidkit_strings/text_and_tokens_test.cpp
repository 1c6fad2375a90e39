// Trimming, quotes, character search and token taking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vidkit/util/text.h"
#include "vidkit/util/tokens.h"

namespace {

// Copies the text into a writable buffer with its own terminator, because trim, trim_left,
// remove_quotes and both token takers edit their argument in place.
std::vector<char> bytes_of(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  return bytes;
}

// Each row is checked against three in-place edits, and each edit starts from a fresh copy of the
// text, so no expectation depends on another edit's output.
struct EditCase {
  const char* text;
  const char* trimmed;       // trim (Trim and TrimAscii)
  const char* left_trimmed;  // trim_left
  const char* unquoted;      // remove_quotes
};

TEST(TextEdits, TrimAndQuoteRemoval) {
  const EditCase cases[] = {
      {"  a b \t", "a b", "a b \t", "a b"},
      {"    ", "", "", ""},
      {"", "", "", ""},
      {"\x01x\x1F", "x", "x\x1F", "x"},
      {"\xE9t\xE9 ", "\xE9t\xE9", "\xE9t\xE9 ", "\xE9t\xE9"},  // accented letters are not blanks
      {" \"a b\" ", "\"a b\"", "\"a b\" ", "a b"},
      {"\"\"", "\"\"", "\"\"", ""},
      {"\"", "\"", "\"", "\""},  // one character is not a pair of quotes
      {"\"a", "\"a", "\"a", "\"a"},
      {"\"\"x\"\"", "\"\"x\"\"", "\"\"x\"\"", "\"x\""},  // only the outer pair goes
  };
  for (const EditCase& c : cases) {
    auto text = bytes_of(c.text);
    vidkit::trim(text.data());
    EXPECT_STREQ(text.data(), c.trimmed) << '"' << c.text << '"';
    // Re-copied before each edit; otherwise trim_left and remove_quotes would see what trim had
    // already changed.
    text = bytes_of(c.text);
    vidkit::trim_left(text.data());
    EXPECT_STREQ(text.data(), c.left_trimmed) << '"' << c.text << '"';
    text = bytes_of(c.text);
    vidkit::remove_quotes(text.data());
    EXPECT_STREQ(text.data(), c.unquoted) << '"' << c.text << '"';
  }
}

TEST(TextEdits, FindCharAnswersTheFirstOccurrence) {
  const char* text = "a/b/c";
  EXPECT_EQ(vidkit::find_char(text, '/'), text + 1);
  EXPECT_EQ(vidkit::find_char(text, 'c'), text + 4);
  EXPECT_EQ(vidkit::find_char(text, 'x'), nullptr);
  // Asking for the terminator itself answers null, not a pointer to the end of the text.
  EXPECT_EQ(vidkit::find_char(text, '\0'), nullptr);
  EXPECT_EQ(vidkit::find_char("", 'a'), nullptr);
}

// The expected token, and what remains in the line once the token has been cut from its front.
struct TokenCase {
  const char* line;
  const char* token;
  const char* left;
};

// Per the rows, a token runs to the first blank, but a comma that follows blanks is pulled into it
// ("a ,b" gives "a ,"). The blanks before the rest are dropped. Quotes get no special treatment
// here: "\"x y\" z" gives "\"x".
TEST(Tokens, FirstTokenWithItsComma) {
  const TokenCase cases[] = {
      {"abc , def", "abc ,", "def"},
      {"  one two", "one", "two"},
      {"a,b c", "a,b", "c"},
      {"a ,b", "a ,", "b"},
      {"a\t\tb  ", "a", "b  "},  // the line keeps its trailing blanks
      {"\"x y\" z", "\"x", "y\" z"},
      {"caf\xE9.avi x", "caf\xE9.avi", "x"},
      {"last", "last", ""},
      {"", "", ""},
      {"   ", "", ""},
      {"a ,", "a ,", ""},
  };
  for (const TokenCase& c : cases) {
    auto line = bytes_of(c.line);
    // The token buffer is as long as the line and filled with '#'. A missing terminator or an
    // overlong copy then shows up as stray '#' bytes.
    std::vector<char> token(line.size(), '#');
    vidkit::take_first_token(token.data(), line.data());
    EXPECT_STREQ(token.data(), c.token) << '"' << c.line << '"';
    EXPECT_STREQ(line.data(), c.left) << '"' << c.line << '"';
  }
}

// Unlike take_first_token, a closed quoted token loses its quotes and inner padding, and the rest
// of the line also loses its trailing blanks ("plain , rest " leaves "rest").
TEST(Tokens, QuotedTokenRunsToTheClosingQuote) {
  const TokenCase cases[] = {
      {"\"two words\" next", "two words", "next"},
      {"  \"a\"b", "a", "b"},
      {"\"open only", "\"open only", ""},  // no closing quote: the opening one stays
      {"plain , rest ", "plain ,", "rest"},
      {"\" padded \"  x  ", "padded", "x"},
      {"\"\"", "", ""},
      {"\"", "\"", ""},
      {"", "", ""},
  };
  for (const TokenCase& c : cases) {
    auto line = bytes_of(c.line);
    std::vector<char> token(line.size(), '#');
    vidkit::take_first_quoted_token(token.data(), line.data());
    EXPECT_STREQ(token.data(), c.token) << '"' << c.line << '"';
    EXPECT_STREQ(line.data(), c.left) << '"' << c.line << '"';
  }
}

}  // namespace
