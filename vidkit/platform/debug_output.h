// The debugger output (the Skarn reader's log). Natively the lines go to standard error.
#pragma once

namespace vidkit {

void debug_output(const char* text);

}  // namespace vidkit
