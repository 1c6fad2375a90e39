// Loading QuickTime for Windows at run time and starting it once per process.
#include "vidkit/input/platform/quicktime/win32/quicktime_api_win32.h"

#include <mutex>

namespace vidkit::quicktime {
namespace {

// Loaded by `start` through LoadLibraryA's normal search path; when that fails, GetLastError's
// code is kept in `Session::load_error` for `quicktime_load_error`.
constexpr char kLibraryName[] = "QTMLClient.dll";
// `make_idle_window` registers this class and accepts ERROR_CLASS_ALREADY_EXISTS, so a restart
// after an earlier start can reuse it; `shutdown_quicktime` unregisters it.
constexpr char kIdleClassName[] = "QELQTIDLE";
constexpr UINT_PTR kIdleTimer = 1;
// With a 50 ms period the idle window calls MoviesTask about 20 times a second, but only while its
// thread retrieves messages, for example through `pump_messages`.
constexpr UINT kIdlePeriodMs = 50;

// A failed start stays kFailed for the life of the process, because `shutdown_quicktime` returns
// early unless the state is kRunning.
enum class StartState { kNotTried, kRunning, kFailed };

// Process-wide QuickTime state; `quicktime_api`, `shutdown_quicktime` and the two getters change
// or read it only while holding `lock`.
struct Session {
  std::mutex lock;
  StartState state = StartState::kNotTried;
  HMODULE module = nullptr;
  HWND idle_window = nullptr;
  DWORD load_error = 0;
  // 0 while not running. `sessions_started` only grows, so each successful start gets a fresh
  // nonzero number: start, shutdown, start gives 1 and then 2.
  uint32_t session = 0;
  uint32_t sessions_started = 0;
  QuickTimeApi api = {};
};

// A function-local static, built on the first call; C++ makes that first construction safe when
// several threads call at once.
Session& session() {
  static Session instance;
  return instance;
}

// QuickTime does its background work (streaming, decoding ahead) when it gets idle time.
LRESULT CALLBACK idle_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Only our own timer is handled, and MoviesTask gets a null movie rather than any one reader's
  // movie; other messages go to the default procedure.
  if (message == WM_TIMER && w == kIdleTimer) {
    Session& s = session();
    if (s.state == StartState::kRunning) s.api.MoviesTask(nullptr, 0);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

// The X-macro turns each entry point into a GetProcAddress lookup by its exact name. Every field
// is tried even after a miss, and `all` is false when any one is null.
bool load_entry_points(HMODULE module, QuickTimeApi* api) {
  bool all = true;
#define VIDKIT_QUICKTIME_LOAD(name, result, arguments)                                  \
  api->name = reinterpret_cast<result(__cdecl*) arguments>(reinterpret_cast<void*>(     \
      GetProcAddress(module, #name)));                                                  \
  all = all && api->name != nullptr;
  VIDKIT_QUICKTIME_ENTRY_POINTS(VIDKIT_QUICKTIME_LOAD)
#undef VIDKIT_QUICKTIME_LOAD
  return all;
}

// A hidden 32x32 popup with no parent, registered against the executable's module. The timer is
// set only when the window was created; null is returned on failure, and `start` still succeeds
// without an idle window.
HWND make_idle_window() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = idle_window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kIdleClassName;
  if (!RegisterClassA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  HWND window = CreateWindowExA(0, kIdleClassName, "", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, instance, nullptr);
  if (window) SetTimer(window, kIdleTimer, kIdlePeriodMs, nullptr);
  return window;
}

// Each failure undoes the steps before it in reverse: a failed lookup or InitializeQTML frees the
// library, and a failed EnterMovies also calls TerminateQTML.
bool start(Session& s) {
  // No dialog when the library or one it needs is missing.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  s.module = LoadLibraryA(kLibraryName);
  s.load_error = s.module ? 0 : GetLastError();
  SetErrorMode(old_mode);
  if (!s.module) return false;
  if (!load_entry_points(s.module, &s.api) || s.api.InitializeQTML(0) != kNoErr) {
    FreeLibrary(s.module);
    s.module = nullptr;
    return false;
  }
  if (s.api.EnterMovies() != kNoErr) {
    s.api.TerminateQTML();
    FreeLibrary(s.module);
    s.module = nullptr;
    return false;
  }
  s.idle_window = make_idle_window();
  return true;
}

}  // namespace

const QuickTimeApi* quicktime_api() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.state == StartState::kNotTried) {
    s.state = start(s) ? StartState::kRunning : StartState::kFailed;
    // The session number is assigned only on success, so `quicktime_session` stays 0 after a
    // failed start.
    if (s.state == StartState::kRunning) s.session = ++s.sessions_started;
  }
  return s.state == StartState::kRunning ? &s.api : nullptr;
}

// Drains every pending message of the calling thread, which includes the idle timer's WM_TIMER
// when that thread made the idle window.
void pump_messages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Undoes `start` in reverse: timer and window, class, ExitMovies, TerminateQTML, library.
// `load_error` and `sessions_started` are kept, and the state goes back to kNotTried so the next
// `quicktime_api` loads again.
void shutdown_quicktime() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.state != StartState::kRunning) return;
  if (s.idle_window) {
    KillTimer(s.idle_window, kIdleTimer);
    DestroyWindow(s.idle_window);
    s.idle_window = nullptr;
  }
  UnregisterClassA(kIdleClassName, GetModuleHandleA(nullptr));
  s.api.ExitMovies();
  s.api.TerminateQTML();
  FreeLibrary(s.module);
  s.module = nullptr;
  s.api = {};
  s.session = 0;
  s.state = StartState::kNotTried;
}

uint32_t quicktime_session() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.session;
}

DWORD quicktime_load_error() {
  Session& s = session();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.load_error;
}

}  // namespace vidkit::quicktime
