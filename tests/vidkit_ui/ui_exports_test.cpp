// The exports' own rules over a recording back end: what is asked, with which buttons, title
// and owner, what the answers become, and what the status state does with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vidkit/ui/ui_backend.h"

namespace {

using namespace vidkit::ui;

struct SeenBox {
  VidkitWindow owner;
  std::string text;
  std::string title;
  Buttons buttons;
  Icon icon;
  int default_button;
};

struct SeenCopy {
  VidkitWindow target;
  uintptr_t sender;
  uint32_t word;
  std::string data;
  uint32_t count;
};

// A back end that records and answers from a script.
struct Recorder {
  std::vector<SeenBox> boxes;
  std::deque<Answer> answers;
  std::vector<SeenCopy> copies;
  bool open_fails = false;
  bool visible = false;
  int shows = 0;
  int closes = 0;
  bool closed_waiting = false;
  int timers = 0;
};
Recorder* g_recorder = nullptr;
// Distinct handle values that the recording back end hands out or receives; the tests only pass
// them along and compare them, never use them as windows.
VidkitWindow const kStatusWindow = reinterpret_cast<VidkitWindow>(0x5000);
VidkitWindow const kOwner = reinterpret_cast<VidkitWindow>(0x6000);
VidkitWindow const kDialog = reinterpret_cast<VidkitWindow>(0x7000);

const Backend kRecording = {
    [](const MessageBoxRequest& request) {
      // Every message box is recorded, then answered from the script in order; once the script
      // runs out, the answer is Ok.
      g_recorder->boxes.push_back({request.owner, request.text, request.title, request.buttons, request.icon,
                                   request.default_button});
      if (g_recorder->answers.empty()) return Answer::Ok;
      Answer answer = g_recorder->answers.front();
      g_recorder->answers.pop_front();
      return answer;
    },
    [](StatusState& state) {
      // Opening fails when a test sets open_fails; otherwise the status window becomes
      // kStatusWindow.
      if (g_recorder->open_fails) return false;
      state.window = kStatusWindow;
      return true;
    },
    [](StatusState&) {
      // Showing counts calls and marks the window visible, which the next lambda reports back;
      // tests use shows to see whether StatusSet revealed the window.
      g_recorder->visible = true;
      ++g_recorder->shows;
    },
    [](const StatusState&) { return g_recorder->visible; },
    [](StatusState&, bool) {},
    [] { return false; },
    [](StatusState&, bool wait_for_done) {
      // Closing is counted, and the wait flag it received is kept so tests can check when a close
      // waits for Done.
      ++g_recorder->closes;
      g_recorder->closed_waiting = wait_for_done;
    },
    [](VidkitWindow target, uintptr_t sender, uint32_t word, uint32_t count, const void* data) -> intptr_t {
      // The data is read as a NUL-terminated string, so callers must pass terminated text; count
      // is kept separately so tests can see it includes the terminator.
      g_recorder->copies.push_back({target, sender, word, static_cast<const char*>(data), count});
      // CopyData hands this value back unchanged, as CopyDataGoesThroughTheBackEnd checks.
      return 77;
    },
    [](DialogState& state) -> intptr_t {
      // The dialog handle and the "Converter" title exist only while the worker runs, so boxes
      // asked from inside the worker are owned by kDialog and titled "Converter". After it
      // returns, dialog is null again and later questions fall back to the owner.
      state.dialog = kDialog;
      vidkit::ui::set_line(state.title, "Converter");
      intptr_t result = state.worker(state.user_value, kDialog);
      state.dialog = nullptr;
      return result;
    },
    [](DialogState&, uint32_t) -> uintptr_t { return static_cast<uintptr_t>(++g_recorder->timers); },
};

// Each test gets a fresh Recorder, and SetUp points g_recorder at it before installing the back
// end, so no back-end call finds a null recorder. The status state is then reset and
// re-initialised with no owner and waiting allowed. TearDown closes the status window before
// removing the back end, so that close still reaches the recorder.
class UiExports : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder = &recorder;
    use_backend(&kRecording);
    status_state() = StatusState{};
    StatusInit(nullptr, nullptr, 0);
  }
  void TearDown() override {
    StatusClose(0);
    use_backend(nullptr);
    g_recorder = nullptr;
  }
  Recorder recorder;
};

// Global because the cancel callback takes no context; the test that uses it resets it first.
int g_cancel_calls = 0;
void VIDKIT_CALLBACK count_cancel() { ++g_cancel_calls; }

// StatusSet before StatusOpen changes nothing. StatusOpen puts "Loading..." in the first line and
// a second open is refused. The window is shown only by the first StatusSet after opening.
TEST_F(UiExports, StatusSetBeforeOpenDoesNothing) {
  StatusSet("early");
  EXPECT_EQ(recorder.shows, 0);
  EXPECT_STREQ(status_state().first_line, "");
  ASSERT_EQ(StatusOpen("Converter", "movie.avi", nullptr), 1);
  EXPECT_STREQ(status_state().first_line, "Loading...");
  EXPECT_EQ(StatusOpen("again", "", nullptr), 0) << "one status window at a time";
  StatusSet("Frame 1");
  EXPECT_EQ(recorder.shows, 1);
  EXPECT_STREQ(status_state().first_line, "Frame 1");
}

// When the back end cannot open the window, StatusOpen answers 0 and later StatusSet calls show
// nothing.
TEST_F(UiExports, FailedOpenAnswersZero) {
  recorder.open_fails = true;
  EXPECT_EQ(StatusOpen("Converter", "", nullptr), 0);
  StatusSet("x");
  EXPECT_EQ(recorder.shows, 0);
}

// Scripted answers No then Yes. The first cancel asks, gets No, answers 0 and leaves "... No." in
// the first line. The second gets Yes, answers 1 and calls the callback once. The third answers 1
// without a box or a second callback. cancel_count still counts all three calls.
TEST_F(UiExports, CancelAsksUntilConfirmedThenAnswersAtOnce) {
  g_cancel_calls = 0;
  StatusInit(nullptr, kOwner, 0);
  ASSERT_EQ(StatusOpen("Converter", "movie.avi", count_cancel), 1);
  StatusSet("Frame 3");
  recorder.answers = {Answer::No, Answer::Yes};
  EXPECT_EQ(StatusDoCancel(), 0);
  EXPECT_STREQ(status_state().first_line, "Do you want to cancel? No.");
  EXPECT_EQ(g_cancel_calls, 0);
  EXPECT_EQ(StatusDoCancel(), 1);
  EXPECT_STREQ(status_state().first_line, "Do you want to cancel? Yes.");
  EXPECT_EQ(g_cancel_calls, 1);
  EXPECT_EQ(StatusDoCancel(), 1);
  EXPECT_EQ(g_cancel_calls, 1);
  EXPECT_EQ(recorder.boxes.size(), 2u) << "a confirmed cancel is not asked again";
  EXPECT_EQ(status_state().cancel_count, 3);
  // The question is owned by the shown status window, not by kOwner, and carries the window's
  // title.
  const SeenBox& box = recorder.boxes[0];
  EXPECT_EQ(box.owner, kStatusWindow);
  EXPECT_EQ(box.title, "Converter");
  EXPECT_EQ(box.buttons, Buttons::YesNo);
  EXPECT_EQ(box.icon, Icon::Question);
  EXPECT_EQ(box.default_button, 1);
}

// Before any status window, StatusAsk is owned by the init owner with an empty title.
// StatusGetHWND keeps returning the owner until the first StatusSet shows the window. The second
// argument picks the default button: 0 for the first case, 1 for the second. Each answer is
// appended to the question in the first line.
TEST_F(UiExports, AskOwnerTitleAndDefault) {
  StatusInit(nullptr, kOwner, 0);
  recorder.answers = {Answer::Yes, Answer::No};
  // Without a window: owned by the owner, no title.
  EXPECT_EQ(StatusAsk("Go on?", 0), 1);
  EXPECT_STREQ(status_state().first_line, "Go on? Yes.");
  ASSERT_EQ(StatusOpen("Converter", "", nullptr), 1);
  EXPECT_EQ(StatusGetHWND(), kOwner) << "hidden until the first StatusSet";
  StatusSet("working");
  EXPECT_EQ(StatusGetHWND(), kStatusWindow);
  EXPECT_EQ(StatusAsk("Again?", 1), 0);
  EXPECT_STREQ(status_state().first_line, "Again? No.");
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[0].owner, kOwner);
  EXPECT_EQ(recorder.boxes[0].title, "");
  EXPECT_EQ(recorder.boxes[0].default_button, 0);
  EXPECT_EQ(recorder.boxes[1].owner, kStatusWindow);
  EXPECT_EQ(recorder.boxes[1].title, "Converter");
  EXPECT_EQ(recorder.boxes[1].default_button, 1);
}

// A second argument of 1 gives an error icon and 0 an information icon. StatusMessage takes the
// window's title, while StatusMessageTitle uses the one it is given.
TEST_F(UiExports, MessagesCarryTheirIconAndTitle) {
  ASSERT_EQ(StatusOpen("Converter", "", nullptr), 1);
  StatusMessage("Broken.", 1);
  StatusMessageTitle("All fine.", "Report", 0);
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[0].title, "Converter");
  EXPECT_EQ(recorder.boxes[0].icon, Icon::Error);
  EXPECT_EQ(recorder.boxes[0].buttons, Buttons::Ok);
  EXPECT_EQ(recorder.boxes[1].title, "Report");
  EXPECT_EQ(recorder.boxes[1].icon, Icon::Information);
}

// The report to the owner depends only on there being an owner. A close waits only when all of
// these hold: the window was shown, a wait was asked for, and never-wait is off. For example, the
// no-owner case still waits but sends no report.
TEST_F(UiExports, CloseReportsToTheOwnerAndWaitsOnlyWhenAllowed) {
  struct Case {
    const char* what;
    bool owner;
    bool never_wait;
    bool shown;
    int32_t wait;
    bool reported;
    bool waits;
  } cases[] = {
      {"visible, wait asked", true, false, true, 1, true, true},
      {"never-wait wins", true, true, true, 1, true, false},
      {"no wait asked", true, false, true, 0, true, false},
      {"hidden window does not wait", true, false, false, 1, true, false},
      {"no owner: no report", false, false, true, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is reassigned in place, so g_recorder still points at it; StatusInit then
    // starts each case from a fresh init.
    recorder = Recorder{};
    StatusInit(nullptr, c.owner ? kOwner : nullptr, c.never_wait);
    ASSERT_EQ(StatusOpen("Converter", "movie.avi", nullptr), 1);
    if (c.shown) StatusSet("Frame 9 of 9");
    StatusClose(c.wait);
    EXPECT_EQ(recorder.closes, 1);
    EXPECT_EQ(recorder.closed_waiting, c.waits);
    EXPECT_EQ(status_state().cancelled, c.waits) << "waiting turns the button into Done";
    ASSERT_EQ(recorder.copies.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      const SeenCopy& copy = recorder.copies[0];
      // The report is the title, " - ", the file name, CR LF, two spaces and the first line. It
      // still says "Loading..." when StatusSet never ran.
      std::string expected = c.shown ? "Converter - movie.avi\r\n  Frame 9 of 9" : "Converter - movie.avi\r\n  Loading...";
      EXPECT_EQ(copy.target, kOwner);
      // The sender is the status window's handle even when the window was never shown.
      EXPECT_EQ(copy.sender, reinterpret_cast<uintptr_t>(kStatusWindow));
      EXPECT_EQ(copy.word, 0x1234u);
      EXPECT_EQ(copy.data, expected);
      EXPECT_EQ(copy.count, expected.size() + 1);
    }
    // This second close, with a wait asked, must not reach the back end again.
    StatusClose(1);
    EXPECT_EQ(recorder.closes, 1) << "closing twice closes once";
  }
}

TEST_F(UiExports, CopyDataGoesThroughTheBackEnd) {
  const char data[] = "abc";
  EXPECT_EQ(CopyData(kOwner, 5, 9, 4, data), 77);
  ASSERT_EQ(recorder.copies.size(), 1u);
  EXPECT_EQ(recorder.copies[0].sender, 5u);
  EXPECT_EQ(recorder.copies[0].word, 9u);
  EXPECT_EQ(recorder.copies[0].count, 4u);
}

// The file is removed both when the object is made and when it is destroyed, so each test starts
// without it and leaves nothing behind.
struct TempFile {
  std::string path;
  explicit TempFile(const char* name) : path(std::string(::testing::TempDir()) + name) { std::remove(path.c_str()); }
  ~TempFile() { std::remove(path.c_str()); }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// A missing file is never asked about: the answer is 1 in both modes. Once the file exists, both
// modes ask the same Yes/No question, and Yes gives 1 while No gives 0.
TEST_F(UiExports, OverwriteAsksOnlyForExistingFiles) {
  TempFile file("vidkit_overwrite_test.bin");
  EXPECT_EQ(overwrite(file.path.c_str(), 0), 1);
  EXPECT_EQ(overwrite(file.path.c_str(), 1), 1);
  EXPECT_TRUE(recorder.boxes.empty());
  std::ofstream(file.path) << "x";
  std::string question = "File " + file.path + " exists, overwrite?";
  struct Case {
    int32_t message_box;
    Answer answer;
    int32_t result;
  } cases[] = {{0, Answer::Yes, 1}, {0, Answer::No, 0}, {1, Answer::Yes, 1}, {1, Answer::No, 0}};
  for (const Case& c : cases) {
    recorder.boxes.clear();
    recorder.answers = {c.answer};
    EXPECT_EQ(overwrite(file.path.c_str(), c.message_box), c.result);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, question);
    EXPECT_EQ(recorder.boxes[0].buttons, Buttons::YesNo);
    EXPECT_EQ(recorder.boxes[0].icon, Icon::Question);
    EXPECT_EQ(recorder.boxes[0].default_button, 1);
  }
  // The status question leaves its answer in the first line.
  recorder.answers = {Answer::No};
  // With message_box 0 the question goes through the status path, which appends the answer as
  // StatusAsk does.
  overwrite(file.path.c_str(), 0);
  EXPECT_EQ(std::string(status_state().first_line), question + " No.");
}

// The path arrives through user_value, the integer QELDialogInit passes on to the worker.
intptr_t VIDKIT_CALLBACK overwrite_from_worker(intptr_t user_value, VidkitWindow dialog) {
  return overwrite(reinterpret_cast<const char*>(user_value), 1);
}

TEST_F(UiExports, OverwriteWithTheMessageBoxIsOwnedByTheDialog) {
  TempFile file("vidkit_overwrite_dialog.bin");
  std::ofstream(file.path) << "x";
  recorder.answers = {Answer::Yes};
  // QELDialogInit answers what the worker returned: here overwrite's 1 after the scripted Yes.
  EXPECT_EQ(QELDialogInit(nullptr, kOwner, reinterpret_cast<intptr_t>(file.path.c_str()), 0, 0,
                          overwrite_from_worker, nullptr),
            1);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].owner, kDialog);
  EXPECT_EQ(recorder.boxes[0].title, "Converter");
  // After the dialog: owned by its owner. Without a dialog or an owner: no owner, empty title.
  recorder.answers = {Answer::Yes};
  overwrite(file.path.c_str(), 1);
  EXPECT_EQ(recorder.boxes[1].owner, kOwner);
  // Clearing the saved owner and title shows the last fallback: a box with no owner and no title.
  dialog_state().owner = nullptr;
  dialog_state().title[0] = '\0';
  overwrite(file.path.c_str(), 1);
  EXPECT_EQ(recorder.boxes[2].owner, nullptr);
  EXPECT_EQ(recorder.boxes[2].title, "");
}

// Each answer becomes a decimal digit. With the script Yes, Cancel, No, Ok, Cancel and then timer
// 1, the digits are 1, 2, 0, 0, 2, 1, giving 120021. So Yes maps to 1, Cancel to 2, and both No
// and Ok to 0.
intptr_t VIDKIT_CALLBACK ask_everything(intptr_t, VidkitWindow dialog) {
  intptr_t answers = 0;
  for (int32_t style : {0x20, 0x21, 0x00}) answers = answers * 10 + QELDialogAsk("Sure?", style);
  for (int32_t style : {0x00, 0x22}) answers = answers * 10 + QELDialogMessage("Done.", style);
  answers = answers * 10 + static_cast<intptr_t>(QELDialogSetTimer(nullptr, 10));
  return answers;
}

TEST_F(UiExports, DialogQuestionsMapTheirAnswers) {
  recorder.answers = {Answer::Yes, Answer::Cancel, Answer::No, Answer::Ok, Answer::Cancel};
  // With no dialog running, the timer call answers 0 without reaching the back end. That keeps the
  // worker's timer at count 1.
  EXPECT_EQ(QELDialogSetTimer(nullptr, 10), 0u) << "no dialog: no timer";
  EXPECT_EQ(recorder.timers, 0);
  EXPECT_EQ(QELDialogInit(nullptr, kOwner, 0, 0, 0, ask_everything, nullptr), 120021);
  ASSERT_EQ(recorder.boxes.size(), 5u);
  EXPECT_EQ(recorder.boxes[0].buttons, Buttons::YesNoCancel);
  EXPECT_EQ(recorder.boxes[0].default_button, 1);
  EXPECT_EQ(recorder.boxes[1].default_button, 0);
  EXPECT_EQ(recorder.boxes[2].buttons, Buttons::YesNo);
  EXPECT_EQ(recorder.boxes[3].buttons, Buttons::Ok);
  EXPECT_EQ(recorder.boxes[3].icon, Icon::Information);
  EXPECT_EQ(recorder.boxes[4].buttons, Buttons::OkCancel);
  EXPECT_EQ(recorder.boxes[4].default_button, 1);
  for (const SeenBox& box : recorder.boxes) {
    EXPECT_EQ(box.owner, kDialog);
    EXPECT_EQ(box.title, "Converter");
  }
}

int32_t VIDKIT_CALLBACK handles_everything(VidkitWindow, uint32_t, uintptr_t, intptr_t) { return 1; }

TEST_F(UiExports, FilterIsStoredAndAnswered) {
  // QELDialogSetFilter returns the filter it was just given, for nullptr as well, and stores it in
  // the dialog state's atomic.
  QELDialogFilter filter = handles_everything;
  EXPECT_EQ(QELDialogSetFilter(filter), filter);
  EXPECT_EQ(dialog_state().filter.load(), filter);
  EXPECT_EQ(QELDialogSetFilter(nullptr), nullptr);
}

// The first call creates the file. Later calls append exactly their bytes: no line end is added,
// and an empty string adds nothing.
TEST(LogString, CreatesThenAppendsWithoutTerminators) {
  TempFile file("vidkit_log_test.txt");
  LogString(file.path.c_str(), "first line\r\n");
  EXPECT_EQ(file.read(), "first line\r\n");
  LogString(file.path.c_str(), "second");
  LogString(file.path.c_str(), "");
  LogString(file.path.c_str(), " part");
  EXPECT_EQ(file.read(), "first line\r\nsecond part");
}

}  // namespace
