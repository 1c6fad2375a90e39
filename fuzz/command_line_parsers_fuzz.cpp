// Random command lines through every switch parser and token taker in random order. The line
// lives in a buffer of exactly its own size and each destination has the documented
// strlen(line) + 1 bytes, so any access outside them is a sanitizer report. After each step:
// the line never grows, and what left it is exactly what the parser reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vidkit/util/numbers.h"
#include "vidkit/util/switches.h"
#include "vidkit/util/text.h"
#include "vidkit/util/tokens.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A heap copy of exactly text's size, so a read past its NUL is caught.
struct Exact {
  explicit Exact(const std::string& text) : bytes(new char[text.size() + 1]) {
    std::memcpy(bytes, text.c_str(), text.size() + 1);
  }
  ~Exact() { delete[] bytes; }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  char* bytes;
};

std::string trimmed(std::string text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  vidkit::trim(copy.data());
  return copy.data();
}

bool is_subsequence(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char c : whole)
    if (at < part.size() && part[at] == c) ++at;
  return at == part.size();
}

// The line after a parser that reports one removed span: the span is gone and nothing else.
std::string removed_span(const std::string& before, const std::string& after, const vidkit::SwitchMatch& match) {
  if (!match.found) {
    check(after == before);
    return {};
  }
  check(match.start + match.length <= before.size());
  check(after == before.substr(0, match.start) + before.substr(match.start + match.length));
  const std::string removed = before.substr(match.start, match.length);
  check(removed.size() >= 2 && removed[0] == '/');
  return removed;
}

void run_step(std::string& line, uint8_t operation, char letter) {
  const std::string before = line;
  Exact text(line);
  std::vector<char> destination(line.size() + 1, '#');
  // What the parser may write lives in a buffer of exactly the documented size.
  Exact out(std::string(line.size(), '#'));
  if (operation & 0x80) {
    // The letter of a switch on the line, so that matches are common.
    for (const char* slash = std::strchr(text.bytes, '/'); slash && slash[1]; slash = std::strchr(slash + 1, '/'))
      if (letter-- <= 0 || !std::strchr(slash + 1, '/')) {
        letter = vidkit::fold_letter(slash[1]);
        break;
      }
  }
  switch (operation % 9) {
    case 0: {
      const auto match = vidkit::take_bare_switch(text.bytes, letter);
      line = text.bytes;
      const std::string removed = removed_span(before, line, match);
      if (match.found) {
        check(removed.size() == 2 && vidkit::fold_letter(removed[1]) == letter);
        check(static_cast<unsigned char>(before.c_str()[match.start + 2]) <= 0x2F);
      }
      break;
    }
    case 1: {
      const auto match = vidkit::take_text_switch(text.bytes, letter, out.bytes);
      line = text.bytes;
      const std::string removed = removed_span(before, line, match);
      if (match.found) {
        check(vidkit::fold_letter(removed[1]) == letter && removed.size() >= 3);
        std::string value = removed.substr(2);
        if (value[0] == '"') {
          value.erase(0, 1);
          if (!value.empty() && value.back() == '"') value.pop_back();
          check(value.find('"') == std::string::npos);
        } else {
          for (size_t at = 0; at < value.size(); ++at)
            check(!vidkit::is_blank(value[at]) && (at == 0 || value[at] != '/'));
        }
        check(value == out.bytes);
      }
      break;
    }
    case 2: {
      int32_t value = 0;
      const auto match = vidkit::take_number_switch(text.bytes, letter, &value);
      line = text.bytes;
      const std::string removed = removed_span(before, line, match);
      if (match.found) {
        check(vidkit::fold_letter(removed[1]) == letter);
        const std::string digits = removed.substr(removed[2] == '-' ? 3 : 2);
        check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
        check(!vidkit::is_digit(before.c_str()[match.start + match.length]));
        check(vidkit::parse_integer(removed.c_str() + 2) == value);
      }
      break;
    }
    case 3: {
      int32_t numerator = 0, denominator = 0;
      const auto match = vidkit::take_fraction_switch(text.bytes, letter, &numerator, &denominator);
      line = text.bytes;
      const std::string removed = removed_span(before, line, match);
      if (match.found) {
        check(vidkit::fold_letter(removed[1]) == letter && denominator != 0);
        // The removed value, read on its own, is the whole value reported.
        Exact value(removed.substr(2));
        int32_t again_numerator = 0, again_denominator = 0;
        const char* end = vidkit::parse_fraction(value.bytes, &again_numerator, &again_denominator);
        check(*end == '\0' && again_numerator == numerator && again_denominator == denominator);
      }
      break;
    }
    case 4:
      vidkit::apply_minus_switches(text.bytes);
      line = text.bytes;
      check(is_subsequence(line, before));
      break;
    case 5:
      vidkit::take_first_token(out.bytes, text.bytes);
      line = text.bytes;
      check(line.size() <= before.size() && before.compare(before.size() - line.size(), line.size(), line) == 0);
      check(trimmed(before.substr(0, before.size() - line.size())) == out.bytes);
      break;
    case 6:
      vidkit::take_first_quoted_token(out.bytes, text.bytes);
      line = text.bytes;
      check(before.find(line) != std::string::npos && before.find(out.bytes) != std::string::npos);
      check(line.size() + std::strlen(out.bytes) <= before.size());
      break;
    case 7:
      if (letter & 1) vidkit::trim(text.bytes);
      else if (letter & 2) vidkit::trim_left(text.bytes);
      else vidkit::remove_quotes(text.bytes);
      line = text.bytes;
      check(before.find(line) != std::string::npos);
      break;
    case 8: {
      // Readers of the line leave it alone.
      int32_t numerator = 0, denominator = 0;
      const char* end = vidkit::parse_fraction(text.bytes, &numerator, &denominator);
      check(end >= text.bytes && end <= text.bytes + line.size() && denominator != 0);
      vidkit::parse_integer(text.bytes);
      vidkit::find_char(text.bytes, letter);
      check(before == text.bytes);
      break;
    }
  }
  check(line.size() <= before.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line runs to the first NUL; each pair of bytes after it is a step: parser and letter.
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t line_size = end ? static_cast<size_t>(end - data) : size;
  std::string line(reinterpret_cast<const char*>(data), line_size);
  size_t at = line_size + 1;
  if (at >= size) {
    // No steps given: every parser once, letters from the line.
    for (uint8_t step = 0; step < 9; ++step) run_step(line, step | 0x80, 0);
    return 0;
  }
  for (; at + 1 < size; at += 2) run_step(line, data[at], static_cast<char>(data[at + 1]));
  return 0;
}
