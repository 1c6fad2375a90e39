/*
 * One crash flag per kind, shared by every thread, turns the backend's armed run into a
 * GuardResult.
 */
#include "vidkit/platform/crash_guard.h"

#include <atomic>

#include "vidkit/platform/guard_backend.h"

namespace vidkit {

namespace {

std::atomic<bool> g_crashed[kCrashKindCount];

}  // namespace

GuardResult guarded_call(CrashKind kind, GuardedFunction function, void* context) {
  if (guard_backend::run_armed(function, context)) return GuardResult::Completed;
  // The flag is set and read in one atomic step, so between resets only one faulting call per kind
  // gets CrashedFirstTime.
  bool seen_before = g_crashed[static_cast<int>(kind)].exchange(true);
  return seen_before ? GuardResult::Crashed : GuardResult::CrashedFirstTime;
}

bool crash_reported(CrashKind kind) { return g_crashed[static_cast<int>(kind)].load(); }

void guard_raise_fault() { guard_backend::raise_fault(); }

void crash_flags_clear_for_testing() {
  for (auto& flag : g_crashed) flag.store(false);
}

}  // namespace vidkit
