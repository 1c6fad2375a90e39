// The reader's log lines to the debugger output, written when the profile's Skarn/Debug value has
// 1 in its low byte. The value is read once per process, on the first open.
#pragma once

#include <cstdint>

namespace vidkit::skarn {

void skarn_log_read_setting();  // on every open; reads the profile the first time only
bool skarn_logging();

// A line in pieces, as the debugger sees them: the text, the name or number, then "\r\n".
void skarn_log_text(const char* text, const char* name);
void skarn_log_number(const char* text, uint64_t number);
// A failure text carries its own line end.
void skarn_log_failure(const char* text);

}  // namespace vidkit::skarn
