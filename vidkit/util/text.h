// Text helpers shared by the switch parsers, the token takers and the path functions. Strings
// are the tools' own: mutable, NUL-terminated 8-bit text, edited in place.
#pragma once

#include <cstddef>

namespace vidkit {

// Blank characters are the control bytes and the space (1 to 32). Bytes from 0x80 up are
// letters of the ANSI code pages, so that "Café.avi" stays one name.
constexpr bool is_blank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

// Switch letters fold a-z only: '{' and '[' are different switches, as are '}' and ']'.
constexpr char fold_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Removes count bytes at at, moving the tail (and its NUL) down.
void remove_text(char* text, size_t at, size_t count);

void trim_left(char* text);
void trim_right(char* text);
void trim(char* text);

// Trims; removes a double quote at each end when the text is at least two long and has both.
void remove_quotes(char* text);

// First occurrence of c in text (the terminating NUL is not looked for), or null.
char* find_char(const char* text, char c);

}  // namespace vidkit
