/*
 * Text helpers for output names: finding and upper-casing the extension, splitting a name into
 * prefix, zero-padded number and suffix for image sequences, and copying text into fixed fields.
 * make_numbered_name takes the digit count from number_digits and cuts the name where
 * extension_start finds the dot. file_name and format_text then build each frame's name and the
 * printf-style pattern from that one split.
 */
#include "vidkit/output/frame_writer/output_names.h"

#include <cstring>

namespace vidkit::frame_writer {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

size_t extension_start(const std::string& name) {
  // The scan runs backwards and gives up at a separator, so "dir.v/clip" has no extension.
  for (size_t i = name.size(); i-- > 0;) {
    if (is_separator(name[i])) return std::string::npos;
    if (name[i] == '.') return i;
  }
  return std::string::npos;
}

}  // namespace

std::string extension_of(const std::string& name) {
  size_t dot = extension_start(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

uint32_t number_digits(uint32_t frame_count) {
  if (frame_count >= 10000) return 5;
  if (frame_count >= 1000) return 4;
  if (frame_count >= 100) return 3;
  if (frame_count >= 10) return 2;
  if (frame_count >= 2) return 1;
  return 0;
}

std::string NumberedName::file_name(uint32_t number) const {
  if (digits == 0) return prefix;
  std::string text = std::to_string(number);
  // Numbers wider than the digit count are kept whole: 2 digits and number 123 give "123".
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return prefix + text + suffix;
}

std::string NumberedName::format_text() const {
  std::string text;
  auto add_escaped = [&text](const std::string& piece) {
    for (char c : piece) {
      text += c;
      if (c == '%') text += '%';
    }
  };
  add_escaped(prefix);
  if (digits == 0) return text;
  text += "%0";
  // The digit count is at most 5, so it fits in one character.
  text += char('0' + digits);
  text += 'i';
  add_escaped(suffix);
  return text;
}

NumberedName make_numbered_name(const std::string& name, uint32_t frame_count) {
  NumberedName numbered;
  numbered.digits = number_digits(frame_count);
  if (numbered.digits == 0) {
    numbered.prefix = name;
    return numbered;
  }
  size_t dot = extension_start(name);
  // A name without an extension gets its number at the end.
  if (dot == std::string::npos) dot = name.size();
  numbered.prefix = name.substr(0, dot);
  numbered.suffix = name.substr(dot);
  return numbered;
}

std::string file_part(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;)
    if (is_separator(path[i])) return path.substr(i + 1);
  return path;
}

void copy_to_field(char* field, size_t capacity, const std::string& text) {
  // Capacity must be at least 1; the rest of the field is zero-filled.
  size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, capacity - length);
}

}  // namespace vidkit::frame_writer
