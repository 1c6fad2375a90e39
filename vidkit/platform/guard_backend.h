// The platform half of the crash guard: runs a function with the calling thread's guard armed.
#pragma once

#include "vidkit/platform/crash_guard.h"

namespace vidkit::guard_backend {

// True when the function returned, false when a fault brought control back.
bool run_armed(GuardedFunction function, void* context);

[[noreturn]] void raise_fault();

}  // namespace vidkit::guard_backend
