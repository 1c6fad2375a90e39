// Finds a string resource inside a Windows program file (PE32 or PE32+), so that it can be read
// or rewritten in place (zrvpack writes the embedded command line; vidkit reads it to find a
// movie appended to a player program). The file is outside data: every offset is checked
// against the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

constexpr uint32_t kStringResourceType = 6;  // string tables hold 16 strings each

// Where one language's copy of the string lies in the file.
struct StringSlot {
  size_t length_at;  // the 16-bit character count
  size_t text_at;    // the first of the 16-bit characters
  uint16_t length;
};

struct StringLookup {
  std::string error;  // empty when at least one slot was found
  std::vector<StringSlot> slots;
};

StringLookup find_string_resource(const uint8_t* file, size_t size, uint32_t id);

// The strings of string-table block `block` (from 1; block b holds strings 16 (b - 1) to
// 16 (b - 1) + 15) in the first language that has the block, in order; a string reaching past the
// data ends the list. Empty when the program has no such block.
std::vector<StringSlot> find_string_block(const uint8_t* file, size_t size, uint32_t block);

// Where the program image's stored data ends: the furthest end of the headers and of any
// section's raw data (it may lie beyond size when only the start of the file is given). 0 when
// the bytes do not start with a Windows program's headers.
uint64_t image_extent(const uint8_t* file, size_t size);

// The slot's characters; those above 0xFF read as "?".
std::string read_string(const uint8_t* file, const StringSlot& slot);

}  // namespace pe
