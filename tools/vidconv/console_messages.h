// The library's message callback on a console: progress texts on one line of standard error when
// it is a terminal (none when it is not, or with /M), warnings and errors on their own lines.
// Ctrl+C answers the next progress text with "cancel", so the library stops cleanly.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidconv {

// Call once at start: watches Ctrl+C and looks whether standard error is a terminal.
void start_console_messages(bool show_progress);

VidkitMessageCallback console_callback();

// Whether an error (severity 2) or a declined overwrite (severity 3) was reported.
bool error_reported();
bool cancelled();

// Ends an open progress line, so that the next text starts on a line of its own.
void end_progress_line();

}  // namespace vidconv
