#include <gtest/gtest.h>

#include "decoder/core/timer.h"
#include "fake_clock.h"
#include "os/os.h"

namespace {

using testing_clock::ScopedFakeClock;

TEST(TimerTest, CountsMillisecondsFromTheFirstReading) {
  ScopedFakeClock fake;
  EXPECT_EQ(QELTimerRead(), 0u);
  fake.clock().advance_ms(15);
  EXPECT_EQ(QELTimerRead(), 15u);
  fake.clock().counter += 999;  // 0.999 ms more: not yet a whole millisecond
  fake.clock().ticks += 1;
  EXPECT_EQ(QELTimerRead(), 15u);
  fake.clock().counter += 1;
  EXPECT_EQ(QELTimerRead(), 16u);
}

TEST(TimerTest, TickCountWinsWhenTheCounterJumps) {
  ScopedFakeClock fake;
  QELTimerRead();
  fake.clock().advance_ms(100);
  ASSERT_EQ(QELTimerRead(), 100u);
  // The counter leaps 5 s while the tick count moves 20 ms: the timer moves about 20 ms.
  fake.clock().counter += 5000000;
  fake.clock().advance_ms(20);
  EXPECT_EQ(QELTimerRead(), 120u);
  // The correction stays: later readings go on from there at the counter's pace.
  fake.clock().advance_ms(10);
  EXPECT_EQ(QELTimerRead(), 130u);
}

TEST(TimerTest, SmallDisagreementsAreLeftAlone) {
  ScopedFakeClock fake;
  QELTimerRead();
  fake.clock().counter += 150000;  // 150 ms on the counter, the tick count stands still
  EXPECT_EQ(QELTimerRead(), 150u);
}

TEST(TimerTest, NeverGoesBackwards) {
  ScopedFakeClock fake;
  QELTimerRead();
  fake.clock().advance_ms(1000);
  ASSERT_EQ(QELTimerRead(), 1000u);
  fake.clock().counter -= 50000;  // the counter steps back 50 ms
  EXPECT_EQ(QELTimerRead(), 1000u);
  uint32_t previous = 0;
  for (int i = 0; i < 100; ++i) {
    fake.clock().advance_ms(i % 3);
    uint32_t now = QELTimerRead();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(TimerTest, WithoutAPerformanceCounterAnswersTheMultimediaTime) {
  ScopedFakeClock fake;
  fake.clock().frequency = 0;
  zerva::timer_set_source(&testing_clock::fake_source());
  EXPECT_EQ(QELTimerRead(), fake.clock().multimedia.load());
  fake.clock().advance_ms(7);
  EXPECT_EQ(QELTimerRead(), fake.clock().multimedia.load());
}

TEST(TimerTest, SystemClockAdvances) {
  zerva::timer_set_source(nullptr);
  uint32_t first = QELTimerRead();
  EXPECT_EQ(first, 0u);
  uint32_t later = first;
  for (int i = 0; i < 1000 && later == first; ++i) {
    os::sleep_ms(1);
    later = QELTimerRead();
  }
  EXPECT_GT(later, first);
}

}  // namespace

#include "decoder/base/cpu_features.h"

namespace {

TEST(CpuFeaturesTest, DetectedOnceMarkedAndRestrictable) {
  uint32_t detected = zerva::detected_cpu_features();
  EXPECT_TRUE(detected & zerva::kCpuDetected);
  EXPECT_EQ(zerva::control_cpu_features(0, 0), zerva::enabled_cpu_features()) << "both masks 0 change nothing";
  // A feature named in both masks ends disabled; one the processor lacks is never enabled.
  uint32_t without_mmx = zerva::control_cpu_features(zerva::kCpuMmx, zerva::kCpuMmx);
  EXPECT_FALSE(without_mmx & zerva::kCpuMmx);
  EXPECT_TRUE(without_mmx & zerva::kCpuDetected);
  uint32_t all = zerva::control_cpu_features(0xFFFFFFFF, 0);
  EXPECT_EQ(all, detected);
}

}  // namespace
