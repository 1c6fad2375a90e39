/*
 * Hands the text to the Windows debugger output as is.
 */
#include <windows.h>

#include "vidkit/platform/debug_output.h"

namespace vidkit {

void debug_output(const char* text) { OutputDebugStringA(text); }

}  // namespace vidkit
