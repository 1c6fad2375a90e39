// The console back end, for native builds and for tools run from a terminal: the first line of
// the status goes to standard error; questions are answered from the terminal when standard
// input is one, otherwise with their default answer; there are no windows, so the dialog
// frame's worker runs on the calling thread.
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define VIDKIT_ISATTY _isatty
#else
#include <unistd.h>
#define VIDKIT_ISATTY isatty
#endif

#include "vidkit/ui/ui_backend.h"

namespace vidkit::ui {

namespace {

// One button: the answer it gives, the lowercase key that picks it on the terminal, and its
// printed label.
struct Choice {
  Answer answer;
  char key;
  const char* label;
};

// Fills the choices in button order and answers their count, 1 to 3 for the four button sets.
int choices_of(Buttons buttons, Choice (&choices)[3]) {
  switch (buttons) {
    case Buttons::Ok:
      choices[0] = {Answer::Ok, 'o', "OK"};
      return 1;
    case Buttons::OkCancel:
      choices[0] = {Answer::Ok, 'o', "OK"};
      choices[1] = {Answer::Cancel, 'c', "Cancel"};
      return 2;
    case Buttons::YesNo:
      choices[0] = {Answer::Yes, 'y', "Yes"};
      choices[1] = {Answer::No, 'n', "No"};
      return 2;
    case Buttons::YesNoCancel:
      choices[0] = {Answer::Yes, 'y', "Yes"};
      choices[1] = {Answer::No, 'n', "No"};
      choices[2] = {Answer::Cancel, 'c', "Cancel"};
      return 3;
  }
  return 0;
}

Answer console_message_box(const MessageBoxRequest& request) {
  Choice choices[3];
  int count = choices_of(request.buttons, choices);
  // A default at or past the count falls back to the first button, so YesNo with default 2 picks
  // Yes.
  int chosen = request.default_button < count ? request.default_button : 0;
  const char* kind = request.icon == Icon::Error ? "Error: " : "";
  // With a title the line reads "Error: title: text" for errors; a null text prints as empty.
  if (request.title && request.title[0])
    std::fprintf(stderr, "%s%s: %s", kind, request.title, request.text ? request.text : "");
  else
    std::fprintf(stderr, "%s%s", kind, request.text ? request.text : "");
  // A single button needs no answer: the line ends and that button's answer returns.
  if (count == 1) {
    std::fputc('\n', stderr);
    return choices[0].answer;
  }
  std::fputs(" (", stderr);
  // Lists the labels with the default starred, e.g. " (Yes/No*) " for YesNo with default 1.
  for (int i = 0; i < count; ++i) std::fprintf(stderr, "%s%s%s", i ? "/" : "", choices[i].label, i == chosen ? "*" : "");
  std::fputs(") ", stderr);
  // When standard input is not a terminal, the default's label is printed as the answer and taken.
  if (!VIDKIT_ISATTY(0)) {
    std::fprintf(stderr, "%s\n", choices[chosen].label);
    return choices[chosen].answer;
  }
  // The prompt has no newline, so it is flushed before waiting for input.
  std::fflush(stderr);
  char line[64];
  // End of input or a read error takes the default.
  if (std::fgets(line, sizeof line, stdin) == nullptr) return choices[chosen].answer;
  // Only the first character counts, upper case folded to lower, so "Yes" and "y" both give Yes;
  // an empty line matches no key and takes the default.
  char key = line[0] >= 'A' && line[0] <= 'Z' ? static_cast<char>(line[0] - 'A' + 'a') : line[0];
  for (int i = 0; i < count; ++i)
    if (choices[i].key == key) return choices[i].answer;
  return choices[chosen].answer;
}

// With no window, opening succeeds, visibility is always false and refresh and close do nothing;
// only status_show prints, the first line on a line of its own.
bool console_status_open(StatusState&) { return true; }

void console_status_show(StatusState& state) { std::fprintf(stderr, "%s\n", state.first_line); }

bool console_status_visible(const StatusState&) { return false; }

void console_status_refresh(StatusState&, bool) {}

// Nothing to dispatch, so StatusCheck answers 0 on the console.
bool console_dispatch_pending() { return false; }

void console_status_close(StatusState&, bool) {}

// There are no windows to send to: nothing is sent and the answer is 0.
intptr_t console_copy_data(VidkitWindow, uintptr_t, uint32_t, uint32_t, const void*) { return 0; }

// Runs the worker at once on this thread with no dialog window, then records its result and marks
// the dialog finished; without a worker the result is 0.
intptr_t console_dialog_run(DialogState& state) {
  intptr_t result = state.worker ? state.worker(state.user_value, nullptr) : 0;
  state.result = result;
  state.finished = true;
  return result;
}

// No window to hold a timer, so 0 answers that none was set.
uintptr_t console_dialog_set_timer(DialogState&, uint32_t) { return 0; }

// Entries follow the order of Backend's members.
const Backend kConsole = {
    console_message_box,   console_status_open,  console_status_show, console_status_visible,
    console_status_refresh, console_dispatch_pending, console_status_close, console_copy_data,
    console_dialog_run,    console_dialog_set_timer,
};

}  // namespace

const Backend& console_backend() { return kConsole; }

}  // namespace vidkit::ui
