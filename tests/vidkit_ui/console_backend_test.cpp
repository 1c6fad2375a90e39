// The console back end as a tool run without a terminal sees it: progress lines on standard
// error, questions answered with their default, the dialog's worker on the calling thread.
#include <gtest/gtest.h>

#include <thread>

#include "vidkit/ui/ui_backend.h"

namespace {

using namespace vidkit::ui;

// Every test routes the UI calls to the console back end and resets StatusState, so counts left by
// an earlier test cannot leak in. TearDown closes the status and detaches the back end.
class ConsoleBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    use_backend(&console_backend());
    status_state() = StatusState{};
  }
  void TearDown() override {
    StatusClose(0);
    use_backend(nullptr);
  }
};

// No question waits for input. Each answer is the default, marked with '*' among the choices and
// echoed after the question, and the call returns that default's result.
TEST_F(ConsoleBackend, ProgressAndQuestionsGoToStandardError) {
  ASSERT_EQ(StatusOpen("Converter", "movie.avi", nullptr), 1);
  testing::internal::CaptureStderr();
  StatusSet("Frame 1 of 3");
  EXPECT_EQ(StatusAsk("Keep going?", 0), 1) << "default yes";
  EXPECT_EQ(StatusAsk("Stop?", 1), 0) << "default no";
  StatusMessage("Cannot read.", 1);
  EXPECT_EQ(QELDialogAsk("Replace?", 0x20), 0);
  EXPECT_EQ(QELDialogAsk("Replace?", 0x22), 2);
  EXPECT_EQ(QELDialogMessage("Note.", 0x22), 2);
  std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(output,
            "Frame 1 of 3\n"
            "Keep going? (Yes*/No) Yes\n"
            "Stop? (Yes/No*) No\n"
            "Error: Cannot read.\n"
            "Replace? (Yes/No*/Cancel) No\n"
            "Replace? (Yes/No/Cancel*) Cancel\n"
            "Note. (OK/Cancel*) Cancel\n");
  // With no window there is no handle to give and no message to pump, and CopyData delivers
  // nothing; all three answer zero or null.
  EXPECT_EQ(StatusGetHWND(), nullptr);
  EXPECT_EQ(StatusCheck(), 0);
  EXPECT_EQ(CopyData(nullptr, 0, 0x1234, 1, ""), 0);
}

std::thread::id g_worker_thread;

// Records its thread and doubles the user value only when it gets a null dialog. So 21 coming back
// as 42 shows both that no window was passed and that the worker's result is returned.
intptr_t VIDKIT_CALLBACK worker(intptr_t user_value, VidkitWindow dialog) {
  g_worker_thread = std::this_thread::get_id();
  return dialog == nullptr ? user_value * 2 : -1;
}

TEST_F(ConsoleBackend, DialogRunsTheWorkerOnTheCallingThread) {
  EXPECT_EQ(QELDialogInit(nullptr, nullptr, 21, 0, 0, worker, nullptr), 42);
  EXPECT_EQ(g_worker_thread, std::this_thread::get_id());
  EXPECT_EQ(QELDialogSetTimer(nullptr, 5), 0u);
}

}  // namespace
