// The crash guard's bookkeeping: which call reports a crash, nesting, threads. On Windows the
// faults are real processor exceptions; natively they come through the fault seam.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vidkit/platform/crash_guard.h"

namespace {

using vidkit::CrashKind;
using vidkit::GuardResult;

// Lists every kind. The static_assert below stops compilation if a kind is added without being
// listed here.
constexpr CrashKind kAllKinds[] = {
    CrashKind::Avi,           CrashKind::QuickTime,    CrashKind::DirectShow,    CrashKind::Stills,
    CrashKind::Rla,           CrashKind::SkarnSkipping, CrashKind::SkarnReading, CrashKind::ZervaSkipping,
    CrashKind::ZervaReading,  CrashKind::FrameWrite,   CrashKind::SoundWrite,
};
static_assert(std::size(kAllKinds) == vidkit::kCrashKindCount);

// Matches the guarded function shape (one void* context) and raises a fault through the guard's
// own raise call.
void faults(void*) { vidkit::guard_raise_fault(); }
// Increments the int that context points at, so the test can see whether the function ran to
// completion.
void counts(void* context) { ++*static_cast<int*>(context); }

class CrashGuard : public ::testing::Test {
 protected:
  // Crash flags are process-wide and outlive each guarded call, so each test clears them first.
  // Otherwise a "first time" result would depend on which tests ran earlier.
  void SetUp() override { vidkit::crash_flags_clear_for_testing(); }
};

// For each kind: a completed call leaves the flag clear; the first fault returns CrashedFirstTime
// and sets the flag; later faults return Crashed; and normal calls still complete afterwards.
TEST_F(CrashGuard, EachKindReportsItsFirstCrashOnce) {
  for (CrashKind kind : kAllKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    int calls = 0;
    EXPECT_EQ(vidkit::guarded_call(kind, counts, &calls), GuardResult::Completed);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(vidkit::crash_reported(kind));
    EXPECT_EQ(vidkit::guarded_call(kind, faults, nullptr), GuardResult::CrashedFirstTime);
    EXPECT_TRUE(vidkit::crash_reported(kind));
    EXPECT_EQ(vidkit::guarded_call(kind, faults, nullptr), GuardResult::Crashed);
    EXPECT_EQ(vidkit::guarded_call(kind, counts, &calls), GuardResult::Completed);
    EXPECT_EQ(calls, 2);
  }
}

// A fault in one kind sets only that kind's flag, so another kind's first fault is still reported
// as first.
TEST_F(CrashGuard, KindsAreIndependent) {
  EXPECT_EQ(vidkit::guarded_call(CrashKind::Avi, faults, nullptr), GuardResult::CrashedFirstTime);
  for (CrashKind kind : kAllKinds) EXPECT_EQ(vidkit::crash_reported(kind), kind == CrashKind::Avi);
  EXPECT_EQ(vidkit::guarded_call(CrashKind::DirectShow, faults, nullptr), GuardResult::CrashedFirstTime);
}

// With the callable overload, a fault abandons the rest of the callable, but side effects made
// before the fault remain.
TEST_F(CrashGuard, WorkBeforeTheFaultIsKeptAndTheRestSkipped) {
  int steps = 0;
  auto work = [&] {
    ++steps;
    vidkit::guard_raise_fault();
    ++steps;
  };
  EXPECT_EQ(vidkit::guarded_call(CrashKind::Stills, work), GuardResult::CrashedFirstTime);
  EXPECT_EQ(steps, 1);
}

// The inner guard absorbs its own fault, so the outer callable keeps running and completes. The
// outer kind's flag stays clear.
TEST_F(CrashGuard, AnInnerGuardCatchesItsOwnFaultAndTheOuterGoesOn) {
  int after_inner = 0;
  GuardResult inner = GuardResult::Completed;
  auto outer_work = [&] {
    inner = vidkit::guarded_call(CrashKind::SkarnReading, faults, nullptr);
    ++after_inner;
  };
  EXPECT_EQ(vidkit::guarded_call(CrashKind::FrameWrite, outer_work), GuardResult::Completed);
  EXPECT_EQ(inner, GuardResult::CrashedFirstTime);
  EXPECT_EQ(after_inner, 1);
  EXPECT_FALSE(vidkit::crash_reported(CrashKind::FrameWrite));

  // A fault after the inner guard returned belongs to the outer one.
  auto outer_faults_later = [&] {
    int calls = 0;
    vidkit::guarded_call(CrashKind::SkarnReading, counts, &calls);
    vidkit::guard_raise_fault();
  };
  // FrameWrite's flag is still clear after the first half of this test, so this fault is reported
  // to the outer guard as its first.
  EXPECT_EQ(vidkit::guarded_call(CrashKind::FrameWrite, outer_faults_later), GuardResult::CrashedFirstTime);
}

// Eight threads each make 200 completed SoundWrite calls, then fault once under ZervaReading. The
// flag is shared by the whole process, so exactly one of the eight sees CrashedFirstTime and the
// rest see Crashed.
TEST_F(CrashGuard, GuardsArePerThreadAndFlagsProcessWide) {
  std::vector<GuardResult> results(8);
  std::atomic<int> completed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 200; ++round) {
        int calls = 0;
        if (vidkit::guarded_call(CrashKind::SoundWrite, counts, &calls) == GuardResult::Completed && calls == 1)
          ++completed;
      }
      results[i] = vidkit::guarded_call(CrashKind::ZervaReading, faults, nullptr);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(completed.load(), 8 * 200);
  int first = 0;
  for (GuardResult result : results) {
    EXPECT_NE(result, GuardResult::Completed);
    first += result == GuardResult::CrashedFirstTime;
  }
  EXPECT_EQ(first, 1);
}

// The first fault returns CrashedFirstTime and the other 999 return Crashed; both count as caught.
TEST_F(CrashGuard, ManyFaultsInARowAreAllCaught) {
  int caught = 0;
  for (int i = 0; i < 1000; ++i) caught += vidkit::guarded_call(CrashKind::Rla, faults, nullptr) != GuardResult::Completed;
  EXPECT_EQ(caught, 1000);
}

}  // namespace
