// Switches of the player's line: "/" + letter + optional value. Each scanner removes what it
// recognises from the line in place, so that what no scanner claims is the list of movies.
// Letters are compared case-insensitively; pass them in upper case.
#pragma once

#include <cstdint>
#include <string>

namespace player {

// Control characters, the space and every byte from 0x80 up count as blanks.
constexpr bool is_blank(char c) { return static_cast<signed char>(c) <= ' '; }

void trim(std::string* text);

// An exact fraction: a signed numerator over a denominator, reduced.
struct Fraction {
  int32_t numerator = 0;
  int32_t denominator = 0;
  bool operator==(const Fraction&) const = default;
};

// Parses "[-]digits[.digits][;digits[.digits]]" at text, the second number dividing the first.
// The result is reduced and never has a zero denominator. Answers the characters consumed.
size_t parse_fraction(const char* text, Fraction* value);

// "/X" followed by a character below '0' (a blank, the end, "/" or punctuation): "/L5" is not
// the flag L. Only the first occurrence is taken.
bool take_flag(std::string* line, char letter);

// "/X" followed by a digit, or "-" and a digit: the decimal value, which is removed with the
// switch. Only the first occurrence is taken.
bool take_number(std::string* line, char letter, int32_t* value);

// "/X" followed by a digit, or "-" and a digit, read as a fraction.
bool take_fraction(std::string* line, char letter, Fraction* value);

// Applies every "/-X" from left to right: each removes the earlier switches X with their values
// and then itself. A "/-" at the very end cuts the line there.
void apply_cancellations(std::string* line);

// Decimal digits at text, wrapping as 32-bit arithmetic does; stops at the first non-digit.
uint32_t parse_decimal(const char* text, size_t* consumed);

}  // namespace player
