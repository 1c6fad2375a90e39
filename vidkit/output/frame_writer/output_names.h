// Output names of the frame writer: the extension that picks the output kind, and the numbered
// names of image sequences. Pure text work, no files.
#pragma once

#include <cstdint>
#include <string>

namespace vidkit::frame_writer {

// The extension of `name` with its dot ("clip.Avi" -> ".Avi"): from the last dot after the last
// path separator ('/', '\\', ':'); empty when there is none.
std::string extension_of(const std::string& name);
std::string upper_case(std::string text);

// Digits of the file numbers for an announced frame count: 0 for a single picture (count 0 or
// 1), else 1 to 5 (10000 frames or more take 5).
uint32_t number_digits(uint32_t frame_count);

// A numbered name: prefix, the number with at least `digits` digits, suffix. With digits 0 the
// name is the prefix alone (the name as given).
struct NumberedName {
  std::string prefix;  // the name without its extension (or the whole name for one picture)
  std::string suffix;  // the extension as written
  uint32_t digits = 0;

  std::string file_name(uint32_t number) const;
  // The printf-style format a tool may show or use: '%' of the name doubled, then "%0Ni".
  std::string format_text() const;
};

// The name cut at its extension (which starts at the last dot, as extension_of finds it).
NumberedName make_numbered_name(const std::string& name, uint32_t frame_count);

// Name and extension of a path, without its directory.
std::string file_part(const std::string& path);

// Copies text into a fixed field of `capacity` bytes, cut to fit and always terminated.
void copy_to_field(char* field, size_t capacity, const std::string& text);

}  // namespace vidkit::frame_writer
