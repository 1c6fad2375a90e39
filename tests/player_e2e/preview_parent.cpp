// The system's preview box, as far as a screensaver sees it: a window whose handle is passed
// after /p. Usage: preview_parent SCREENSAVER MILLISECONDS. Shows a 200 x 150 parent for that
// long, reports the player's child window it then holds, and closes it; exits 0 when the
// screensaver then ended with exit code 0. (Wine does not show another process's child window
// on the screen, so the child is described rather than photographed.)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = parent_procedure;
  window_class.hInstance = instance;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = "PreviewParent";
  RegisterClassA(&window_class);
  HWND parent = CreateWindowExA(0, "PreviewParent", "Preview parent", WS_POPUP | WS_CLIPCHILDREN, 40, 40, 200, 150,
                                nullptr, nullptr, instance, nullptr);
  if (!parent) return 3;
  ShowWindow(parent, SW_SHOW);
  UpdateWindow(parent);

  char command[MAX_PATH + 64];
  std::snprintf(command, sizeof command, "\"%s\" /p %llu", argv[1],
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("cannot start %s\n", command);
    return 4;
  }
  DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2]));
  MSG message;
  while (static_cast<LONG>(GetTickCount() - until) < 0) {
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  HWND child = FindWindowExA(parent, nullptr, "ZervaWin", nullptr);
  RECT area{};
  if (child) {
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
  }
  std::printf("child %s%s %ldx%ld at %ld,%ld\n", child ? "found" : "missing",
              child && IsWindowVisible(child) ? " visible" : "", area.right - area.left, area.bottom - area.top,
              area.left, area.top);
  DestroyWindow(parent);
  DWORD waited = WaitForSingleObject(process.hProcess, 10000);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 98);
  std::printf("preview %s, exit code %lu\n", waited == WAIT_OBJECT_0 ? "ended" : "did not end",
              static_cast<unsigned long>(code));
  return waited == WAIT_OBJECT_0 && code == 0 ? 0 : 1;
}
