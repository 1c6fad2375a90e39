// Native builds catch no processor faults: a fault in a native library ends the process as it
// would anywhere else. What remains is the seam: guard_raise_fault() inside a guarded call comes
// back to the guard, so the first-time bookkeeping, nesting and threads are tested natively.
#include <csetjmp>
#include <cstdlib>

#include "vidkit/platform/guard_backend.h"

namespace vidkit::guard_backend {

namespace {

struct Frame {
  std::jmp_buf jump;
  Frame* outer;
};

thread_local Frame* t_innermost = nullptr;

}  // namespace

bool run_armed(GuardedFunction function, void* context) {
  Frame frame;
  frame.outer = t_innermost;
  if (setjmp(frame.jump) != 0) {
    t_innermost = frame.outer;
    return false;
  }
  t_innermost = &frame;
  function(context);
  t_innermost = frame.outer;
  return true;
}

void raise_fault() {
  // Outside a guard a fault ends the process, as a real one would.
  if (t_innermost == nullptr) std::abort();
  std::longjmp(t_innermost->jump, 1);
}

}  // namespace vidkit::guard_backend
