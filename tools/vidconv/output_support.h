// What the kinds of output share: names, the overwrite question, the input's sound.
#pragma once

#include <string>

#include "tools/vidconv/conversion.h"

namespace vidconv {

// Whether the name ends in the extension (given in lower case, with its dot), in any case.
bool has_extension(const std::string& name, const char* extension);

// Whether the output may be written: yes with /O or when it does not exist, else the library's
// question on the console (no when standard input is not a terminal). A "no" prints
// "Not overwritten." and counts as an error.
bool may_write(const Conversion& conversion, const std::string& name);

// The input's sound with the sound group's settings (null after the library's text).
SFile* open_sound(const Conversion& conversion);

// One line for an input that did not open, unless the library already said why.
void report_unopened(const std::string& input);

}  // namespace vidconv
