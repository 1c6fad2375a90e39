#include "vidkit/util/switches.h"

#include <cstring>

#include "vidkit/util/numbers.h"
#include "vidkit/util/text.h"

namespace vidkit {

namespace {

// The next "/X" at or after from whose letter matches, or npos. A NUL letter never matches, so
// the byte after the letter is always inside the line.
constexpr size_t kNone = static_cast<size_t>(-1);

size_t find_switch(const char* line, char letter, size_t from) {
  if (letter == '\0') return kNone;
  for (size_t at = from; line[at]; ++at)
    if (line[at] == '/' && fold_letter(line[at + 1]) == letter) return at;
  return kNone;
}

bool starts_number(const char* value) {
  return is_digit(value[0]) || (value[0] == '-' && is_digit(value[1]));
}

// Length of a switch value at value: quoted through its closing quote (or to the end without
// one), else up to the first blank or '/' from the byte at skip on.
size_t value_length(const char* value, size_t skip) {
  if (value[0] == '"') {
    const char* closing = find_char(value + 1, '"');
    return closing ? static_cast<size_t>(closing - value) + 1 : std::strlen(value);
  }
  size_t end = skip;
  while (value[end] && !is_blank(value[end]) && value[end] != '/') ++end;
  return end;
}

SwitchMatch remove_match(char* line, size_t start, size_t length) {
  remove_text(line, start, length);
  return {true, start, length};
}

}  // namespace

SwitchMatch take_bare_switch(char* line, char letter) {
  for (size_t at = find_switch(line, letter, 0); at != kNone; at = find_switch(line, letter, at + 1)) {
    const auto next = static_cast<unsigned char>(line[at + 2]);
    if (next <= 0x2F) return remove_match(line, at, 2);
  }
  return {};
}

SwitchMatch take_text_switch(char* line, char letter, char* destination) {
  for (size_t at = find_switch(line, letter, 0); at != kNone; at = find_switch(line, letter, at + 1)) {
    const char* value = line + at + 2;
    if (value[0] == '\0' || is_blank(value[0])) continue;
    const size_t length = value_length(value, 1);
    if (value[0] == '"') {
      const bool closed = length >= 2 && value[length - 1] == '"';
      const size_t inside = length - 1 - (closed ? 1 : 0);
      std::memmove(destination, value + 1, inside);
      destination[inside] = '\0';
    } else {
      std::memmove(destination, value, length);
      destination[length] = '\0';
    }
    return remove_match(line, at, 2 + length);
  }
  return {};
}

SwitchMatch take_number_switch(char* line, char letter, int32_t* value) {
  for (size_t at = find_switch(line, letter, 0); at != kNone; at = find_switch(line, letter, at + 1)) {
    const char* text = line + at + 2;
    if (!starts_number(text)) continue;
    size_t length = text[0] == '-' ? 1 : 0;
    while (is_digit(text[length])) ++length;
    *value = parse_integer(text);
    return remove_match(line, at, 2 + length);
  }
  return {};
}

SwitchMatch take_fraction_switch(char* line, char letter, int32_t* numerator, int32_t* denominator) {
  for (size_t at = find_switch(line, letter, 0); at != kNone; at = find_switch(line, letter, at + 1)) {
    const char* text = line + at + 2;
    if (!starts_number(text)) continue;
    const char* end = parse_fraction(text, numerator, denominator);
    return remove_match(line, at, 2 + static_cast<size_t>(end - text));
  }
  return {};
}

void apply_minus_switches(char* line) {
  size_t at = 0;
  while (const char* found = std::strstr(line + at, "/-")) {
    at = static_cast<size_t>(found - line);
    const char letter = fold_letter(line[at + 2]);
    if (letter == '\0') {
      line[at] = '\0';
      return;
    }
    if (is_blank(letter)) {
      remove_text(line, at, 2);
      continue;
    }
    bool cancelled_itself = false;
    for (size_t earlier = 0; earlier < at;) {
      if (line[earlier] != '/' || fold_letter(line[earlier + 1]) != letter) {
        ++earlier;
        continue;
      }
      // A quoted value may run over the "/-X" itself (or to the end of the line).
      const size_t length = 2 + value_length(line + earlier + 2, 0);
      remove_text(line, earlier, length);
      if (earlier + length > at) {
        cancelled_itself = true;
        at = earlier;
        break;
      }
      at -= length;
    }
    if (!cancelled_itself) remove_text(line, at, 3);
  }
}

}  // namespace vidkit
