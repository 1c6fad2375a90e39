// The dialog frame's exports.
#include "vidkit/ui/ui_backend.h"

namespace vidkit::ui {

// One dialog state per process, made on first use and shared by every dialog export.
DialogState& dialog_state() {
  static DialogState state;
  return state;
}

namespace {

// Questions hang on the dialog window once it exists, before that on the owner given to
// QELDialogInit.
VidkitWindow question_owner(const DialogState& state) {
  VidkitWindow dialog = state.dialog.load();
  return dialog ? dialog : state.owner;
}

}  // namespace

}  // namespace vidkit::ui

using namespace vidkit::ui;

extern "C" {

// Resets the per-run fields before the backend runs; the filter, the timer callback and the dialog
// window keep what earlier calls left.
intptr_t VIDKIT_API QELDialogInit(VidkitModule module, VidkitWindow owner, intptr_t user_value, int32_t show_command,
                                  int32_t auto_close, QELDialogWorker worker, QELDialogCommandHandler handler) {
  DialogState& state = dialog_state();
  state.module = module;
  state.owner = owner;
  state.user_value = user_value;
  state.show_command = show_command;
  state.auto_close = auto_close != 0;
  state.worker = worker;
  state.handler = handler;
  state.result = 0;
  state.finished = false;
  state.title[0] = '\0';
  return backend().dialog_run(state);
}

uintptr_t VIDKIT_API QELDialogSetTimer(QELDialogTimerCallback callback, uint32_t interval_ms) {
  DialogState& state = dialog_state();
  // A timer on no window would never reach the callback.
  if (state.dialog.load() == nullptr) return 0;
  // Kept in the shared state, where the backend's timer handling can reach it.
  state.timer_callback = callback;
  return backend().dialog_set_timer(state, interval_ms);
}

// Answers the filter just set, not the one it replaced.
QELDialogFilter VIDKIT_API QELDialogSetFilter(QELDialogFilter filter) {
  dialog_state().filter = filter;
  return filter;
}

// dialog_question_style maps the style to buttons and default; Yes gives 1, No gives 0, and Cancel
// or any other answer gives 2.
int32_t VIDKIT_API QELDialogAsk(const char* text, int32_t style) {
  DialogState& state = dialog_state();
  MessageStyle chosen = dialog_question_style(style);
  MessageBoxRequest request{question_owner(state), text, state.title, chosen.buttons, Icon::Question,
                            chosen.default_button};
  switch (backend().message_box(request)) {
    case Answer::Yes:
      return 1;
    case Answer::No:
      return 0;
    default:
      return 2;
  }
}

// OK gives 0; any other answer gives 2.
int32_t VIDKIT_API QELDialogMessage(const char* text, int32_t style) {
  DialogState& state = dialog_state();
  MessageStyle chosen = dialog_message_style(style);
  MessageBoxRequest request{question_owner(state), text, state.title, chosen.buttons, Icon::Information,
                            chosen.default_button};
  return backend().message_box(request) == Answer::Ok ? 0 : 2;
}

}  // extern "C"
