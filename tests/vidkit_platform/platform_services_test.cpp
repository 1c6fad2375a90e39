// Platform services under Windows: the crash guard against real faults (in our code, inside a
// system DLL, in callbacks from user32), the profile file, the debugger output and the program
// string tables read by the portable reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/pe/pe_string_table.h"
#include "vidkit/platform/crash_guard.h"
#include "vidkit/platform/debug_output.h"
#include "vidkit/platform/profile.h"

namespace {

using vidkit::CrashKind;
using vidkit::GuardResult;

// Clears the process-wide crash flags before each test, so every test starts from a state where no
// kind has been reported.
class GuardedFaults : public ::testing::Test {
 protected:
  void SetUp() override { vidkit::crash_flags_clear_for_testing(); }
};

// volatile stops the compiler from removing or reordering the write, so a real access violation
// happens here.
void write_through_null(void*) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// volatile keeps the division from being folded at compile time, so the processor raises the
// integer-divide fault at run time. The context int is never written.
void divide_by_zero(void* context) {
  volatile int zero = 0;
  *static_cast<int*>(context) = 7 / zero;
}

// Source address 16 lies in the unmapped lowest page, so the read faults inside ntdll's
// RtlMoveMemory. The faulting instruction is therefore in a system DLL rather than in this test's
// code.
void fault_inside_ntdll(void*) {
  using MoveMemory = void(WINAPI*)(void*, const void*, SIZE_T);
  auto move = reinterpret_cast<MoveMemory>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlMoveMemory")));
  char target[16];
  move(target, reinterpret_cast<const void*>(16), sizeof target);
}

// EnumWindows calls this once per top-level window, so the fault happens on a stack frame that
// user32 called into.
BOOL CALLBACK faulting_enum_callback(HWND, LPARAM) {
  volatile int* nowhere = nullptr;
  return *nowhere;
}

void fault_in_enum_windows_callback(void*) { EnumWindows(faulting_enum_callback, 0); }

// WM_APP + 1 makes the window procedure fault. WM_APP + 2 answers 42, which shows the window still
// works afterwards.
constexpr UINT kFaultMessage = WM_APP + 1;

LRESULT CALLBACK faulting_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kFaultMessage) {
    volatile int* nowhere = nullptr;
    *nowhere = 2;
  }
  if (message == WM_APP + 2) return 42;
  return DefWindowProcA(window, message, w, l);
}

struct Case {
  const char* name;
  vidkit::GuardedFunction function;
};

TEST_F(GuardedFaults, AreCaughtWhereverTheyHappen) {
  int quotient = 0;
  const Case cases[] = {
      {"null write in our code", write_through_null},
      {"division by zero", divide_by_zero},
      {"inside ntdll's RtlMoveMemory", fault_inside_ntdll},
      {"in a callback from user32's EnumWindows", fault_in_enum_windows_callback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flags are cleared for each case, so each case sees CrashedFirstTime and then Crashed,
    // independently of the cases before it.
    vidkit::crash_flags_clear_for_testing();
    EXPECT_EQ(vidkit::guarded_call(CrashKind::Avi, c.function, &quotient), GuardResult::CrashedFirstTime);
    EXPECT_EQ(vidkit::guarded_call(CrashKind::Avi, c.function, &quotient), GuardResult::Crashed);
  }
}

// SendMessageA to a window on the same thread calls the procedure directly, so the fault unwinds
// back through user32. Afterwards the window must still answer messages normally.
TEST_F(GuardedFaults, AWindowProcedureFaultingUnderSendMessageLeavesAWorkingWindow) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = faulting_window_procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "GuardTestWindow";
  // RegisterClassA returns 0 if the class cannot be registered, for example when it is already
  // registered; the test stops there.
  ASSERT_NE(RegisterClassA(&window_class), 0);
  HWND window = CreateWindowA("GuardTestWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  auto send_fault = [&] { SendMessageA(window, kFaultMessage, 0, 0); };
  EXPECT_EQ(vidkit::guarded_call(CrashKind::DirectShow, send_fault), GuardResult::CrashedFirstTime);
  EXPECT_EQ(SendMessageA(window, WM_APP + 2, 0, 0), 42);
  DestroyWindow(window);
  UnregisterClassA("GuardTestWindow", window_class.hInstance);
}

// C++ exceptions and debugger output both travel as Windows exceptions, so the guard must let them
// continue rather than report them as crashes.
TEST_F(GuardedFaults, ExceptionsThatAreNotFaultsPassThrough) {
  bool caught_throw = false;
  auto throws_and_catches = [&] {
    try {
      throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
      caught_throw = true;
    }
  };
  EXPECT_EQ(vidkit::guarded_call(CrashKind::Stills, throws_and_catches), GuardResult::Completed);
  EXPECT_TRUE(caught_throw);
  // Debugger output is an exception too (continued by the system when no debugger listens).
  auto prints = [] { OutputDebugStringA("guarded debugger output\n"); };
  EXPECT_EQ(vidkit::guarded_call(CrashKind::SkarnReading, prints), GuardResult::Completed);
  EXPECT_FALSE(vidkit::crash_reported(CrashKind::Stills));
}

// Runs as a thread procedure, counting every guarded call that does not complete into the int that
// context points at.
DWORD WINAPI fault_many_times(void* context) {
  int* count = static_cast<int*>(context);
  for (int round = 0; round < 250; ++round)
    *count += vidkit::guarded_call(CrashKind::ZervaSkipping, write_through_null, nullptr) != GuardResult::Completed;
  return 0;
}

TEST_F(GuardedFaults, AreCaughtOnEveryThreadAtOnce) {
  constexpr int kThreads = 4;
  int caught[kThreads] = {};
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) threads[i] = CreateThread(nullptr, 0, fault_many_times, &caught[i], 0, nullptr);
  // Waits for all four threads, for at most 60 seconds, before their counts are read.
  WaitForMultipleObjects(kThreads, threads, TRUE, 60000);
  for (int i = 0; i < kThreads; ++i) {
    CloseHandle(threads[i]);
    EXPECT_EQ(caught[i], 250);
  }
}

// ---- profile file ----

// The prefix's win.ini holds the keys before the first profile read of the process. They go in a
// section of this test's own: other tests of the run share the prefix and write the tools'
// sections (the Skarn log switch, the frame writer's JPEG level) while this one runs.
constexpr char kSection[] = "vidkit profile test";

// Reads the whole win.ini from the Windows directory and appends this test's section only if its
// header is missing, so repeated runs do not add duplicate sections.
void write_profile_keys() {
  char folder[MAX_PATH];
  GetWindowsDirectoryA(folder, MAX_PATH);
  std::string path = std::string(folder) + "\\win.ini";
  std::ifstream existing(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
  existing.close();
  if (text.find(std::string("[") + kSection + "]") != std::string::npos) return;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "\r\n[" << kSection << "]\r\nDebug=1\r\nJPEGLevel=75\r\nZervaQuickPlay=/q /l\r\n"
         "Negative=-5\r\nWords=seventy\r\n";
}

// A non-numeric value ("seventy") reads as 0 rather than the default, and only a missing key gives
// the default. profile_string returns the number of characters copied without the terminator, and
// a 4-byte buffer keeps 3 characters plus the terminator.
TEST(Profile, ReadsTheKeysOfTheProfileFile) {
  write_profile_keys();
  EXPECT_EQ(vidkit::profile_int(kSection, "Debug", 0), 1);
  EXPECT_EQ(vidkit::profile_int(kSection, "JPEGLevel", 100), 75);
  EXPECT_EQ(vidkit::profile_int(kSection, "Negative", 0), -5);
  EXPECT_EQ(vidkit::profile_int(kSection, "Words", 9), 0);
  EXPECT_EQ(vidkit::profile_int(kSection, "Absent", 9), 9);
  char text[64];
  EXPECT_EQ(vidkit::profile_string(kSection, "ZervaQuickPlay", "", text, sizeof text), 5u);
  EXPECT_STREQ(text, "/q /l");
  EXPECT_EQ(vidkit::profile_string(kSection, "Absent", "fallback", text, sizeof text), 8u);
  EXPECT_STREQ(text, "fallback");
  char small[4];
  vidkit::profile_string(kSection, "ZervaQuickPlay", "", small, sizeof small);
  EXPECT_STREQ(small, "/q ");
}

// ---- debugger output ----

std::vector<std::string>* g_debug_lines = nullptr;

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C, with ExceptionInformation[1] pointing at the
// text. Returning EXCEPTION_CONTINUE_EXECUTION resumes the caller. Any other exception, or a call
// made while no list is set, is passed on to later handlers.
LONG CALLBACK capture_debug_output(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || g_debug_lines == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  g_debug_lines->push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(DebugOutput, ReachesTheDebuggerInOrder) {
  std::vector<std::string> lines;
  g_debug_lines = &lines;
  // First argument 1 puts this handler at the front of the vectored handler list, so it sees the
  // output before other handlers do.
  void* handler = AddVectoredExceptionHandler(1, capture_debug_output);
  vidkit::debug_output("SkarnOpen - file: ");
  vidkit::debug_output("x.skn");
  vidkit::debug_output("\r\n");
  // The handler is removed and the list pointer cleared before the check, so debugger output from
  // later tests is not captured into a dead local.
  RemoveVectoredExceptionHandler(handler);
  g_debug_lines = nullptr;
  EXPECT_EQ(lines, (std::vector<std::string>{"SkarnOpen - file: ", "x.skn", "\r\n"}));
}

// ---- program string tables ----

TEST(ProgramStrings, ThePortableReaderAgreesWithTheSystemOnThisProgram) {
  // Reads this test program's own file and, for string ids 1, 16 and 17 (which lie in two
  // different 16-string blocks), compares the portable reader's first slot with what LoadStringA
  // returns.
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (uint32_t id : {1u, 16u, 17u}) {
    SCOPED_TRACE(id);
    char expected[256] = {};
    int length = LoadStringA(GetModuleHandleA(nullptr), id, expected, sizeof expected);
    ASSERT_GT(length, 0);
    pe::StringLookup lookup = pe::find_string_resource(program.data(), program.size(), id);
    // An empty error string means the lookup succeeded.
    ASSERT_EQ(lookup.error, "");
    ASSERT_FALSE(lookup.slots.empty());
    EXPECT_EQ(pe::read_string(program.data(), lookup.slots[0]), expected);
  }
}

}  // namespace
