// A tool's main window as the status window and the dialog frame see it: it records the
// WM_COPYDATA reports and the restore messages it is sent.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace test_owner {

struct Report {
  WPARAM sender;
  ULONG_PTR word;
  DWORD count;
  std::string text;
};

inline std::vector<Report> g_reports;
inline int g_restores = 0;

inline LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message == WM_COPYDATA) {
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(second);
    g_reports.push_back({first, record->dwData, record->cbData,
                         std::string(static_cast<const char*>(record->lpData), record->cbData ? record->cbData - 1 : 0)});
    return 1;
  }
  if (message == 0x0900) ++g_restores;
  return DefWindowProcA(window, message, first, second);
}

inline HWND create(int left, int top, int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "TestToolWindow";
    RegisterClassA(&window_class);
    registered = true;
  }
  g_reports.clear();
  g_restores = 0;
  HWND window = CreateWindowA("TestToolWindow", "Tool", WS_OVERLAPPEDWINDOW | WS_VISIBLE, left, top, width, height,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  return window;
}

}  // namespace test_owner
