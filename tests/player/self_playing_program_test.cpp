// A real program carrying the player's resources, packed by zrvpack and run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

// Runs the command line and answers its exit code and what it printed.
int run(const std::string& command_line, std::string* output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string mutable_line = command_line;
  BOOL started = CreateProcessA(nullptr, mutable_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return -1;
  }
  output->clear();
  char block[4096];
  DWORD got;
  while (ReadFile(read_end, block, sizeof block, &got, nullptr) && got > 0) output->append(block, got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // Console output may end lines with CR LF.
  std::string text;
  for (char c : *output)
    if (c != '\r') text += c;
  *output = text;
  return static_cast<int>(code);
}

std::string in_quotes(const std::string& path) { return "\"" + path + "\""; }

std::vector<uint8_t> small_movie() {
  zrvenc::MovieSpec recipe;
  recipe.width = 16;
  recipe.height = 16;
  zrvenc::FrameSpec frame;
  frame.video.assign(24, 7);
  recipe.frames.push_back(frame);
  return zrvenc::write_movie(recipe);
}

TEST(SelfPlayingProgram, ThePlayerResourcesCarryAnEmptyPaddedLine) {
  std::string output;
  EXPECT_EQ(run(in_quotes(ZERVA_PROBE_PROGRAM) + " movie /L3", &output), 0);
  EXPECT_EQ(output, "line: \nstored: 511\nlist: movie\nloops: 3\nscreensaver: 0\n");
  EXPECT_EQ(run(in_quotes(ZERVA_PROBE_PROGRAM), &output), 1);
  EXPECT_EQ(output, "line: \nstored: 511\nusage\n");
}

TEST(SelfPlayingProgram, PackedProgramReadsItsEmbeddedLine) {
  temp_files::TempDir dir;
  std::string movie = dir.write("movie.zrv", small_movie());
  std::string packed = dir.file("packed.exe");
  std::string output;
  ASSERT_EQ(run(in_quotes(ZERVA_ZRVPACK) + " " + in_quotes(ZERVA_PROBE_PROGRAM) + " " + in_quotes(movie) + " " +
                    in_quotes(packed) + " /l /r",
                &output),
            0)
      << output;
  WIN32_FILE_ATTRIBUTE_DATA probe_file;
  ASSERT_TRUE(GetFileAttributesExA(ZERVA_PROBE_PROGRAM, GetFileExInfoStandard, &probe_file));
  const std::string offset = std::to_string(probe_file.nFileSizeLow);

  EXPECT_EQ(run(in_quotes(packed) + " /-l", &output), 0);
  EXPECT_EQ(output, "line: :" + offset + " /l /r\nstored: 511\nlist: :" + offset + "\nloops: 1\nscreensaver: 0\n");
  // Joined without a separator, a movie name makes /r an unknown switch.
  EXPECT_EQ(run(in_quotes(packed) + " other", &output), 1);
  EXPECT_EQ(output, "line: :" + offset + " /l /r\nstored: 511\nusage\n");

  // The movie reads back from the packed program at the embedded offset.
  EXPECT_EQ(run(in_quotes(ZERVA_ZRVINFO) + " " + in_quotes(packed + "|" + offset), &output), 0) << output;
  EXPECT_NE(output.find("picture          16 x 16"), std::string::npos) << output;

  // Named as a screensaver, the program ignores its command line but for the start-up code.
  std::string saver = dir.file("packed.scr");
  ASSERT_TRUE(CopyFileA(packed.c_str(), saver.c_str(), FALSE));
  EXPECT_EQ(run(in_quotes(saver) + " /s", &output), 0);
  EXPECT_EQ(output, "line: :" + offset + " /l /r\nstored: 511\nlist: :" + offset + "\nloops: 0\nscreensaver: 2\n");

  // A line longer than the resource holds is refused.
  std::string too_long = dir.file("too_long.exe");
  EXPECT_EQ(run(in_quotes(ZERVA_ZRVPACK) + " " + in_quotes(ZERVA_PROBE_PROGRAM) + " " + in_quotes(movie) + " " +
                    in_quotes(too_long) + " /X" + std::string(510, '1'),
                &output),
            1);
  EXPECT_EQ(GetFileAttributesA(too_long.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
