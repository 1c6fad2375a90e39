/*
 * Edits NUL-terminated text in place: remove_text shifts the tail and its NUL down, and the trims
 * and quote removal build on it.
 */
#include "vidkit/util/text.h"

#include <cstring>

namespace vidkit {

void remove_text(char* text, size_t at, size_t count) {
  if (count == 0) return;
  const size_t length = std::strlen(text);
  // The + 1 carries the NUL along: for "abcdef", at 1 and count 2, four bytes ("def" and NUL) move
  // down, giving "adef".
  std::memmove(text + at, text + at + count, length - at - count + 1);
}

void trim_left(char* text) {
  size_t blanks = 0;
  while (is_blank(text[blanks])) ++blanks;
  remove_text(text, 0, blanks);
}

void trim_right(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && is_blank(text[length - 1])) --length;
  text[length] = '\0';
}

void trim(char* text) {
  // Trimming the right side first means the left trim moves only the bytes that are kept.
  trim_right(text);
  trim_left(text);
}

void remove_quotes(char* text) {
  trim(text);
  const size_t length = std::strlen(text);
  if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
    text[length - 1] = '\0';
    remove_text(text, 0, 1);
  }
}

char* find_char(const char* text, char c) {
  for (; *text; ++text)
    if (*text == c) return const_cast<char*>(text);
  return nullptr;
}

}  // namespace vidkit
