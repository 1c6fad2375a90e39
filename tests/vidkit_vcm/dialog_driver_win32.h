// Drives the compressor dialog from a second thread, as a user would: waits for the dialog of
// this process, picks a compressor in its list by a piece of its name, and presses OK or Cancel.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace dialog_driver {

struct Seen {
  bool found = false;
  HWND owner = nullptr;
  std::vector<std::string> entries;
  bool selected = false;
};

inline BOOL CALLBACK find_dialog(HWND window, LPARAM context) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = {};
  if (process == GetCurrentProcessId() && IsWindowVisible(window) && IsWindowEnabled(window) &&
      GetClassNameA(window, name, sizeof name) && std::string(name) == "#32770") {
    *reinterpret_cast<HWND*>(context) = window;
    return FALSE;
  }
  return TRUE;
}

inline HWND wait_for_dialog(DWORD timeout_ms = 20000) {
  for (DWORD waited = 0; waited < timeout_ms; waited += 20) {
    HWND dialog = nullptr;
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog) return dialog;
    Sleep(20);
  }
  return nullptr;
}

// Runs on its own thread while the test's thread sits in the modal dialog.
class Driver {
 public:
  Driver(std::string entry, int button) : entry_(std::move(entry)), button_(button) {
    thread_ = std::thread([this] { run(); });
  }
  ~Driver() { join(); }
  const Seen& join() {
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void run() {
    HWND dialog = wait_for_dialog();
    if (!dialog) return;
    seen_.found = true;
    seen_.owner = GetWindow(dialog, GW_OWNER);
    HWND list = FindWindowExA(dialog, nullptr, "ComboBox", nullptr);
    if (list) {
      LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        if (SendMessageA(list, CB_GETLBTEXTLEN, i, 0) < LRESULT(sizeof text))
          SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        seen_.entries.push_back(text);
        if (!seen_.selected && !entry_.empty() && std::string(text).find(entry_) != std::string::npos) {
          SendMessageA(list, CB_SETCURSEL, i, 0);
          SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
          seen_.selected = true;
        }
      }
    }
    PostMessageA(GetDlgItem(dialog, button_), BM_CLICK, 0, 0);
  }

  std::string entry_;
  int button_;
  Seen seen_;
  std::thread thread_;
};

}  // namespace dialog_driver
