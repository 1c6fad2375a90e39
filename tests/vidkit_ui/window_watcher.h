// Drives the windows of the test's own process from a second thread, as a user would: finds a
// window by class, reads texts, presses buttons on the visible, enabled window (a window under a
// modal box ignores what is sent to it).
#pragma once

#include <windows.h>

#include <string>

namespace watcher {

struct Search {
  const char* class_name;
  HWND found;
  HWND not_this;
};

inline BOOL CALLBACK match_window(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || window == search->not_this) return TRUE;
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  char name[64];
  if (!GetClassNameA(window, name, sizeof name) || std::string(name) != search->class_name) return TRUE;
  search->found = window;
  return FALSE;
}

// The visible, enabled top-level window of the class, waiting up to timeout_ms.
inline HWND find(const char* class_name, DWORD timeout_ms = 10000, HWND not_this = nullptr) {
  for (DWORD waited = 0;; waited += 20) {
    Search search{class_name, nullptr, not_this};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (search.found || waited >= timeout_ms) return search.found;
    Sleep(20);
  }
}

// Any window of the class in this process, visible or not.
inline HWND find_any(const char* class_name) {
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, class_name, nullptr)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

inline std::string text(HWND window) {
  char buffer[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK, 5000, &length);
  return buffer;
}

inline bool wait_for_text(HWND window, const std::string& wanted, DWORD timeout_ms = 10000) {
  for (DWORD waited = 0; waited < timeout_ms; waited += 20) {
    if (text(window) == wanted) return true;
    Sleep(20);
  }
  return false;
}

// Posted: the press may open a modal box, which a sent message would wait for.
inline void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

inline bool wait_gone(HWND window, DWORD timeout_ms = 10000) {
  for (DWORD waited = 0; waited < timeout_ms; waited += 20) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    Sleep(20);
  }
  return false;
}

// What a message box showed.
struct Box {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::string title;
  std::string text;
  int default_id = 0;
  bool has[8] = {};  // IDOK .. IDNO
};

inline BOOL CALLBACK longest_static(HWND child, LPARAM context) {
  auto* longest = reinterpret_cast<std::string*>(context);
  char name[32];
  GetClassNameA(child, name, sizeof name);
  if (std::string(name) == "Static") {
    std::string t = text(child);
    if (t.size() > longest->size()) *longest = t;
  }
  return TRUE;
}

inline Box read_box(HWND window) {
  Box box;
  box.window = window;
  box.owner = GetWindow(window, GW_OWNER);
  box.title = text(window);
  EnumChildWindows(window, longest_static, reinterpret_cast<LPARAM>(&box.text));
  // The default button is the one drawn as the default push button (Wine's boxes answer DM_GETDEFID
  // with IDOK whatever their buttons).
  for (int id = IDOK; id <= IDNO; ++id) {
    HWND button = GetDlgItem(window, id);
    box.has[id] = button != nullptr;
    if (button && (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) box.default_id = id;
  }
  return box;
}

// Waits for the next message box, reads it and answers it with the button; the box is gone when
// this returns. A box that never came has no window.
inline Box answer_box(int button_id, DWORD timeout_ms = 10000) {
  HWND window = find("#32770", timeout_ms);
  if (!window) return {};
  Box box = read_box(window);
  click(GetDlgItem(window, button_id));
  wait_gone(window);
  return box;
}

}  // namespace watcher
