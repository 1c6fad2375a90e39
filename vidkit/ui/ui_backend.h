// User-interface back ends: Win32 (status window, dialog frame, message boxes, timers) and the
// console (progress on standard error, questions from the terminal). The exports call only
// through this table, so a Windows tool can choose the console too.
#pragma once

#include <cstdint>

#include "vidkit/ui/status_texts.h"
#include "vidkit/ui/ui_state.h"

namespace vidkit::ui {

struct MessageBoxRequest {
  VidkitWindow owner;
  const char* text;
  const char* title;
  Buttons buttons;
  Icon icon;
  int default_button;  // 0 first, 1 second, 2 third
};

struct Backend {
  Answer (*message_box)(const MessageBoxRequest& request);

  // Creates the status window, hidden; false when it cannot be made.
  bool (*status_open)(StatusState& state);
  // Shows the window when hidden and redraws the first line.
  void (*status_show)(StatusState& state);
  bool (*status_visible)(const StatusState& state);
  // After a question or a message: the window comes back to the front with its button focused.
  void (*status_refresh)(StatusState& state, bool to_front);
  // Dispatches the pending messages; true when a quit message arrived (it is posted again).
  bool (*dispatch_pending)();
  // Waits for "&Done" when asked to, then takes the window down.
  void (*status_close)(StatusState& state, bool wait_for_done);

  intptr_t (*copy_data)(VidkitWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count, const void* data);

  // Runs the dialog frame; answers the worker's result, or 0 when the dialog cannot be made.
  intptr_t (*dialog_run)(DialogState& state);
  uintptr_t (*dialog_set_timer)(DialogState& state, uint32_t interval_ms);
};

const Backend& console_backend();
#ifdef _WIN32
const Backend& win32_backend();
#endif

// Win32 on Windows, the console elsewhere.
const Backend& backend();
void use_backend(const Backend* chosen);  // null goes back to the platform's own

}  // namespace vidkit::ui
