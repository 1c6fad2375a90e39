/*
 * With no profile file, each read answers its default: the number as given, and the text cut to
 * capacity - 1 characters and terminated.
 */
#include <cstring>

#include "vidkit/platform/profile.h"

namespace vidkit {

int profile_int(const char*, const char*, int default_value) { return default_value; }

uint32_t profile_string(const char*, const char*, const char* default_text, char* destination,
                        uint32_t capacity) {
  if (capacity == 0) return 0;
  // A null default reads as empty.
  size_t length = default_text ? std::strlen(default_text) : 0;
  if (length > capacity - 1) length = capacity - 1;
  if (length) std::memcpy(destination, default_text, length);
  destination[length] = '\0';
  return static_cast<uint32_t>(length);
}

}  // namespace vidkit
