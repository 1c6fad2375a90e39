/*
 * Writes the text to standard error as is, adding no newline.
 */
#include <cstdio>

#include "vidkit/platform/debug_output.h"

namespace vidkit {

void debug_output(const char* text) { std::fputs(text, stderr); }

}  // namespace vidkit
