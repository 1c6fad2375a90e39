// Movies appended to a player program, found by name for the sound reader.
#pragma once

#include <cstdint>

namespace vidkit::sound {

// The offset the program's embedded command line names (vidkit/input/appended). False when the
// program cannot be read or names no offset inside the file.
bool find_appended_movie_offset(const char* program, uint64_t* offset);

}  // namespace vidkit::sound
