// The Windows profile file (win.ini): "QEL Video Tools" JPEGLevel, section Skarn key Debug.
// Native builds have no profile file and answer the defaults.
#pragma once

#include <cstdint>

namespace vidkit {

// The key's value read as a signed number; a text that is not a number reads as 0.
int profile_int(const char* section, const char* key, int default_value);

// Copies the key's text (or the default when the key is absent) into destination, cut to
// capacity - 1 characters and terminated; answers the number of characters copied.
uint32_t profile_string(const char* section, const char* key, const char* default_text, char* destination,
                        uint32_t capacity);

}  // namespace vidkit
