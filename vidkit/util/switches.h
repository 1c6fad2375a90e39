// Switches on a command line: '/', a letter, an optional value. A parser that finds its switch
// removes what it consumed from the line in place, so that what no parser claims is left over
// for the file names. The caller gives the letter in upper case; the line's letter is folded
// (a-z only) before the comparison. Every scan ends at the line's NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit {

// Where a parser found its switch: the bytes [start, start + length) it removed.
struct SwitchMatch {
  bool found = false;
  size_t start = 0;
  size_t length = 0;
};

// "/X" standing alone: followed by the end, a blank or 0x21-0x2F ('-', ',', '.', '/', ...).
SwitchMatch take_bare_switch(char* line, char letter);

// "/X" followed by a non-blank value, copied to destination (at most strlen(line) + 1 bytes).
// A value opening with '"' runs to the next '"' (the quotes are removed, not copied), or to the
// end of the line without one; any other value runs to the first blank or '/', its first byte
// always taken.
SwitchMatch take_text_switch(char* line, char letter, char* destination);

// "/X" followed by a digit or by '-' and a digit; the decimal value saturates at +-(2^31 - 1).
SwitchMatch take_number_switch(char* line, char letter, int32_t* value);

// "/X" followed by a digit or by '-' and a digit, read as an exact fraction (parse_fraction).
SwitchMatch take_fraction_switch(char* line, char letter, int32_t* numerator, int32_t* denominator);

// Applies every "/-X" from left to right: each removes every earlier "/X" with its value, then
// itself. A line ending in "/-" ends before that '/'; "/-" and a blank are just removed.
void apply_minus_switches(char* line);

}  // namespace vidkit
