// A clock source the tests drive by hand: a performance counter at 1 MHz and a tick count that
// normally advance together, but can be moved apart.
#pragma once

#include <atomic>
#include <cstdint>

#include "decoder/core/timer.h"

namespace testing_clock {

struct FakeClock {
  std::atomic<uint64_t> frequency{1000000};
  std::atomic<uint64_t> counter{5000000000ull};
  std::atomic<uint32_t> ticks{70000};
  std::atomic<uint32_t> multimedia{123456};

  void advance_ms(uint32_t ms) {
    counter += uint64_t{ms} * 1000;
    ticks += ms;
    multimedia += ms;
  }
};

inline FakeClock& fake_clock() {
  static FakeClock clock;
  return clock;
}

inline const zerva::ClockSource& fake_source() {
  static const zerva::ClockSource source = {
      [] { return fake_clock().frequency.load(); }, [] { return fake_clock().counter.load(); },
      [] { return fake_clock().ticks.load(); }, [] { return fake_clock().multimedia.load(); }};
  return source;
}

// Installs the fake clock for the life of a test and puts the system clock back afterwards.
struct ScopedFakeClock {
  ScopedFakeClock() {
    fake_clock().frequency = 1000000;
    zerva::timer_set_source(&fake_source());
  }
  ~ScopedFakeClock() { zerva::timer_set_source(nullptr); }
  FakeClock& clock() { return fake_clock(); }
};

}  // namespace testing_clock
