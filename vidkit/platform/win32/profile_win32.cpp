/*
 * Reads win.ini keys through the Windows profile calls.
 */
#include <windows.h>

#include "vidkit/platform/profile.h"

namespace vidkit {

int profile_int(const char* section, const char* key, int default_value) {
  return static_cast<int>(GetProfileIntA(section, key, default_value));
}

uint32_t profile_string(const char* section, const char* key, const char* default_text, char* destination,
                        uint32_t capacity) {
  // A zero capacity answers 0 without calling Windows.
  if (capacity == 0) return 0;
  // A null default is passed to Windows as an empty text.
  return GetProfileStringA(section, key, default_text ? default_text : "", destination, capacity);
}

}  // namespace vidkit
