// The reader on Windows: the Skarn/Debug value of the prefix's win.ini switches the log lines on,
// each line reaches the debugger in its pieces, and a movie appended to a program is read through
// a Windows file handle that the reader leaves open.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skarn_builder.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace {

namespace sb = skarn_builder;
using namespace vidkit::skarn;

// Points at the vector that capture fills. It is set only while debugger_lines runs a call and is
// null otherwise, so print events outside a capture pass on untouched.
std::vector<std::string>* g_lines = nullptr;

// A vectored handler for the exception that debugger output raises. The record's second
// information word points at the text, which is copied into g_lines at once.
LONG CALLBACK capture(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  // Other exceptions, and print events when no capture is running, go on to the next handler.
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || !g_lines) return EXCEPTION_CONTINUE_SEARCH;
  // Each output call yields one entry, so a log line written in several calls arrives as several
  // pieces, as the tests expect.
  g_lines->push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
  // Resuming execution lets the output call return normally once the text is recorded.
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The debugger output of one call, in its pieces.
template <typename Call>
std::vector<std::string> debugger_lines(Call call) {
  std::vector<std::string> lines;
  g_lines = &lines;
  // The first argument 1 puts capture ahead of handlers already registered, so it sees the print
  // events first.
  void* handler = AddVectoredExceptionHandler(1, capture);
  call();
  // The handler is removed before g_lines is cleared, while lines is still alive, so capture never
  // writes through a stale pointer.
  RemoveVectoredExceptionHandler(handler);
  g_lines = nullptr;
  return lines;
}

// The stream closes when out leaves scope, so the file is complete before the reader opens it.
void write(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes at at, low byte first; at + 4 must not pass the end. For example, v =
// 0x7FFFFFFF at 12 stores FF FF FF 7F in bytes 12 to 15.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds three frames of 16 x 8 = 128 picture bytes. Frame f is filled with f + 1, and every third
// byte from 0 is set to 7f, so frame 1 begins 7, 2, 2, 7.
sb::Movie small_movie() {
  sb::Movie m;
  m.width = 16;
  m.stored_height = 8;
  m.frame_count = 3;
  for (uint32_t f = 0; f < 3; ++f) {
    sb::Frame frame;
    frame.picture.assign(128, static_cast<uint8_t>(f + 1));
    for (size_t i = 0; i < 128; i += 3) frame.picture[i] = static_cast<uint8_t>(7 * f);
    frame.runs = sb::runs_of(sb::kFull, 8);
    m.frames.push_back(frame);
  }
  return m;
}

// Before the process's first open: logging on through the profile.
struct LogEnvironment : ::testing::Environment {
  // Runs once before any test. The section is appended only when "[Skarn]" is missing, so repeated
  // runs add no second copy, and an existing section is left as it stands.
  void SetUp() override {
    char folder[MAX_PATH];
    GetWindowsDirectoryA(folder, MAX_PATH);
    std::string path = std::string(folder) + "\\win.ini";
    std::ifstream existing(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
    existing.close();
    if (text.find("[Skarn]") == std::string::npos) {
      std::ofstream out(path, std::ios::binary | std::ios::app);
      // The leading line break keeps the new section on its own line when the file does not end in
      // one.
      out << "\r\n[Skarn]\r\nDebug=1\r\n";
    }
  }
};
// Registered from a namespace-scope initializer, so the environment is in place before the tests
// run; gtest takes ownership of it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

TEST(SkarnLog, OpenAndCloseLinesInPieces) {
  std::vector<uint8_t> movie = sb::build(small_movie()).bytes;
  write("log_good.skn", movie);
  SkarnMovie* opened = nullptr;
  std::vector<std::string> lines = debugger_lines([&] { opened = SkarnOpen("log_good.skn", 0, 0); });
  ASSERT_NE(opened, nullptr);
  // The reader prints the movie's address as a decimal number, which to_string of the uintptr_t
  // reproduces.
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(opened));
  EXPECT_EQ(lines, (std::vector<std::string>{"SkarnOpen - file: ", "log_good.skn", "\r\n", "SkarnOpen returned: ",
                                             address, "\r\n"}));
  lines = debugger_lines([&] { SkarnClose(opened); });
  EXPECT_EQ(lines, (std::vector<std::string>{"SkarnClose: ", address, "\r\n"}));
}

TEST(SkarnLog, EachFailureHasItsLine) {
  std::vector<uint8_t> good = sb::build(small_movie()).bytes;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string line;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> wrong = good;
  // Spoiling the first byte makes the signature check fail.
  wrong[0] = 'X';
  cases.push_back({"log_wrong.skn", wrong, "Wasn't a Skarn file\r\n"});
  std::vector<uint8_t> no_frames = good;
  // The word at offset 12 is the one whose values 0 and 0x7FFFFFFF give the two frame lines
  // expected below.
  put32(no_frames, 12, 0);
  cases.push_back({"log_empty.skn", no_frames, "Skarn movie without frames\r\n"});
  std::vector<uint8_t> many_frames = good;
  put32(many_frames, 12, 0x7FFFFFFF);
  // Frame tables larger than the file are refused before anything is allocated.
  cases.push_back({"log_tables.skn", many_frames, "Skarn frame tables run past the end of the file\r\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, c.bytes);
    SkarnMovie* movie = nullptr;
    std::vector<std::string> lines = debugger_lines([&] { movie = SkarnOpen(c.name, 0, 0); });
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"SkarnOpen - file: ", c.name, "\r\n", c.line}));
  }
  // Tree data and frame sizes beyond the file are cut to it: such movies open (their reads fail
  // later) instead of asking for gigabytes.
  std::vector<uint8_t> huge_trees = good;
  // 0xFFFFFFF0 at offset 52 and 0xFFFFFFFC at offset 104 are far beyond the file's size, yet the
  // open must still succeed and log its address.
  put32(huge_trees, 52, 0xFFFFFFF0u);
  std::vector<uint8_t> huge_frame = good;
  put32(huge_frame, 104, 0xFFFFFFFCu);
  for (const Case& c : {Case{"log_trees.skn", huge_trees, ""}, Case{"log_frame.skn", huge_frame, ""}}) {
    SCOPED_TRACE(c.name);
    write(c.name, c.bytes);
    SkarnMovie* movie = nullptr;
    std::vector<std::string> lines = debugger_lines([&] { movie = SkarnOpen(c.name, 0, 0); });
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"SkarnOpen - file: ", c.name, "\r\n", "SkarnOpen returned: ",
                                               std::to_string(reinterpret_cast<uintptr_t>(movie)), "\r\n"}));
    SkarnClose(movie);
  }
  std::vector<std::string> lines = debugger_lines([] { EXPECT_EQ(SkarnOpen("log_missing.skn", 0, 0), nullptr); });
  EXPECT_EQ(lines, (std::vector<std::string>{"SkarnOpen - file: ", "log_missing.skn", "\r\n",
                                             "Couldn't open the Skarn file\r\n"}));
  // The handle's own printed value is not checked, only the count of pieces and the first and last
  // piece.
  lines = debugger_lines([] { EXPECT_EQ(SkarnOpen(INVALID_HANDLE_VALUE, kSkarnOpenByHandle, 0), nullptr); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "SkarnOpen - file handle: ");
  EXPECT_EQ(lines[3], "Couldn't open the Skarn file\r\n");
}

TEST(SkarnHandle, MovieAppendedToAProgramIsReadThroughTheHandle) {
  sb::Movie recipe = small_movie();
  // 7777 filler bytes stand before the movie, so it starts at a non-zero offset in the file.
  std::vector<uint8_t> bytes(7777, 0x90);
  std::vector<uint8_t> movie = sb::build(recipe).bytes;
  bytes.insert(bytes.end(), movie.begin(), movie.end());
  write("appended.exe", bytes);
  // Runs once for each buffer size passed to SkarnOpen: 0 and 1 MiB.
  for (uint32_t buffer : {0u, 1u << 20}) {
    HANDLE file = CreateFileA("appended.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The pointer is set to the movie's first byte before the handle is given to the reader.
    SetFilePointer(file, 7777, nullptr, FILE_BEGIN);
    SkarnMovie* opened = nullptr;
    std::vector<std::string> lines = debugger_lines([&] { opened = SkarnOpen(file, kSkarnOpenByHandle, buffer); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(lines[0], "SkarnOpen - file handle: ");
    EXPECT_EQ(lines[1], std::to_string(reinterpret_cast<uintptr_t>(file)));
    // Both buffers start as 0xEE, so bytes a frame leaves alone compare equal too.
    std::vector<uint8_t> screen(128, 0xEE), expected = screen;
    ASSERT_TRUE(SkarnSetOutput(opened, 0, 0, 16, 8, screen.data()));
    // Makes four decodes over three frames. The fourth shows frame 0 again after the movie wraps,
    // while apply_frame keeps drawing onto the same expected picture.
    for (uint32_t f = 0; f < 4; ++f) {
      SkarnDecodeFrame(opened);
      sb::apply_frame(recipe, recipe.frames[f % 3], expected);
      EXPECT_EQ(screen, expected) << f;
      SkarnAdvanceFrame(opened);
    }
    SkarnClose(opened);
    DWORD read = 0;
    char byte;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // A successful one-byte read after SkarnClose shows the handle was left open for the caller.
    EXPECT_TRUE(ReadFile(file, &byte, 1, &read, nullptr)) << "the caller's handle is still open";
    EXPECT_EQ(read, 1u);
    CloseHandle(file);
  }
}

}  // namespace
