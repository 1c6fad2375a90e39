// zervaplay in a long run, watched from outside: the real player plays a list of small movies
// with sound on loop many times, through each sound output, while this program samples the
// player's handle count and memory. After the first rounds nothing may grow; the player must
// end by itself with exit code 0, and its sound must have reached the sound device.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound_capture.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFramesPerSecond = 30;
constexpr uint32_t kRounds = 12;           // plays of the whole list (ZERVA_SOAK_ROUNDS for a longer run)
constexpr DWORD kSamplePeriodMs = 200;     // between two looks at the player
constexpr DWORD kRunLimitMs = 120000;      // a player still running then has hung (scaled with the rounds)

uint32_t rounds() {
  const char* setting = std::getenv("ZERVA_SOAK_ROUNDS");
  int wanted = setting ? std::atoi(setting) : 0;
  return wanted > 0 ? static_cast<uint32_t>(wanted) : kRounds;
}

// What may grow between the early rounds and the later ones without counting as a leak, from
// measurement under Wine 8: the handle count stays flat once playing (+1 at most); private
// memory and the working set wander by about 100 KiB from sample to sample and creep up by about
// 10 KiB a round with either sound output (the same on longer runs of 60 rounds: about 600 KiB
// over 100 s, not levelling off, with no handle growth). The limits leave room for that over
// the rounds of one run. A leak of a handle per movie opened (18 opens in the later half) or of
// 30 KiB or more per open (a picture or sound buffer of any real movie) exceeds them; smaller
// allocations are the native soak's to count exactly.
constexpr long long kHandleTolerance = 3;
constexpr long long kPrivateBytesTolerance = 512 * 1024;
constexpr long long kWorkingSetTolerance = 1024 * 1024;

std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A movie of flat frames whose brightness steps with the frame number, and a tone for its
// whole length (a different pitch per movie).
std::vector<uint8_t> movie_with_sound(uint32_t width, uint32_t height, uint32_t frames, double pitch) {
  zrvenc::MovieSpec recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.rate_numerator = kFramesPerSecond;
  for (uint32_t n = 1; n <= frames; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = width;
    video.height = height;
    video.luma.blocks.assign((width / 8) * (height / 8), zrvenc::blocks::fill(static_cast<uint8_t>(16 + 8 * n)));
    video.colour1.blocks.assign((width / 16) * (height / 16), zrvenc::blocks::fill(100));
    video.colour2.blocks.assign((width / 16) * (height / 16), zrvenc::blocks::fill(160));
    zrvenc::FrameSpec frame;
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    recipe.frames.push_back(frame);
  }
  std::vector<int16_t> sound;
  for (uint32_t i = 0; i < kRate * frames / kFramesPerSecond; ++i) {
    double level = 8000 * std::sin(2 * 3.14159265358979 * pitch * i / kRate);
    sound.push_back(static_cast<int16_t>(std::lround(level)));
    sound.push_back(static_cast<int16_t>(std::lround(level)));
  }
  zrvenc::AudioTrackOptions options;
  options.rate = kRate;
  options.channels = 2;
  zrvenc::AudioTrack track;
  EXPECT_EQ(zrvenc::encode_audio_track(sound.data(), sound.size(), options, kFramesPerSecond, 1, &track), "");
  zrvenc::attach_audio_track(track, 0, &recipe);
  return zrvenc::write_movie(recipe);
}

// The player's handles. Wine 8 answers 0 to GetProcessHandleCount for another process, so the
// count then comes from the system's list of every process's handles.
DWORD handle_count(HANDLE process) {
  DWORD count = 0;
  if (GetProcessHandleCount(process, &count) && count) return count;
  struct HandleEntry {
    ULONG owner;
    BYTE type;
    BYTE flags;
    USHORT value;
    void* object;
    ULONG access;
  };
  struct HandleList {
    ULONG count;
    HandleEntry entry[1];
  };
  using QuerySystem = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QuerySystem>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  if (!query) return 0;
  std::vector<uint8_t> list(1 << 16);
  LONG status;
  ULONG needed = 0;
  while ((status = query(kSystemHandleInformation, list.data(), static_cast<ULONG>(list.size()), &needed)) == kLengthMismatch &&
         list.size() < (64u << 20))
    list.resize(std::max<size_t>(list.size() * 2, needed));
  if (status < 0) return 0;
  ULONG entries = *reinterpret_cast<ULONG*>(list.data());
  const size_t first = offsetof(HandleList, entry);
  if (first + size_t{entries} * sizeof(HandleEntry) > list.size()) return 0;
  DWORD owner = GetProcessId(process);
  const auto* entry = reinterpret_cast<const HandleEntry*>(list.data() + first);
  for (ULONG i = 0; i < entries; ++i) count += entry[i].owner == owner;
  return count;
}

// Memory the player holds for itself. Wine 8 answers 0 for another process's PrivateUsage; its
// PagefileUsage there is the process's anonymous memory (resident or swapped), which holds the
// Windows heaps and what Wine's Unix side allocates alike.
long long private_bytes(const PROCESS_MEMORY_COUNTERS_EX& counters) {
  return static_cast<long long>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage);
}

struct Sample {
  DWORD ms = 0;  // since the player started
  DWORD handles = 0;
  long long private_bytes = 0;
  long long working_set = 0;
};

struct PlayerRun {
  bool started = false;
  bool ended_by_itself = false;
  DWORD exit_code = 0;
  std::vector<Sample> samples;
};

// Starts the player and looks at it every sample period until it ends (or the run limit passes,
// when it is ended and counts as hung). The wait for each sample is the wait for the player's
// end, so a player that ends is seen at once.
PlayerRun watch_player(const std::string& command_line, DWORD limit_ms) {
  PlayerRun run;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return run;
  run.started = true;
  CloseHandle(process.hThread);
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= limit_ms) {
      TerminateProcess(process.hProcess, 124);
      WaitForSingleObject(process.hProcess, 10000);
      break;
    }
    if (WaitForSingleObject(process.hProcess, std::min(kSamplePeriodMs, limit_ms - elapsed)) == WAIT_OBJECT_0) {
      run.ended_by_itself = true;
      break;
    }
    Sample sample;
    sample.ms = GetTickCount() - start;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
      continue;  // the player is ending
    sample.handles = handle_count(process.hProcess);
    sample.private_bytes = private_bytes(memory);
    sample.working_set = static_cast<long long>(memory.WorkingSetSize);
    run.samples.push_back(sample);
  }
  GetExitCodeProcess(process.hProcess, &run.exit_code);
  CloseHandle(process.hProcess);
  return run;
}

// The largest of a measure over the samples taken between two fractions of the list's play. The
// list ends some seconds before the player does: the closing clip (2.25 s) follows on a surface
// of its own size, and the player then takes its window down; those seconds are left out.
constexpr DWORD kClosingMs = 5000;
template <typename Measure>
long long peak(const PlayerRun& run, double from, double to, Measure measure) {
  DWORD last = run.samples.empty() ? 0 : run.samples.back().ms;
  DWORD list_ms = last > kClosingMs ? last - kClosingMs : 0;
  long long most = -1;
  for (const Sample& sample : run.samples)
    if (sample.ms >= from * list_ms && sample.ms <= to * list_ms) most = std::max(most, measure(sample));
  return most;
}

class PlayerSoakTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sound_capture::capture_path().empty()) << "run under cmake/wine-run.sh";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "zerva_soak_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    // Three movies of different sizes (the player's surface grows once and is then reused) and
    // lengths, each with its own tone.
    const struct {
      uint32_t width, height, frames;
      double pitch;
    } movies[] = {{64, 48, 15, 440}, {96, 64, 12, 660}, {48, 32, 18, 330}};
    for (const auto& movie : movies) {
      std::string path = folder_ + "\\movie" + std::to_string(movies_.size() + 1) + ".zrv";
      ASSERT_TRUE(zrvenc::write_file(path, movie_with_sound(movie.width, movie.height, movie.frames, movie.pitch)));
      movies_.push_back(path);
    }
  }
  void TearDown() override {
    for (const std::string& path : movies_) DeleteFileA(path.c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::string folder_;
  std::vector<std::string> movies_;
};

// The list played on loop, /J so that a window that never gets the focus on a bare display
// still plays.
TEST_P(PlayerSoakTest, ListOnLoopLeavesNothingBehind) {
  std::string command = "\"";
  command += windows_path(ZERVAPLAY_PATH);
  command += '"';
  for (const std::string& movie : movies_) command += " \"" + movie + "\"";
  command += " /L" + std::to_string(rounds()) + " /J " + GetParam();
  std::string capture = sound_capture::capture_path();
  DeleteFileA(capture.c_str());

  DWORD limit_ms = kRunLimitMs / kRounds * std::max(kRounds, rounds());
  PlayerRun run = watch_player(command, limit_ms);
  ASSERT_TRUE(run.started) << "cannot start " << command;
  EXPECT_TRUE(run.ended_by_itself) << "still playing after " << limit_ms << " ms";
  EXPECT_EQ(run.exit_code, 0u);
  ASSERT_GE(run.samples.size(), 20u) << "too short a run to judge";

  // The run's course, for the record: one line a second.
  DWORD next = 0;
  for (const Sample& sample : run.samples) {
    if (sample.ms < next) continue;
    next = sample.ms + 1000;
    std::printf("%6lu ms: %3lu handles, private %6lld KiB, working set %6lld KiB\n", static_cast<unsigned long>(sample.ms),
                static_cast<unsigned long>(sample.handles), sample.private_bytes / 1024, sample.working_set / 1024);
  }

  // The first quarter of the list's play is the player starting and Wine filling its caches;
  // the second quarter (a few rounds in) is the level the rest must keep.
  auto handles = [](const Sample& s) { return static_cast<long long>(s.handles); };
  auto private_bytes = [](const Sample& s) { return s.private_bytes; };
  auto working_set = [](const Sample& s) { return s.working_set; };
  long long early_handles = peak(run, 0.25, 0.5, handles), late_handles = peak(run, 0.5, 1.0, handles);
  long long early_private = peak(run, 0.25, 0.5, private_bytes), late_private = peak(run, 0.5, 1.0, private_bytes);
  long long early_set = peak(run, 0.25, 0.5, working_set), late_set = peak(run, 0.5, 1.0, working_set);
  std::printf("peaks, rounds 2nd quarter -> 2nd half: handles %lld -> %lld, private %lld -> %lld KiB, working set %lld -> %lld KiB\n",
              early_handles, late_handles, early_private / 1024, late_private / 1024, early_set / 1024, late_set / 1024);
  EXPECT_LE(late_handles, early_handles + kHandleTolerance);
  EXPECT_LE(late_private, early_private + kPrivateBytesTolerance);
  EXPECT_LE(late_set, early_set + kWorkingSetTolerance);

  sound_capture::Capture heard = sound_capture::read_capture();
  size_t loud = std::count_if(heard.samples.begin(), heard.samples.end(), [](int16_t s) { return std::abs(s) > 1000; });
  std::printf("sound: %zu samples at %u Hz, %u channels, %zu loud\n", heard.samples.size(), heard.rate, heard.channels, loud);
  EXPECT_GT(loud, 0u) << "the movies' tones reached the sound device";
}

INSTANTIATE_TEST_SUITE_P(SoundOutputs, PlayerSoakTest, ::testing::Values("", "/Z"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] ? "WaveOut" : "DirectSound");
                         });

}  // namespace
