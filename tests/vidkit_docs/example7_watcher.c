/* Runs example 7 with a watcher thread that plays the user: it presses "&Done" in the status
   window when the example waits for it, and closes a dialog frame left open. */
#include <windows.h>

#define main example_main
#include "docs/examples/ex7_progress_window.c"
#undef main

static BOOL CALLBACK press_done(HWND child, LPARAM found) {
  char text[32];
  if (GetWindowTextA(child, text, sizeof text) > 0 && strcmp(text, "&Done") == 0 && IsWindowVisible(child) &&
      IsWindowEnabled(child)) {
    PostMessageA(child, BM_CLICK, 0, 0);
    *(int*)found = 1;
    return FALSE;
  }
  return TRUE;
}

static BOOL CALLBACK visit_window(HWND window, LPARAM unused) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  int found = 0;
  EnumChildWindows(window, press_done, (LPARAM)&found);
  return TRUE;
}

static DWORD WINAPI watch(void* unused) {
  for (;;) {
    EnumWindows(visit_window, 0);
    Sleep(50);
  }
  return 0;
}

int main(void) {
  setvbuf(stdout, NULL, _IONBF, 0);
  CreateThread(NULL, 0, watch, NULL, 0, NULL);
  return example_main();
}
