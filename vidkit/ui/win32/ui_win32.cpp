// The Win32 back end: the status window, the dialog frame, message boxes and timers.
#include <windows.h>

#include <string>

#include "vidkit/ui/ui_backend.h"

namespace vidkit::ui {

namespace {

// The owner receives kOwnerRestored when the status window is restored. The worker thread posts
// kWorkerFinished, and dialog_procedure handles it.
constexpr UINT kOwnerRestored = 0x0900;    // sent to the owner when the status window is restored
constexpr UINT kWorkerFinished = 0x8C88;   // posted to the dialog when the worker returns
constexpr int kStatusButtonId = 1;
// Resource identifier of the icon that win32_status_open loads for the status window class.
constexpr int kStatusIconId = 101;
constexpr COLORREF kStatusGrey = RGB(192, 192, 192);

HWND as_window(VidkitWindow window) { return static_cast<HWND>(window); }
HINSTANCE as_module(VidkitModule module) { return static_cast<HINSTANCE>(module); }

// ---- message boxes ----

Answer win32_message_box(const MessageBoxRequest& request) {
  // Each Buttons value maps onto one MB_ button flag; the icon and the default button are ORed in
  // after it.
  UINT flags = 0;
  switch (request.buttons) {
    case Buttons::Ok: flags = MB_OK; break;
    case Buttons::OkCancel: flags = MB_OKCANCEL; break;
    case Buttons::YesNo: flags = MB_YESNO; break;
    case Buttons::YesNoCancel: flags = MB_YESNOCANCEL; break;
  }
  switch (request.icon) {
    case Icon::Information: flags |= MB_ICONINFORMATION; break;
    case Icon::Question: flags |= MB_ICONQUESTION; break;
    case Icon::Error: flags |= MB_ICONERROR; break;
  }
  // default_button 1 and 2 pick the second and third buttons; any other value picks the first.
  flags |= request.default_button == 1 ? MB_DEFBUTTON2 : request.default_button == 2 ? MB_DEFBUTTON3 : MB_DEFBUTTON1;
  switch (MessageBoxA(as_window(request.owner), request.text, request.title, flags)) {
    case IDOK: return Answer::Ok;
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    // Any other result, IDCANCEL or 0 from a failed call included, counts as Cancel.
    default: return Answer::Cancel;
  }
}

// Drains the queue without blocking, so a long task can keep its windows responsive between steps.
bool win32_dispatch_pending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // An outer loop must end too.
      PostQuitMessage(static_cast<int>(message.wParam));
      return true;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return false;
}

intptr_t win32_copy_data(VidkitWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count,
                         const void* data) {
  COPYDATASTRUCT record;
  record.dwData = data_word;
  record.cbData = byte_count;
  record.lpData = const_cast<void*>(data);
  // SendMessage returns only after the target has handled WM_COPYDATA, so the record on the stack
  // lives long enough; the return value is the target's reply.
  return SendMessageA(as_window(target), WM_COPYDATA, static_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&record));
}

// ---- status window ----

struct StatusWindow {
  // Kept for the window's whole life, because registration, creation and unregistration all use
  // its c_str.
  std::string class_name;
  HICON icon = nullptr;
  HFONT font = nullptr;  // the second line's, made on the first paint
  HWND button = nullptr;
};

// The only instance in the process; win32_status_close resets it to its defaults.
StatusWindow g_status;

// Keeps Restore and Minimize opposite: while minimised only Restore is enabled, and otherwise only
// Minimize.
void set_system_menu(HWND window, bool minimised) {
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | (minimised ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | (minimised ? MF_GRAYED : MF_ENABLED));
}

void paint_status(HWND window) {
  StatusState& state = status_state();
  PAINTSTRUCT paint;
  HDC device = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  // The whole client area is filled here, which is why WM_ERASEBKGND does nothing. The text
  // background uses the same grey so the glyph cells blend in.
  HBRUSH grey = CreateSolidBrush(kStatusGrey);
  FillRect(device, &client, grey);
  DeleteObject(grey);
  SetBkColor(device, kStatusGrey);
  SetTextAlign(device, TA_CENTER | TA_BASELINE);
  // With TA_CENTER and TA_BASELINE, x is the centre of each text and y its baseline. client.bottom
  // is the client height because GetClientRect reports a top of 0.
  int centre = (client.right - client.left) / 2;
  TextOutA(device, centre, status_first_baseline(client.bottom), state.first_line,
           static_cast<int>(strlen(state.first_line)));
  // The second line's font is made once and reused by every later paint; win32_status_close
  // deletes it. A height of 0 asks for the default size.
  if (!g_status.font)
    g_status.font = CreateFontA(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  HGDIOBJ previous = SelectObject(device, g_status.font);
  TextOutA(device, centre, status_second_baseline(client.bottom), state.second_line,
           static_cast<int>(strlen(state.second_line)));
  // Putting the previous font back takes the cached font out of the device context before EndPaint
  // releases it.
  SelectObject(device, previous);
  EndPaint(window, &paint);
}

LRESULT CALLBACK status_procedure(HWND window, UINT message, WPARAM first, LPARAM second) {
  switch (message) {
    case WM_PAINT:
      paint_status(window);
      return 0;
    case WM_ERASEBKGND:
      // A nonzero answer tells the system the background is erased, since paint_status fills it
      // anyway.
      return 1;
    case WM_CLOSE:
      // The window is destroyed only when StatusDoCancel returns nonzero; otherwise the close box
      // does nothing.
      if (StatusDoCancel()) DestroyWindow(window);
      return 0;
    case WM_QUERYENDSESSION:
      // The result of StatusDoCancel is the answer to the session ending: nonzero lets it end.
      return StatusDoCancel();
    case WM_COMMAND:
      // The button is the window's only child, so any command counts as a cancel request; the
      // result is ignored here.
      StatusDoCancel();
      return 0;
    case WM_SETFOCUS:
      // The focus goes on to the button, so the keyboard reaches it whenever the window is active.
      if (g_status.button) SetFocus(g_status.button);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of SC_ values itself, so they are masked off before the
      // comparison.
      switch (first & 0xFFF0) {
        case SC_MINIMIZE:
          set_system_menu(window, true);
          break;
        case SC_RESTORE: {
          VidkitWindow owner = status_state().owner;
          if (owner) SendMessageA(as_window(owner), kOwnerRestored, 0, 0);
          set_system_menu(window, false);
          break;
        }
      }
      // The default procedure still minimises or restores the window after the menu has been
      // updated.
      return DefWindowProcA(window, message, first, second);
    case WM_DESTROY:
      // Clearing state.window ends the "&Done" wait in win32_status_close, and the quit message
      // ends the message loops.
      g_status.button = nullptr;
      status_state().window = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, first, second);
}

bool win32_status_open(StatusState& state) {
  HINSTANCE module = as_module(state.module);
  // The class name comes from the module handle, and a class that is already registered under it
  // is accepted.
  g_status.class_name = status_class_name(reinterpret_cast<uintptr_t>(state.module));
  g_status.icon = LoadIconA(module, MAKEINTRESOURCEA(kStatusIconId));
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = status_procedure;
  window_class.hInstance = module;
  window_class.hIcon = g_status.icon;
  window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  window_class.lpszClassName = g_status.class_name.c_str();
  if (!RegisterClassA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // The sizes follow the caption button width, the caption height and the screen size, so the
  // window scales with the system metrics.
  StatusGeometry geometry = status_geometry(GetSystemMetrics(SM_CXSIZE), GetSystemMetrics(SM_CYCAPTION),
                                            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  const Rect& place = geometry.window;
  // Created without WS_VISIBLE and without an owner window; win32_status_show shows it later.
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, g_status.class_name.c_str(), state.title,
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top,
                                place.width(), place.height(), nullptr, nullptr, module, nullptr);
  if (!window) {
    UnregisterClassA(g_status.class_name.c_str(), module);
    return false;
  }
  const Rect& button = geometry.button;
  // The button's coordinates are in the window's client space, and its identifier reaches
  // status_procedure as WM_COMMAND.
  g_status.button = CreateWindowA("BUTTON", "&Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                  button.left, button.top, button.width(), button.height(), window,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kStatusButtonId)), module, nullptr);
  // The menu starts as for a window that is not minimised: Restore, Size and Maximize are greyed;
  // Move and Minimize are usable.
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu) {
    EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
  }
  // The window is recorded before any message is dispatched, so a WM_DESTROY during the dispatch
  // clears it again.
  state.window = window;
  win32_dispatch_pending();
  if (g_status.button) SetFocus(g_status.button);
  return true;
}

bool win32_status_visible(const StatusState& state) {
  // false when no window exists or when it is hidden.
  return state.window && IsWindowVisible(as_window(state.window));
}

void repaint(HWND window) {
  // Passing FALSE skips erasing, which paint_status makes unneeded; UpdateWindow paints at once
  // instead of waiting for the queue.
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

void win32_status_show(StatusState& state) {
  HWND window = as_window(state.window);
  if (!window) return;
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  repaint(window);
}

void win32_status_refresh(StatusState& state, bool to_front) {
  // Does nothing while the window is hidden or already gone.
  if (!win32_status_visible(state)) return;
  HWND window = as_window(state.window);
  if (to_front) {
    BringWindowToTop(window);
    SetActiveWindow(window);
  }
  if (g_status.button) SetFocus(g_status.button);
  repaint(window);
}

void win32_status_close(StatusState& state, bool wait_for_done) {
  HWND window = as_window(state.window);
  if (window && wait_for_done) {
    if (g_status.button) SetWindowTextA(g_status.button, "&Done");
    // A snapshot of the cancel counter: the wait ends as soon as StatusDoCancel changes it.
    uint8_t count = state.cancel_count;
    MSG message;
    // The button and the close box both come through StatusDoCancel, which counts them.
    while (state.cancel_count == count && state.window) {
      // GetMessage returns 0 for WM_QUIT and -1 on error, and either one ends the wait.
      BOOL got = GetMessageA(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  } else if (window && g_status.button) {
    DestroyWindow(g_status.button);
  }
  // The window may already be gone, when a cancel through WM_CLOSE destroyed it.
  if (state.window) DestroyWindow(as_window(state.window));
  // Until the quit message posted by the window's end (or any other) comes through.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message is taken off the queue here and not posted again, so it does not end the
    // caller's own loop.
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (g_status.icon) DestroyIcon(g_status.icon);
  if (g_status.font) DeleteObject(g_status.font);
  UnregisterClassA(g_status.class_name.c_str(), as_module(state.module));
  // The reset drops the cached icon, font, button and class name, so the next open starts from
  // nothing.
  g_status = StatusWindow{};
}

// ---- dialog frame ----

constexpr char kDialogClass[] = "QELClass";

// Moves the dialog over its owner, or to the screen centre without one, through place_dialog; only
// its position changes.
void place_over_owner(HWND dialog, const DialogState& state) {
  RECT dialog_rect;
  GetWindowRect(dialog, &dialog_rect);
  // The screen rectangle is the primary display, taken from the origin.
  Rect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  Rect placed;
  Rect mine{dialog_rect.left, dialog_rect.top, dialog_rect.right, dialog_rect.bottom};
  RECT owner_rect;
  // A stale owner handle makes GetWindowRect fail, and the dialog is then centred on the screen.
  if (state.owner && GetWindowRect(as_window(state.owner), &owner_rect)) {
    Rect owner{owner_rect.left, owner_rect.top, owner_rect.right, owner_rect.bottom};
    placed = place_dialog(mine, &owner, screen);
  } else {
    placed = place_dialog(mine, nullptr, screen);
  }
  SetWindowPos(dialog, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A child that reports DLGC_DEFPUSHBUTTON is preferred; otherwise the first child in z-order takes
// the focus. With no children, nothing does.
void focus_first_control(HWND dialog) {
  HWND first = GetWindow(dialog, GW_CHILD);
  for (HWND child = first; child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      SetFocus(child);
      return;
    }
  }
  if (first) SetFocus(first);
}

BOOL answer(HWND dialog, LRESULT result) {
  // DWLP_MSGRESULT carries the reply that the procedure's own TRUE cannot express; TRUE tells the
  // dialog manager that the message is handled.
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

int32_t command(const DialogState& state, HWND dialog, int32_t identifier) {
  // Without a handler, every command answers 0, which WM_COMMAND takes as "close".
  return state.handler ? state.handler(dialog, identifier) : 0;
}

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  DialogState& state = dialog_state();
  // The filter sees each message before any built-in handling; a true answer ends the handling
  // there.
  if (QELDialogFilter filter = state.filter.load())
    if (filter(dialog, message, first, second)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      place_over_owner(dialog, state);
      focus_first_control(dialog);
      return FALSE;  // the focus is set
    case WM_SETFOCUS:
      // Focusing the dialog itself (after showing it, or when the worker ends) hands the focus
      // on by the same rule instead of the dialog manager's first tab stop.
      focus_first_control(dialog);
      return TRUE;
    case WM_CLOSE:
      // While the worker runs, closing only reaches the handler as IDCANCEL and the dialog stays;
      // after the worker has finished, the dialog is destroyed.
      if (!state.finished.load())
        command(state, dialog, IDCANCEL);
      else
        DestroyWindow(dialog);
      return TRUE;
    case WM_QUERYENDSESSION:
      if (state.finished.load()) return answer(dialog, 1);
      // The session may end only when the handler answers 0 to IDCANCEL.
      return answer(dialog, command(state, dialog, IDCANCEL) == 0);
    case WM_COMMAND:
      // A handler answer of 0 destroys the dialog; any other answer keeps it.
      if (command(state, dialog, LOWORD(first)) == 0) DestroyWindow(dialog);
      return TRUE;
    case WM_TIMER:
      // Every timer identifier reaches the same callback, when one is set.
      if (QELDialogTimerCallback callback = state.timer_callback.load()) callback(dialog);
      return TRUE;
    case kWorkerFinished:
      // The worker sets auto_close only for a nonzero result. Otherwise the dialog stays, showing
      // "&Done", and focusing it hands the focus on through WM_SETFOCUS.
      if (state.auto_close.load())
        DestroyWindow(dialog);
      else
        SetFocus(dialog);
      return TRUE;
    case WM_DESTROY:
      // Clearing the handle tells the worker and the message loop that no window remains, and the
      // quit message ends win32_dialog_run's GetMessage loop.
      state.dialog = nullptr;
      PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

DWORD WINAPI worker_thread(void* context) {
  DialogState& state = *static_cast<DialogState*>(context);
  // The handle is read again after the worker returns, because the dialog can be destroyed while
  // the worker runs.
  HWND dialog = as_window(state.dialog.load());
  intptr_t result = state.worker ? state.worker(state.user_value, dialog) : 0;
  state.result = result;
  dialog = as_window(state.dialog.load());
  // IsWindow also covers a window that was destroyed but whose handle was not yet cleared.
  if (dialog && IsWindow(dialog)) {
    if (result != 0) {
      state.auto_close = true;
    } else {
      // A zero result keeps the dialog open: the IDCANCEL button becomes "&Done" and the title
      // gains " - Done!".
      SetDlgItemTextA(dialog, IDCANCEL, "&Done");
      SetWindowTextA(dialog, dialog_done_title(state.title).c_str());
    }
    // Posting does not wait for the interface thread, so the worker thread can end at once.
    PostMessageA(dialog, kWorkerFinished, reinterpret_cast<WPARAM>(dialog), 0);
  }
  // finished is set after result, so once WM_CLOSE or WM_QUERYENDSESSION sees it, the result is
  // already stored.
  state.finished = true;
  return 0;
}

intptr_t win32_dialog_run(DialogState& state) {
  HINSTANCE module = as_module(state.module);
  WNDCLASSA window_class{};
  // A class with DefDlgProcA and DLGWINDOWEXTRA is the kind a dialog template can name as its
  // window class; the outcome of the registration is not checked.
  window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DefDlgProcA;
  window_class.cbWndExtra = DLGWINDOWEXTRA;
  window_class.hInstance = module;
  window_class.hIcon = LoadIconA(module, "Zerva");
  window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // COLOR_BTNFACE + 1 is the convention for giving a class a system-colour background brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kDialogClass;
  RegisterClassA(&window_class);

  // Created modeless and without a parent; state.owner serves only for placement and for the error
  // box.
  HWND dialog = CreateDialogParamA(module, "QELDialog", nullptr, dialog_procedure, 0);
  if (!dialog) {
    MessageBoxA(as_window(state.owner), "Couldn't create window.", nullptr, MB_OK | MB_ICONERROR);
    UnregisterClassA(kDialogClass, module);
    return 0;
  }
  state.dialog = dialog;
  // The template's title is read back, so the worker can show it with " - Done!" appended.
  GetWindowTextA(dialog, state.title, kLineCapacity);
  ShowWindow(dialog, state.show_command);
  UpdateWindow(dialog);
  SetFocus(dialog);
  // finished is cleared only once the window exists. When the thread cannot start, the dialog is
  // destroyed and marked finished, so the loop below still ends at once.
  state.finished = false;
  HANDLE worker = CreateThread(nullptr, 0, worker_thread, &state, 0, nullptr);
  if (!worker) {
    DestroyWindow(dialog);
    state.finished = true;
  }
  MSG message;
  // GetMessage returns 0 for the quit posted by WM_DESTROY and -1 on error, and both end the loop.
  // IsDialogMessage gives the keys their dialog meaning.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    HWND current = as_window(state.dialog.load());
    if (current && IsDialogMessageA(current, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The dialog can be closed while the worker still runs: its result exists only once it ends,
  // and it must not outlive the frame that started it. Messages keep flowing meanwhile, as the
  // worker may still ask questions.
  if (worker) {
    // The wait returns WAIT_OBJECT_0 when the thread ends; any other return means input arrived,
    // which is dispatched before waiting again.
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
    CloseHandle(worker);
  }
  // The timer callback is dropped, so the next dialog does not inherit it; the result stays for
  // the return.
  state.timer_callback = nullptr;
  UnregisterClassA(kDialogClass, module);
  // 0 when the worker never ran or returned 0.
  return state.result.load();
}

uintptr_t win32_dialog_set_timer(DialogState& state, uint32_t interval_ms) {
  // The timer identifier is always 1, so a second call on the same dialog replaces the first
  // timer's interval.
  return SetTimer(as_window(state.dialog.load()), 1, interval_ms, nullptr);
}

// Aggregate initialisation is positional, so this order must match the order of Backend's members.
const Backend kWin32 = {
    win32_message_box,   win32_status_open,  win32_status_show,   win32_status_visible,
    win32_status_refresh, win32_dispatch_pending, win32_status_close, win32_copy_data,
    win32_dialog_run,    win32_dialog_set_timer,
};

}  // namespace

const Backend& win32_backend() { return kWin32; }

}  // namespace vidkit::ui
