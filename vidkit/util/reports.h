// Errors the helpers show the user (an output name that is the input's). The status window's
// part installs its message box here; without one nothing is shown, and the helper still
// answers its failure.
#pragma once

namespace vidkit {

using ShowError = void (*)(const char* text);

// Answers the display installed before.
ShowError set_error_display(ShowError show);
void show_error(const char* text);

}  // namespace vidkit
