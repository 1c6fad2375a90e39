// The dialog frame under Windows: the worker thread, "&Done", auto-close, the close and log-off
// rules, placement, focus, timer, filter and the questions, driven from a watcher thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/vidkit_ui/test_owner.h"
#include "tests/vidkit_ui/window_watcher.h"
#include "vidkit/ui/ui_backend.h"

namespace {

// The test executable's own handle, the module expected to hold the dialog template; kernel32 is
// used at 640 as a module without it.
HMODULE module() { return GetModuleHandleA(nullptr); }

// The commands that reach the handler, in order; g_command_answer is what the handler replies.
std::vector<int32_t> g_commands;
int32_t g_command_answer = 1;
DWORD g_main_thread = 0;

int32_t VIDKIT_CALLBACK record_command(VidkitWindow, int32_t command) {
  g_commands.push_back(command);
  return command == IDCANCEL && g_command_answer == 0 ? 0 : g_command_answer;
}

// Resets the shared globals and removes any filter an earlier test installed, so no test inherits
// another's interception of commands.
class DialogFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    g_commands.clear();
    g_command_answer = 1;
    g_main_thread = GetCurrentThreadId();
    QELDialogSetFilter(nullptr);
  }
};

// What the worker saw of the dialog from its own thread, copied out so the main thread can check
// it after QELDialogInit returns.
struct WorkerSeen {
  std::string class_name;
  std::string title;
  intptr_t user_value = 0;
  DWORD thread = 0;
  HWND dialog = nullptr;
  RECT place{};
  int focus_id = 0;
};
WorkerSeen g_seen;

void look_at(intptr_t user_value, VidkitWindow dialog) {
  HWND window = static_cast<HWND>(dialog);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  g_seen.class_name = name;
  g_seen.title = watcher::text(window);
  g_seen.user_value = user_value;
  g_seen.thread = GetCurrentThreadId();
  g_seen.dialog = window;
  GetWindowRect(window, &g_seen.place);
  // Focus is kept per thread, so the main (dialog) thread's focus has to be read through
  // GetGUIThreadInfo. GetFocus on the worker thread would report the worker's own.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(g_main_thread, &info);
  g_seen.focus_id = info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0;
}

intptr_t VIDKIT_CALLBACK succeeds(intptr_t user_value, VidkitWindow dialog) {
  look_at(user_value, dialog);
  return 7;
}

intptr_t VIDKIT_CALLBACK returns_zero(intptr_t user_value, VidkitWindow dialog) {
  look_at(user_value, dialog);
  return 0;
}

TEST_F(DialogFrame, AWorkerThatSucceedsClosesTheDialogAtOnce) {
  HWND owner = test_owner::create(100, 100, 600, 400);
  // QELDialogInit answers with the worker's own result, 7 here.
  EXPECT_EQ(QELDialogInit(module(), owner, 1234, SW_SHOW, 0, succeeds, record_command), 7);
  EXPECT_EQ(g_seen.class_name, "QELClass");
  EXPECT_EQ(g_seen.title, "Converter");
  EXPECT_EQ(g_seen.user_value, 1234);
  EXPECT_NE(g_seen.thread, GetCurrentThreadId());
  // By the time QELDialogInit returns, the dialog is already destroyed, and closing it after a
  // nonzero result sent nothing to the handler.
  EXPECT_FALSE(IsWindow(g_seen.dialog));
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(g_seen.focus_id, IDCANCEL) << "the default push button, not the first control";
  DestroyWindow(owner);
}

// A zero result leaves the dialog open with " - Done!" in the title and "&Done" on the button. The
// user's click then arrives at the handler as IDCANCEL, and the handler's 0 lets the dialog close.
TEST_F(DialogFrame, AWorkerThatReturnsZeroLeavesADoneDialog) {
  g_command_answer = 0;
  std::string title_when_done, button_when_done;
  std::thread user([&] {
    HWND dialog = watcher::find("QELClass");
    if (!dialog || !watcher::wait_for_text(dialog, "Converter - Done!")) return;
    title_when_done = watcher::text(dialog);
    button_when_done = watcher::text(GetDlgItem(dialog, IDCANCEL));
    Sleep(200);
    watcher::click(GetDlgItem(dialog, IDCANCEL));
  });
  EXPECT_EQ(QELDialogInit(module(), nullptr, 0, SW_SHOW, 0, returns_zero, record_command), 0);
  user.join();
  EXPECT_EQ(title_when_done, "Converter - Done!");
  EXPECT_EQ(button_when_done, "&Done");
  EXPECT_EQ(g_commands, std::vector<int32_t>{IDCANCEL});
}

// An auto-reset event the watcher sets to let the worker end; the 20 second wait only bounds a
// hung run.
HANDLE g_release_worker = nullptr;

intptr_t VIDKIT_CALLBACK waits_for_release(intptr_t, VidkitWindow) {
  WaitForSingleObject(g_release_worker, 20000);
  return 0;
}

// Sequence under test: a close while the worker runs only consults the handler. Log-off answers 0
// while the handler answers 1, and 1 once it answers 0. After the worker ends, log-off answers 1
// and a close needs no handler, so three commands arrive in total.
TEST_F(DialogFrame, CloseAndLogOffBeforeTheWorkerEndsAskTheHandler) {
  g_release_worker = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<int32_t> commands_after_close;
  bool visible_after_close = false;
  DWORD_PTR query_keep = 99, query_let_go = 99, query_done = 99;
  std::thread user([&] {
    HWND dialog = watcher::find("QELClass");
    if (!dialog) return;
    DWORD_PTR ignored;
    // SendMessageTimeoutA with a 5 second limit keeps the watcher from hanging if the dialog
    // thread stops answering.
    SendMessageTimeoutA(dialog, WM_CLOSE, 0, 0, SMTO_BLOCK, 5000, &ignored);
    commands_after_close = g_commands;
    visible_after_close = IsWindowVisible(dialog);
    g_command_answer = 1;  // the tool keeps working
    SendMessageTimeoutA(dialog, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 5000, &query_keep);
    g_command_answer = 0;  // the tool gives up
    SendMessageTimeoutA(dialog, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 5000, &query_let_go);
    SetEvent(g_release_worker);
    watcher::wait_for_text(dialog, "Converter - Done!");
    Sleep(100);
    SendMessageTimeoutA(dialog, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 5000, &query_done);
    PostMessageA(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(QELDialogInit(module(), nullptr, 0, SW_SHOW, 0, waits_for_release, record_command), 0);
  user.join();
  CloseHandle(g_release_worker);
  EXPECT_EQ(commands_after_close, std::vector<int32_t>{IDCANCEL});
  EXPECT_TRUE(visible_after_close) << "close before the worker ends keeps the dialog";
  EXPECT_EQ(query_keep, 0u);
  EXPECT_EQ(query_let_go, 1u);
  EXPECT_EQ(query_done, 1u);
  EXPECT_EQ(g_commands.size(), 3u) << "after the worker, close needs no handler";
}

// An all-zero owner rectangle stands for no owner. The dialog is centred vertically on its owner.
// It is centred horizontally when narrower than two thirds of the owner; otherwise its left edge
// sits 20 pixels inside the owner's right edge, pulled back so it stays on screen.
TEST_F(DialogFrame, IsPlacedOverItsOwner) {
  int screen_width = GetSystemMetrics(SM_CXSCREEN);
  int screen_height = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* what;
    RECT owner;  // empty: no owner
  } cases[] = {
      {"wide owner: centred", {100, 100, 900, 600}},
      {"narrow owner: off its right edge", {100, 100, 400, 600}},
      {"no owner: centred on the screen", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = nullptr;
    // A nonzero right edge tells an owner case from the no-owner case.
    if (c.owner.right)
      owner = test_owner::create(c.owner.left, c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top);
    ASSERT_EQ(QELDialogInit(module(), owner, 0, SW_SHOW, 0, succeeds, record_command), 7);
    const RECT& d = g_seen.place;
    int width = d.right - d.left;
    int height = d.bottom - d.top;
    if (!owner) {
      EXPECT_EQ(d.left, (screen_width - width) / 2);
      EXPECT_EQ(d.top, (screen_height - height) / 2);
      continue;
    }
    RECT o;
    GetWindowRect(owner, &o);
    EXPECT_EQ(d.top, o.top + (o.bottom - o.top - height) / 2);
    // Example: a 300-wide dialog over an 800-wide owner is centred, since 900 < 1600. Over a
    // 400-wide owner it goes to the right edge minus 20.
    if (3 * width < 2 * (o.right - o.left))
      EXPECT_EQ(d.left, o.left + (o.right - o.left - width) / 2);
    else
      EXPECT_EQ(d.left, std::min<LONG>(o.right - 20, screen_width - width));
    DestroyWindow(owner);
  }
}

// Atomic because the worker polls the count while the timer callback raises it.
std::atomic<int> g_ticks{0};
HWND g_ticked = nullptr;
void VIDKIT_CALLBACK tick(VidkitWindow dialog) {
  g_ticked = static_cast<HWND>(dialog);
  ++g_ticks;
}

// A nonzero answer means the filter took the message. It claims only WM_COMMAND with id 101.
int32_t VIDKIT_CALLBACK swallow_command_101(VidkitWindow, uint32_t message, uintptr_t first, intptr_t) {
  return message == WM_COMMAND && LOWORD(first) == 101;
}

HWND g_timer_dialog = nullptr;

// Starts a 10 ms timer, then waits up to about 10 seconds for three ticks. It then sends command
// 101 twice, first with the filter installed (swallowed) and then without it (reaches the
// handler). It returns 1 only if the ticks arrived; it returns 0 as well when no timer could be
// set.
intptr_t VIDKIT_CALLBACK uses_timer_and_filter(intptr_t, VidkitWindow dialog) {
  HWND window = static_cast<HWND>(dialog);
  g_timer_dialog = window;
  if (QELDialogSetTimer(tick, 10) == 0) return 0;
  for (int waited = 0; g_ticks < 3 && waited < 10000; waited += 10) Sleep(10);
  QELDialogSetFilter(swallow_command_101);
  SendMessageA(window, WM_COMMAND, 101, 0);
  QELDialogSetFilter(nullptr);
  SendMessageA(window, WM_COMMAND, 101, 0);
  return g_ticks >= 3 ? 1 : 0;
}

TEST_F(DialogFrame, TimerReachesItsCallbackAndTheFilterComesFirst) {
  g_ticks = 0;
  // With no dialog open, a timer request answers 0.
  EXPECT_EQ(QELDialogSetTimer(tick, 10), 0u) << "no dialog, no timer";
  EXPECT_EQ(QELDialogInit(module(), nullptr, 0, SW_SHOW, 0, uses_timer_and_filter, record_command), 1);
  EXPECT_GE(g_ticks.load(), 3);
  EXPECT_EQ(g_ticked, g_timer_dialog);
  EXPECT_EQ(g_commands, std::vector<int32_t>{101}) << "the filtered command never reached the handler";
}

std::vector<int32_t> g_answers;
std::string g_existing_file;

// Five questions asked from the worker, their answers kept in order. overwrite asks about the
// existing temp file.
intptr_t VIDKIT_CALLBACK asks(intptr_t, VidkitWindow) {
  g_answers.push_back(QELDialogAsk("Replace the sound?", 0x20));
  g_answers.push_back(QELDialogAsk("Replace the sound?", 0x21));
  g_answers.push_back(QELDialogMessage("Written.", 0x22));
  g_answers.push_back(QELDialogMessage("Written.", 0));
  g_answers.push_back(overwrite(g_existing_file.c_str(), 1));
  return 1;
}

// An empty temp file is created first so that overwrite has an existing file to ask about; it is
// removed after the dialog returns.
TEST_F(DialogFrame, QuestionsAreOwnedByTheDialogAndTitledWithIt) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  g_existing_file = std::string(folder) + "dialog_overwrite.bin";
  std::FILE* file = std::fopen(g_existing_file.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  g_answers.clear();
  std::vector<watcher::Box> boxes;
  HWND dialog = nullptr;
  std::thread user([&] {
    // The worker asks at once, so the dialog may be disabled under its first box before this
    // thread looks: it is taken while the later questions keep it open.
    for (int answer : {IDCANCEL, IDYES, IDOK, IDOK, IDNO}) {
      // Each answer_box waits for the next message box and presses the given button. The list
      // follows the order of the questions in asks.
      boxes.push_back(watcher::answer_box(answer));
      if (dialog == nullptr) dialog = watcher::find_any("QELClass");
    }
  });
  EXPECT_EQ(QELDialogInit(module(), nullptr, 0, SW_SHOW, 0, asks, record_command), 1);
  user.join();
  std::remove(g_existing_file.c_str());
  // From the presses: Cancel gives 2, Yes gives 1, OK gives 0 for both messages, and No on the
  // overwrite question gives 0.
  EXPECT_EQ(g_answers, (std::vector<int32_t>{2, 1, 0, 0, 0}));
  ASSERT_EQ(boxes.size(), 5u);
  for (const watcher::Box& box : boxes) {
    EXPECT_EQ(box.owner, dialog);
    EXPECT_EQ(box.title, "Converter");
  }
  EXPECT_TRUE(boxes[0].has[IDYES] && boxes[0].has[IDNO] && boxes[0].has[IDCANCEL]);
  // Style 0x20 defaults the question to No and 0x21 to Yes. Message style 0x22 defaults to Cancel,
  // and style 0 shows OK alone.
  EXPECT_EQ(boxes[0].default_id, IDNO);
  EXPECT_EQ(boxes[1].default_id, IDYES);
  EXPECT_TRUE(boxes[2].has[IDOK] && boxes[2].has[IDCANCEL]);
  EXPECT_EQ(boxes[2].default_id, IDCANCEL);
  EXPECT_TRUE(boxes[3].has[IDOK] && !boxes[3].has[IDCANCEL]);
  EXPECT_EQ(boxes[4].text, "File " + g_existing_file + " exists, overwrite?");
  EXPECT_TRUE(boxes[4].has[IDYES] && boxes[4].has[IDNO] && !boxes[4].has[IDCANCEL]);
  EXPECT_EQ(boxes[4].default_id, IDNO);
}

// kernel32 holds no dialog template, so the frame cannot create its window. It says so in a box
// over the owner and answers 0 without running the worker.
TEST_F(DialogFrame, AModuleWithoutTheTemplateSaysSoOverTheOwner) {
  HWND owner = test_owner::create(100, 100, 300, 200);
  watcher::Box box;
  std::thread user([&] { box = watcher::answer_box(IDOK); });
  EXPECT_EQ(QELDialogInit(GetModuleHandleA("kernel32.dll"), owner, 0, SW_SHOW, 0, succeeds, record_command), 0);
  user.join();
  EXPECT_EQ(box.text, "Couldn't create window.");
  EXPECT_EQ(box.owner, owner);
  DestroyWindow(owner);
}

}  // namespace
