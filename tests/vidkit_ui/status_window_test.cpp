// The status window under Windows, driven from a watcher thread as a user would drive it.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/vidkit_ui/test_owner.h"
#include "tests/vidkit_ui/window_watcher.h"
#include "vidkit/ui/ui_backend.h"

namespace {

using vidkit::ui::status_state;

constexpr char kClass[] = "QELSTATUSAAAA";  // module handles are 64 KB aligned

// Raised once per pump_until round, so the watcher can tell that the main thread has passed
// through its loop.
std::atomic<int> g_pump_rounds{0};

// Waits until the main thread has come back to its loop, so that the next press is not taken
// inside the handling of the previous one.
void wait_for_main_loop() {
  int seen = g_pump_rounds.load();
  // Two more rounds rather than one, because a round already under way when seen was read may not
  // yet have handled the press. The wait gives up after about 10 seconds.
  for (int waited = 0; g_pump_rounds.load() < seen + 2 && waited < 10000; waited += 5) Sleep(5);
}

// SetUp makes an owner and passes 0 as StatusInit's last argument; NeverWaitClosesAtOnce passes 1.
// TearDown dispatches leftover messages before destroying the owner, then drops whatever remains,
// including any quit message.
class StatusWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = test_owner::create(50, 50, 300, 200);
    StatusInit(GetModuleHandleA(nullptr), owner, 0);
  }
  void TearDown() override {
    StatusClose(0);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    DestroyWindow(owner);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // The window stays hidden until its first line is set, so opening and setting are done together
  // before the handle is looked up.
  HWND open_and_show(const char* first_line = "Frame 1") {
    EXPECT_EQ(StatusOpen("Converter", "movie.avi", nullptr), 1);
    StatusSet(first_line);
    return watcher::find_any(kClass);
  }
  // Keeps the status window's messages flowing while the watcher works; the rounds tell the
  // watcher when the main thread is back in its loop.
  static void pump_until(const std::atomic<bool>& done) {
    // StatusCheck pumps the status window's messages. Without it the watcher's clicks would never
    // be handled.
    while (!done.load()) {
      StatusCheck();
      ++g_pump_rounds;
      Sleep(5);
    }
  }
  HWND owner = nullptr;
};

int g_cancels = 0;
void VIDKIT_CALLBACK count_cancel() { ++g_cancels; }

// True when the system menu entry for command is greyed.
bool grayed(HWND window, UINT command) {
  return GetMenuState(GetSystemMenu(window, FALSE), command, MF_BYCOMMAND) & MF_GRAYED;
}

// StatusSet before StatusOpen creates nothing. While the window is hidden, StatusGetHWND answers
// the owner, and it answers the status window once the window is shown. The size is 32 caption
// buttons wide and 7 captions high.
TEST_F(StatusWindow, OpensHiddenAndShowsOnTheFirstSet) {
  StatusSet("before open");
  EXPECT_EQ(watcher::find_any(kClass), nullptr);
  ASSERT_EQ(StatusOpen("Converter", "movie.avi", nullptr), 1);
  HWND window = watcher::find_any(kClass);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(StatusGetHWND(), owner);
  EXPECT_EQ(watcher::text(window), "Converter");
  HWND button = GetWindow(window, GW_CHILD);
  EXPECT_EQ(watcher::text(button), "&Cancel");
  EXPECT_EQ(GetFocus(), button);
  RECT place;
  GetWindowRect(window, &place);
  EXPECT_EQ(place.right - place.left, 32 * GetSystemMetrics(SM_CXSIZE));
  EXPECT_EQ(place.bottom - place.top, 7 * GetSystemMetrics(SM_CYCAPTION));
  EXPECT_TRUE(grayed(window, SC_RESTORE));
  EXPECT_TRUE(grayed(window, SC_SIZE));
  EXPECT_TRUE(grayed(window, SC_MAXIMIZE));
  EXPECT_FALSE(grayed(window, SC_MOVE));
  EXPECT_FALSE(grayed(window, SC_MINIMIZE));

  StatusSet("Frame 1");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(StatusGetHWND(), window);
}

// The background is grey 192. The first line is drawn with its baseline at 8/27 of the client
// height, the same ratio as status_first_baseline(100) = 29.
TEST_F(StatusWindow, PaintsGreyWithTheFirstLineCentred) {
  HWND window = open_and_show("WWWWWWWWWWWWWWWW");
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  UpdateWindow(window);
  RECT client;
  GetClientRect(window, &client);
  HDC device = GetDC(window);
  EXPECT_EQ(GetPixel(device, 2, 2), RGB(192, 192, 192));
  EXPECT_EQ(GetPixel(device, client.right - 3, client.bottom / 2), RGB(192, 192, 192));
  // Ink just above the first line's baseline, around the middle, and none at the edges.
  int baseline = client.bottom * 8 / 27;
  int centre = client.right / 2;
  // Counts non-grey pixels in an 80×8 band just above the baseline; a line of wide letters leaves
  // more than 20.
  int ink = 0;
  for (int y = baseline - 8; y < baseline; ++y)
    for (int x = centre - 40; x < centre + 40; ++x) ink += GetPixel(device, x, y) != RGB(192, 192, 192);
  ReleaseDC(window, device);
  EXPECT_GT(ink, 20);
}

// The first press is refused with No, and the work goes on. The second press is confirmed with
// Yes, and count_cancel runs once. The third press shows no box within a second, because a
// confirmed cancel answers at once.
TEST_F(StatusWindow, CancelButtonAsksAndAConfirmedCancelIsNotAskedAgain) {
  g_cancels = 0;
  ASSERT_EQ(StatusOpen("Converter", "movie.avi", count_cancel), 1);
  StatusSet("Frame 2");
  HWND window = watcher::find_any(kClass);
  HWND button = GetWindow(window, GW_CHILD);
  std::atomic<bool> done{false};
  watcher::Box refused, confirmed;
  HWND third_box = nullptr;
  std::thread user([&] {
    watcher::click(button);
    refused = watcher::answer_box(IDNO);
    // The next press waits until the main loop has finished handling the previous one.
    wait_for_main_loop();
    watcher::click(button);
    confirmed = watcher::answer_box(IDYES);
    wait_for_main_loop();
    watcher::click(button);
    third_box = watcher::find("#32770", 1000);
    if (third_box) watcher::click(GetDlgItem(third_box, IDYES));
    done = true;
  });
  // The main thread keeps pumping until the watcher is done; the clicks are handled inside these
  // rounds.
  pump_until(done);
  user.join();
  ASSERT_NE(refused.window, nullptr);
  EXPECT_EQ(refused.text, "Do you want to cancel?");
  EXPECT_EQ(refused.title, "Converter");
  EXPECT_EQ(refused.owner, window);
  EXPECT_EQ(refused.default_id, IDNO);
  EXPECT_TRUE(refused.has[IDYES] && refused.has[IDNO] && !refused.has[IDCANCEL]);
  ASSERT_NE(confirmed.window, nullptr);
  EXPECT_EQ(third_box, nullptr) << "a confirmed cancel answers at once";
  EXPECT_EQ(g_cancels, 1);
  EXPECT_EQ(StatusDoCancel(), 1);
  EXPECT_EQ(status_state().cancel_count, 4);
}

// default_no = 1 makes No the box's default; the chosen answer and a period are appended to the
// first line.
TEST_F(StatusWindow, AskAppendsTheAnswerAndHonoursTheDefault) {
  HWND window = open_and_show();
  struct Case {
    uint8_t default_no;
    int answer;
    int32_t result;
    int default_id;
    const char* line;
  } cases[] = {
      {0, IDYES, 1, IDYES, "Keep the sound? Yes."},
      {1, IDNO, 0, IDNO, "Keep the sound? No."},
      {1, IDYES, 1, IDNO, "Keep the sound? Yes."},
  };
  for (const Case& c : cases) {
    watcher::Box box;
    std::thread user([&] { box = watcher::answer_box(c.answer); });
    EXPECT_EQ(StatusAsk("Keep the sound?", c.default_no), c.result);
    user.join();
    EXPECT_EQ(box.default_id, c.default_id);
    EXPECT_EQ(box.owner, window);
    EXPECT_EQ(box.text, "Keep the sound?");
    EXPECT_STREQ(status_state().first_line, c.line);
  }
}

// Error style 1 still uses the status title and an OK-only box. StatusMessageTitle takes its own
// title, and the window stays visible.
TEST_F(StatusWindow, MessagesAreOwnedByTheVisibleWindowAndTitled) {
  HWND window = open_and_show();
  watcher::Box error_box, titled_box;
  std::thread user([&] {
    error_box = watcher::answer_box(IDOK);
    titled_box = watcher::answer_box(IDOK);
  });
  StatusMessage("Cannot read the movie.", 1);
  StatusMessageTitle("All frames written.", "Report", 0);
  user.join();
  EXPECT_EQ(error_box.title, "Converter");
  EXPECT_EQ(error_box.text, "Cannot read the movie.");
  EXPECT_EQ(error_box.owner, window);
  EXPECT_TRUE(error_box.has[IDOK] && !error_box.has[IDCANCEL]);
  EXPECT_EQ(titled_box.title, "Report");
  EXPECT_TRUE(IsWindowVisible(window));
}

// StatusClose(1) turns the button into "&Done" and returns only after it is pressed. The owner
// then gets one record: sender is the window, word 0x1234, text in status_report form, and a count
// that includes the terminator.
TEST_F(StatusWindow, CloseReportsToTheOwnerAndWaitsForDone) {
  HWND window = open_and_show("Frame 9 of 9");
  std::atomic<bool> pressed{false};
  std::thread user([&] {
    HWND button = GetWindow(window, GW_CHILD);
    if (watcher::wait_for_text(button, "&Done")) {
      Sleep(200);
      pressed = true;
      watcher::click(button);
    }
  });
  StatusClose(1);
  user.join();
  EXPECT_TRUE(pressed.load()) << "StatusClose returned before Done was pressed";
  EXPECT_FALSE(IsWindow(window));
  WNDCLASSA ignored;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), kClass, &ignored)) << "the class is unregistered";
  ASSERT_EQ(test_owner::g_reports.size(), 1u);
  const test_owner::Report& report = test_owner::g_reports[0];
  EXPECT_EQ(report.sender, reinterpret_cast<WPARAM>(window));
  EXPECT_EQ(report.word, 0x1234u);
  EXPECT_EQ(report.text, "Converter - movie.avi\r\n  Frame 9 of 9");
  EXPECT_EQ(report.count, report.text.size() + 1);
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the window's quit is consumed";
}

// Closing the window ends the Done wait just as the button does.
TEST_F(StatusWindow, DoneWaitAlsoEndsWhenTheWindowIsClosed) {
  HWND window = open_and_show();
  std::thread user([&] {
    if (watcher::wait_for_text(GetWindow(window, GW_CHILD), "&Done")) PostMessageA(window, WM_CLOSE, 0, 0);
  });
  StatusClose(1);
  user.join();
  EXPECT_FALSE(IsWindow(window));
}

// With 1 passed to StatusInit, StatusClose does not wait for Done, but the report to the owner is
// still sent.
TEST_F(StatusWindow, NeverWaitClosesAtOnce) {
  StatusInit(GetModuleHandleA(nullptr), owner, 1);
  HWND window = open_and_show();
  StatusClose(1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(test_owner::g_reports.size(), 1u);
}

// Minimising greys Minimize and frees Restore; restoring swaps them back and notifies the owner
// once.
TEST_F(StatusWindow, MinimiseAndRestoreSwapTheMenuAndTellTheOwner) {
  HWND window = open_and_show();
  SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(grayed(window, SC_RESTORE));
  EXPECT_TRUE(grayed(window, SC_MINIMIZE));
  EXPECT_EQ(test_owner::g_restores, 0);
  SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(test_owner::g_restores, 1);
  EXPECT_TRUE(grayed(window, SC_RESTORE));
  EXPECT_FALSE(grayed(window, SC_MINIMIZE));
}

// A close is asked about first. No keeps the window; Yes destroys it and makes StatusCheck answer
// 1. The handle then falls back to the owner, and a quit is posted again for the caller's loop.
TEST_F(StatusWindow, ClosingTheWindowAsksThenEndsTheLoopWithAQuit) {
  HWND window = open_and_show();
  std::thread user([&] {
    PostMessageA(window, WM_CLOSE, 0, 0);
    watcher::answer_box(IDNO);
    PostMessageA(window, WM_CLOSE, 0, 0);
    watcher::answer_box(IDYES);
  });
  int quits = 0;
  for (int i = 0; i < 2000 && quits == 0; ++i) {
    quits = StatusCheck();
    Sleep(5);
  }
  user.join();
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(StatusGetHWND(), owner);
  MSG message;
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
}

// A log-off query asks the cancel question and answers 1 only on Yes. After a confirmed cancel it
// answers 1 without asking.
TEST_F(StatusWindow, LogOffQueryAnswersWithTheCancelQuestion) {
  HWND window = open_and_show();
  for (int answer : {IDNO, IDYES}) {
    std::thread user([&] { watcher::answer_box(answer); });
    LRESULT result = SendMessageA(window, WM_QUERYENDSESSION, 0, 0);
    user.join();
    EXPECT_EQ(result, answer == IDYES ? 1 : 0);
  }
  EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), 1) << "cancelled: no more questions";
}

// CopyData forwards the sender value, the word and the bytes to the target window and answers 1.
TEST(CopyDataExport, SendsTheRecordToTheWindow) {
  HWND target = test_owner::create(0, 0, 100, 100);
  const char data[] = "payload";
  EXPECT_EQ(CopyData(target, 0x77, 0xBEEF, sizeof data, data), 1);
  ASSERT_EQ(test_owner::g_reports.size(), 1u);
  EXPECT_EQ(test_owner::g_reports[0].sender, 0x77u);
  EXPECT_EQ(test_owner::g_reports[0].word, 0xBEEFu);
  EXPECT_EQ(test_owner::g_reports[0].text, "payload");
  DestroyWindow(target);
}

}  // namespace
