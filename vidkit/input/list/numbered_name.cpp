// Numbered names: splitting off the run's numbers and writing a number into the marks.
#include "vidkit/input/list/numbered_name.h"

#include "vidkit/input/list/list_walk.h"

namespace vidkit::list {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at `at`, saturating at 32 bits; `at` ends after them.
uint32_t read_digits(const std::string& text, size_t* at) {
  uint64_t value = 0;
  while (*at < text.size() && is_digit(text[*at])) {
    value = value * 10 + static_cast<uint64_t>(text[*at] - '0');
    if (value > UINT32_MAX) value = UINT32_MAX;
    ++*at;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

NumberedName parse_numbered_name(const std::string& name) {
  NumberedName result;
  result.pattern = name;
  const size_t last_mark = name.rfind('?');
  if (last_mark == std::string::npos) return result;
  const size_t star = name.find('*', last_mark + 1);
  if (star == std::string::npos) return result;
  size_t at = star + 1;
  if (at < name.size() && is_digit(name[at])) {
    result.has_first = true;
    result.first = read_digits(name, &at);
  }
  if (at + 1 < name.size() && name[at] == '-' && is_digit(name[at + 1])) {
    ++at;
    result.has_last = true;
    result.last = read_digits(name, &at);
  }
  result.pattern = name.substr(0, star) + name.substr(at);
  return result;
}

std::string numbered_file_name(const std::string& pattern, uint32_t number) {
  std::string digits = std::to_string(number);
  std::string name = pattern;
  // Units in the rightmost mark, leading zeros in marks the number does not reach.
  size_t leftmost = std::string::npos;
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] != '?') continue;
    leftmost = i;
    if (digits.empty()) {
      name[i] = '0';
    } else {
      name[i] = digits.back();
      digits.pop_back();
    }
  }
  // Digits the marks cannot hold go in front of the leftmost mark.
  if (leftmost != std::string::npos && !digits.empty()) name.insert(leftmost, digits);
  return name;
}

bool is_numbered_name(const char* name) {
  if (name == nullptr) return false;
  for (; *name; ++name)
    if (*name == '?') return true;
  return false;
}

}  // namespace vidkit::list
