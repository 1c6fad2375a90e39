/*
 * Keeps one timer state, shared by the whole process and guarded by timer_lock. The first
 * QELTimerRead records the counter origin and the tick count and answers 0. Later reads turn the
 * counter into milliseconds and correct them by the tick count when the two drift apart.
 * timer_set_source resets the state, so the next read starts again from 0.
 */
#include "decoder/core/timer.h"

#include <mutex>

#include "os/os.h"

namespace zerva {
namespace {

struct TimerState {
  const ClockSource* source = &system_clock_source();
  bool started = false;
  uint64_t frequency = 0;
  uint64_t first_counter = 0;
  uint32_t last_result = 0;
  uint32_t last_tick = 0;
  int32_t correction = 0;
};

std::mutex timer_lock;
TimerState timer;

uint32_t counter_ms(const TimerState& state, uint64_t counter) {
  // Whole seconds and the remainder apart, so that the product cannot overflow.
  uint64_t elapsed = counter - state.first_counter;
  // Example: frequency 3,000,000 and elapsed 4,500,000 give 1 x 1000 + 1,500,000 x 1000 /
  // 3,000,000 = 1500 ms.
  uint64_t ms = elapsed / state.frequency * 1000 + elapsed % state.frequency * 1000 / state.frequency;
  return static_cast<uint32_t>(ms + static_cast<uint64_t>(static_cast<int64_t>(state.correction)));
}

}  // namespace

const ClockSource& system_clock_source() {
  static const ClockSource source = {os::performance_frequency, os::performance_counter,
                                     os::tick_count, os::multimedia_time};
  return source;
}

void timer_set_source(const ClockSource* source) {
  std::lock_guard<std::mutex> hold(timer_lock);
  timer = TimerState{};
  timer.source = source ? source : &system_clock_source();
}

}  // namespace zerva

extern "C" uint32_t QELTimerRead() {
  using namespace zerva;
  std::lock_guard<std::mutex> hold(timer_lock);
  const ClockSource& source = *timer.source;
  if (!timer.started) {
    timer.started = true;
    timer.frequency = source.performance_frequency();
    // started stays set with frequency 0, so every later call also takes the multimedia time.
    if (!timer.frequency) return source.multimedia_time();
    timer.first_counter = source.performance_counter();
    timer.last_tick = source.tick_count();
    timer.last_result = 0;
    return 0;
  }
  if (!timer.frequency) return source.multimedia_time();

  uint32_t t = counter_ms(timer, source.performance_counter());
  uint32_t tick = source.tick_count();
  // Tick-count progress minus counter progress since the last accepted reading.
  int32_t disagreement = static_cast<int32_t>((tick - timer.last_tick) - (t - timer.last_result));
  if (disagreement > 200 || disagreement < -200) {
    timer.correction += disagreement;
    t += static_cast<uint32_t>(disagreement);
  }
  // An unsigned gap this large means t is behind the last result, for example 990 after 1000. The
  // old result is answered and the state is left unchanged.
  if (t - timer.last_result > 0xC0000000u) return timer.last_result;
  timer.last_result = t;
  timer.last_tick = tick;
  return t;
}

uint32_t zerva::read_timer() { return QELTimerRead(); }
