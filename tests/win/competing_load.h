// A busy machine for the timing tests: one thread per processor, at normal priority, spinning
// for as long as the load lives. Playback must keep time while other work takes every core.
// ZERVA_TIMING_LOAD=0 leaves the machine alone (to measure the same tests without load).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace competing_load {

inline bool wanted() {
  const char* setting = std::getenv("ZERVA_TIMING_LOAD");
  return !setting || std::strcmp(setting, "0") != 0;
}

class CompetingLoad {
 public:
  CompetingLoad() {
    if (!wanted()) return;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    DWORD processors = system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1;
    for (DWORD i = 0; i < processors; ++i) {
      HANDLE thread = CreateThread(nullptr, 0, spin, this, 0, nullptr);
      if (!thread) continue;
      SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
      threads_.push_back(thread);
    }
  }
  ~CompetingLoad() {
    stop_.store(true);
    for (HANDLE thread : threads_) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }
  CompetingLoad(const CompetingLoad&) = delete;
  CompetingLoad& operator=(const CompetingLoad&) = delete;

  size_t threads() const { return threads_.size(); }

 private:
  static DWORD WINAPI spin(void* raw) {
    auto* load = static_cast<CompetingLoad*>(raw);
    volatile uint64_t work = 1;
    while (!load->stop_.load(std::memory_order_relaxed))
      for (int i = 0; i < 10000; ++i) work = work * 6364136223846793005ull + 1442695040888963407ull;
    return 0;
  }

  std::atomic<bool> stop_{false};
  std::vector<HANDLE> threads_;
};

}  // namespace competing_load
