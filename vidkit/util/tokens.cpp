#include "vidkit/util/tokens.h"

#include <cstring>

#include "vidkit/util/text.h"

namespace vidkit {

namespace {

// Copies the first count bytes of line to destination and removes them from line.
void move_front(char* destination, char* line, size_t count) {
  std::memmove(destination, line, count);
  destination[count] = '\0';
  remove_text(line, 0, count);
}

// Length of the unquoted token at the start of line, with the blanks and comma behind it.
size_t plain_token_length(const char* line) {
  size_t end = 0;
  while (line[end] && !is_blank(line[end])) ++end;
  while (is_blank(line[end])) ++end;
  if (line[end] == ',') ++end;
  return end;
}

}  // namespace

void take_first_token(char* destination, char* line) {
  trim_left(line);
  move_front(destination, line, plain_token_length(line));
  trim(destination);
  trim_left(line);
}

void take_first_quoted_token(char* destination, char* line) {
  trim_left(line);
  if (line[0] == '"') {
    const char* closing = find_char(line + 1, '"');
    if (closing) {
      const size_t inside = static_cast<size_t>(closing - line) - 1;
      std::memmove(destination, line + 1, inside);
      destination[inside] = '\0';
      remove_text(line, 0, inside + 2);
    } else {
      move_front(destination, line, std::strlen(line));
    }
  } else {
    move_front(destination, line, plain_token_length(line));
  }
  trim(destination);
  trim(line);
}

}  // namespace vidkit
