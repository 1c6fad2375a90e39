// A vectored exception handler sees a fault before any frame handler. While the faulting
// thread's guard is armed it moves the thread to land(), which jumps back to the guard's
// __builtin_setjmp (mingw has no __try). Faults outside a guard, and every other exception
// (C++ throws, debugger output), pass on untouched.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "vidkit/platform/guard_backend.h"

namespace vidkit::guard_backend {

namespace {

struct Frame {
  void* jump[5];  // __builtin_setjmp's buffer
  Frame* outer;
};

// volatile: the store that arms the guard must reach memory before the call (without it the
// compiler dropped the store and the fault went unhandled).
thread_local Frame* volatile t_innermost = nullptr;

bool is_caught(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return true;
    default:
      return false;
  }
}

[[noreturn]] __attribute__((noinline)) void land() {
  Frame* frame = t_innermost;
  __builtin_longjmp(frame->jump, 1);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* pointers) {
  if (!is_caught(pointers->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  if (t_innermost == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* context = pointers->ContextRecord;
  // land() starts as if just called: the stack aligned as at a function's entry.
#ifdef _WIN64
  context->Rsp = (context->Rsp & ~DWORD64{15}) - 8;
  context->Rip = reinterpret_cast<DWORD64>(&land);
#else
  context->Esp = (context->Esp & ~DWORD{15}) - 4;
  context->Eip = reinterpret_cast<DWORD>(&land);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] { AddVectoredExceptionHandler(1, on_exception); });
}

}  // namespace

__attribute__((noinline)) bool run_armed(GuardedFunction function, void* context) {
  install_handler();
  Frame frame;
  frame.outer = t_innermost;
  if (__builtin_setjmp(frame.jump) != 0) {
    t_innermost = frame.outer;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return false;
  }
  t_innermost = &frame;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  function(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_innermost = frame.outer;
  return true;
}

void raise_fault() {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
  // Outside a guard nothing catches the fault above; should a handler continue it, end here.
  std::abort();
}

}  // namespace vidkit::guard_backend
