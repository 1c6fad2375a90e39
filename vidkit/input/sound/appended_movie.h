// Movies appended to a player program: the program's string table names the movie's offset as a
// colon followed by decimal digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::sound {

// The offset named in string-table block 2 (strings 16 to 31), or in block 1 (strings 0 to 15)
// when block 2 holds none. False when the program cannot be read or names no offset.
bool find_appended_movie_offset(const char* program, uint64_t* offset);

// The same on the program's bytes (a prefix holding its resources is enough).
bool appended_movie_offset_in(const uint8_t* program, size_t size, uint64_t* offset);

}  // namespace vidkit::sound
