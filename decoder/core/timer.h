// The one millisecond clock of the system: monotonic, unsigned 32-bit, counted from its first
// reading. It follows the performance counter but trusts the tick count when the two disagree
// by more than 200 ms (some machines' counters jump).
#pragma once

#include <cstdint>

extern "C" uint32_t QELTimerRead();

#include "decoder/core/timer_read.h"

namespace zerva {

// Where the timer's readings come from. Tests install their own to drive time by hand.
struct ClockSource {
  uint64_t (*performance_frequency)();  // 0 = no performance counter
  uint64_t (*performance_counter)();
  uint32_t (*tick_count)();
  uint32_t (*multimedia_time)();
};

const ClockSource& system_clock_source();

// Installs a source (null = the system's) and starts the timer afresh: the next reading is 0.
void timer_set_source(const ClockSource* source);

}  // namespace zerva
