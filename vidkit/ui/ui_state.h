// Process-wide state of the status window and the dialog frame, shared by the exports and the
// user-interface back ends. One status window and one dialog at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "vidkit/ui/status_texts.h"
#include "vidkit/ui/ui_exports.h"

namespace vidkit::ui {

struct StatusState {
  VidkitModule module = nullptr;
  VidkitWindow owner = nullptr;
  bool never_wait = false;
  bool opened = false;      // between a successful StatusOpen and StatusClose
  VidkitWindow window = nullptr;  // the back end's window, when it has one
  char title[kLineCapacity] = {};
  char first_line[kLineCapacity] = {};
  char second_line[kLineCapacity] = {};
  StatusCancelCallback cancel_callback = nullptr;
  bool cancelled = false;
  uint8_t cancel_count = 0;
};

struct DialogState {
  VidkitModule module = nullptr;
  VidkitWindow owner = nullptr;
  std::atomic<VidkitWindow> dialog{nullptr};
  char title[kLineCapacity] = {};
  intptr_t user_value = 0;
  std::atomic<intptr_t> result{0};
  std::atomic<bool> auto_close{false};
  std::atomic<bool> finished{false};
  int32_t show_command = 0;
  QELDialogWorker worker = nullptr;
  QELDialogCommandHandler handler = nullptr;
  std::atomic<QELDialogFilter> filter{nullptr};
  std::atomic<QELDialogTimerCallback> timer_callback{nullptr};
};

StatusState& status_state();
DialogState& dialog_state();

}  // namespace vidkit::ui
