// The status window's exports: the state and its rules here, the window in the back end.
#include <cstring>

#include "vidkit/ui/ui_backend.h"

namespace vidkit::ui {

// One status state per process, made on first use and shared by every status export.
StatusState& status_state() {
  static StatusState state;
  return state;
}

namespace {

// Asks on the status window while visible, else the owner, titled only while a status window
// exists; default_no makes button 1, No, the default.
Answer ask_yes_no(const char* question, bool default_no) {
  StatusState& state = status_state();
  VidkitWindow owner = StatusGetHWND();
  MessageBoxRequest request{owner, question, state.window ? state.title : "", Buttons::YesNo, Icon::Question,
                            default_no ? 1 : 0};
  return backend().message_box(request);
}

}  // namespace

}  // namespace vidkit::ui

using namespace vidkit::ui;

extern "C" {

// Only stores the module, the owner and the wait rule; nothing opens until StatusOpen.
void VIDKIT_API StatusInit(VidkitModule module, VidkitWindow owner, uint8_t never_wait) {
  StatusState& state = status_state();
  state.module = module;
  state.owner = owner;
  state.never_wait = never_wait != 0;
}

// A second open while one is open fails with 0. Otherwise the lines, the cancel flag and the count
// are reset, and the status counts as opened only when the backend opens it.
int32_t VIDKIT_API StatusOpen(const char* title, const char* second_line, StatusCancelCallback cancel) {
  StatusState& state = status_state();
  if (state.opened) return 0;
  state.cancel_callback = cancel;
  set_line(state.second_line, second_line);
  set_line(state.title, title);
  set_line(state.first_line, "Loading...");
  state.cancelled = false;
  state.cancel_count = 0;
  if (!backend().status_open(state)) return 0;
  state.opened = true;
  return 1;
}

// Ignored until StatusOpen succeeds; then the first line is replaced and shown.
void VIDKIT_API StatusSet(const char* text) {
  StatusState& state = status_state();
  if (!state.opened) return;
  set_line(state.first_line, text);
  backend().status_show(state);
}

// Answers 1 exactly when the backend's dispatch_pending answers true.
int32_t VIDKIT_API StatusCheck(void) { return backend().dispatch_pending() ? 1 : 0; }

// Works with or without an opened status: the first line becomes the question followed by " Yes."
// or " No.", redrawn only when opened.
int32_t VIDKIT_API StatusAsk(const char* question, uint8_t default_no) {
  StatusState& state = status_state();
  set_line(state.first_line, question);
  bool yes = ask_yes_no(question, default_no != 0) == Answer::Yes;
  append_to_line(state.first_line, yes ? " Yes." : " No.");
  if (state.opened) backend().status_refresh(state, false);
  backend().dispatch_pending();
  return yes ? 1 : 0;
}

// Every call is counted; once cancelled it answers 1 without asking again. After a Yes the
// callback runs, and the flag is read again after it.
int32_t VIDKIT_API StatusDoCancel(void) {
  StatusState& state = status_state();
  ++state.cancel_count;
  if (state.cancelled) return 1;
  if (!StatusAsk("Do you want to cancel?", 1)) return 0;
  state.cancelled = true;
  if (state.cancel_callback) state.cancel_callback();
  return state.cancelled ? 1 : 0;
}

// Shows an OK box on the status window or owner, then redraws the status if opened and dispatches
// pending messages.
void VIDKIT_API StatusMessageTitle(const char* text, const char* title, uint8_t error) {
  StatusState& state = status_state();
  MessageBoxRequest request{StatusGetHWND(), text, title ? title : "", Buttons::Ok,
                            error ? Icon::Error : Icon::Information, 0};
  backend().message_box(request);
  if (state.opened) backend().status_refresh(state, true);
  backend().dispatch_pending();
}

// Nonzero forces the console backend; zero returns to the platform default.
void VIDKIT_API StatusUseConsole(uint8_t use_console) { use_backend(use_console ? &console_backend() : nullptr); }

// The status title is used only while a status window exists.
void VIDKIT_API StatusMessage(const char* text, uint8_t error) {
  StatusState& state = status_state();
  StatusMessageTitle(text, state.window ? state.title : "", error);
}

// The status window only while it exists and is visible; otherwise the owner given to StatusInit.
VidkitWindow VIDKIT_API StatusGetHWND(void) {
  StatusState& state = status_state();
  if (state.window && backend().status_visible(state)) return state.window;
  return state.owner;
}

// Ignored unless opened. With both a window and an owner, the three lines go to the owner through
// copy_data first, the size counting the terminator.
void VIDKIT_API StatusClose(int32_t wait) {
  StatusState& state = status_state();
  if (!state.opened) return;
  if (state.window && state.owner) {
    std::string report = status_report(state.title, state.second_line, state.first_line);
    backend().copy_data(state.owner, reinterpret_cast<uintptr_t>(state.window), 0x1234,
                        static_cast<uint32_t>(report.size() + 1), report.c_str());
  }
  // Waits only when StatusInit allowed it, the caller asks and the window is visible; a wait marks
  // the status cancelled before the backend closes it.
  bool wait_for_done = !state.never_wait && wait && backend().status_visible(state);
  if (wait_for_done) state.cancelled = true;
  backend().status_close(state, wait_for_done);
  // Cleared whatever the backend did, so the next StatusOpen starts afresh.
  state.window = nullptr;
  state.opened = false;
}

}  // extern "C"
