// Crash guard: runs a call into a platform or movie decoder so that a processor fault inside it
// returns a failure instead of ending the process. A crash is reported once per process per
// kind; the flags live here and nowhere else.
//
// The jump back from a fault skips every destructor between the guard and the faulting code, so
// a guarded function holds no objects with destructors; it calls the platform and stores what
// it needs in the context. Guards nest and are per thread. Caught: access violations, in-page
// errors, integer division by zero and overflow, illegal and privileged instructions,
// misalignment and array-bounds faults. Not caught: stack overflow and abort().
#pragma once

#include <cstdint>

namespace vidkit {

enum class CrashKind : uint8_t {
  Avi,
  QuickTime,
  DirectShow,
  Stills,
  Rla,
  SkarnSkipping,
  SkarnReading,
  ZervaSkipping,
  ZervaReading,
  FrameWrite,
  SoundWrite,
};
constexpr int kCrashKindCount = 11;

enum class GuardResult : uint8_t {
  Completed,
  CrashedFirstTime,  // the first crash of its kind in this process: report it
  Crashed,           // a kind already reported
};

using GuardedFunction = void (*)(void* context);

GuardResult guarded_call(CrashKind kind, GuardedFunction function, void* context);

// For a lambda or other callable kept alive by the caller.
template <class Callable>
GuardResult guarded_call(CrashKind kind, Callable& callable) {
  return guarded_call(kind, [](void* context) { (*static_cast<Callable*>(context))(); }, &callable);
}

bool crash_reported(CrashKind kind);

// Raises a fault inside a guarded call: a real processor exception on Windows; natively, where
// faults are not caught, the seam through which the bookkeeping is tested.
[[noreturn]] void guard_raise_fault();

// Tests start from a process without crashes.
void crash_flags_clear_for_testing();

}  // namespace vidkit
