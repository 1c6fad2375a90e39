/*
 * Finds and removes switches of the form "/X" plus a value in a command line. Each take_ function
 * finds the first "/letter", matching the letter in either case, whose following text fits the
 * expected kind of value. It parses that value and erases the switch along with it, so a repeated
 * take sees the next occurrence. Numbers are decimal with an optional minus, and fractions keep
 * decimals exactly as integer ratios. apply_cancellations removes each "/-X" together with every
 * earlier /X and its value.
 */
#include "player/switch_scan.h"

#include <utility>
#include <vector>

namespace player {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Position of the first "/X" whose value test passes, or npos.
template <typename ValueTest>
size_t find_switch(const std::string& line, char letter, ValueTest value_follows) {
  // Every '/' is tried in turn, so a switch whose value test fails does not hide a later one with
  // the same letter.
  for (size_t at = line.find('/'); at != std::string::npos; at = line.find('/', at + 1)) {
    if (at + 1 < line.size() && upper(line[at + 1]) == letter && value_follows(line.c_str() + at + 2))
      return at;
  }
  return std::string::npos;
}

bool number_follows(const char* value) {
  return is_digit(value[0]) || (value[0] == '-' && is_digit(value[1]));
}

// Divides both terms by their greatest common divisor; nothing when either is 0.
void reduce(uint32_t* numerator, uint32_t* denominator) {
  // A term of 0 leaves both unchanged, so 0/5 stays 0/5.
  if (*numerator == 0 || *denominator == 0) return;
  uint32_t a = *numerator, b = *denominator;
  // Euclid's algorithm: for 12 and 8 the remainders go 4 then 0, leaving 4, so 12/8 becomes 3/2.
  while (b != 0) {
    uint32_t r = a % b;
    a = b;
    b = r;
  }
  *numerator /= a;
  *denominator /= a;
}

// Digits, then optionally "." and more digits, kept exactly as a numerator over a power of ten.
const char* parse_decimal_fraction(const char* p, uint32_t* numerator, uint32_t* denominator) {
  // Example: "29.97" gives 2997/100, and text with no digits gives 0/1.
  uint32_t n = 0, d = 1;
  while (is_digit(*p)) n = n * 10 + static_cast<uint32_t>(*p++ - '0');
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) {
      n = n * 10 + static_cast<uint32_t>(*p++ - '0');
      d *= 10;
    }
  }
  reduce(&n, &d);
  *numerator = n;
  *denominator = d;
  return p;
}

// The extent of a switch's value at "at": a quoted value through its closing quote, else up to
// the next blank or "/". Never beyond limit.
size_t value_end(const std::string& line, size_t at, size_t limit) {
  // An unclosed quote, or one that closes at or past limit, extends the value up to limit.
  if (at < limit && line[at] == '"') {
    size_t close = line.find('"', at + 1);
    return close == std::string::npos || close >= limit ? limit : close + 1;
  }
  while (at < limit && !is_blank(line[at]) && line[at] != '/') ++at;
  return at;
}

}  // namespace

void trim(std::string* text) {
  size_t first = 0;
  while (first < text->size() && is_blank((*text)[first])) ++first;
  size_t last = text->size();
  while (last > first && is_blank((*text)[last - 1])) --last;
  *text = text->substr(first, last - first);
}

uint32_t parse_decimal(const char* text, size_t* consumed) {
  uint32_t value = 0;
  size_t n = 0;
  while (is_digit(text[n])) value = value * 10 + static_cast<uint32_t>(text[n++] - '0');
  if (consumed) *consumed = n;
  return value;
}

size_t parse_fraction(const char* text, Fraction* value) {
  const char* p = text;
  // The sign goes onto the numerator after any divisor is applied. Example: "1.5;0.5" reads 3/2
  // and 1/2, multiplies crosswise to 6/2, and reduces to 3/1.
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t numerator, denominator;
  p = parse_decimal_fraction(p, &numerator, &denominator);
  if (*p == ';' && is_digit(p[1])) {
    uint32_t divisor_numerator, divisor_denominator;
    p = parse_decimal_fraction(p + 1, &divisor_numerator, &divisor_denominator);
    numerator *= divisor_denominator;
    denominator *= divisor_numerator;
    reduce(&numerator, &denominator);
  }
  if (negative) numerator = 0u - numerator;
  value->numerator = static_cast<int32_t>(numerator);
  // A zero denominator becomes 1: "1;0" reads 1/1 over 0/1, gives 1/0, and ends as 1/1.
  value->denominator = denominator == 0 ? 1 : static_cast<int32_t>(denominator);
  return static_cast<size_t>(p - text);
}

bool take_flag(std::string* line, char letter) {
  size_t at = find_switch(*line, letter, [](const char* value) {
    // A bare flag is one whose next character is below '0' as a signed char: a blank, '/', '-',
    // the terminator, or any byte above 127. So "/P5" is never taken as /P.
    return static_cast<signed char>(value[0]) < '0';
  });
  if (at == std::string::npos) return false;
  // Only the slash and the letter are erased, and any blank after them stays.
  line->erase(at, 2);
  return true;
}

bool take_number(std::string* line, char letter, int32_t* value) {
  size_t at = find_switch(*line, letter, number_follows);
  if (at == std::string::npos) return false;
  const char* text = line->c_str() + at + 2;
  bool negative = *text == '-';
  size_t digits;
  uint32_t magnitude = parse_decimal(text + negative, &digits);
  *value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  // The slash, the letter, the sign and the digits are erased, so "/X-12" leaves nothing behind.
  line->erase(at, 2 + negative + digits);
  return true;
}

bool take_fraction(std::string* line, char letter, Fraction* value) {
  size_t at = find_switch(*line, letter, number_follows);
  if (at == std::string::npos) return false;
  size_t consumed = parse_fraction(line->c_str() + at + 2, value);
  line->erase(at, 2 + consumed);
  return true;
}

void apply_cancellations(std::string* line) {
  // The search restarts at the cancellation's own position because erasing shifts the rest of the
  // line left.
  for (size_t at = line->find("/-"); at != std::string::npos; at = line->find("/-", at)) {
    // A trailing "/-" with no letter after it is cut off, and the scan ends there.
    if (at + 2 >= line->size()) {
      line->resize(at);
      return;
    }
    char letter = upper((*line)[at + 2]);
    // The earlier switches as they stand before any is removed; each has its letter before
    // the cancellation's "/".
    std::vector<std::pair<size_t, size_t>> switches;
    // j jumps past each value, so a '/' inside a quoted value is not read as a switch. Example: in
    // "/L3 /L /-l" both /L3 and /L are collected, and the line ends as two blanks.
    for (size_t j = 0; j + 1 < at; ++j) {
      if ((*line)[j] != '/' || upper((*line)[j + 1]) != letter) continue;
      size_t end = value_end(*line, j + 2, at);
      switches.push_back({j, end});
      j = end - 1;
    }
    // Erasing from the last switch backward keeps the earlier positions valid, and at moves left
    // by each erased length.
    for (auto removed = switches.rbegin(); removed != switches.rend(); ++removed) {
      line->erase(removed->first, removed->second - removed->first);
      at -= removed->second - removed->first;
    }
    line->erase(at, 3);
  }
}

}  // namespace player
