// zervaplay on Win32: the window, its procedure and the message pump, as the host of the
// portable playback loop.
#include <windows.h>
#include <windowsx.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <string>

#include "decoder/sound_output/sound_outputs.h"
#include "decoder/surface/zerva_surface.h"
#include "decoder/zerva.h"
#include "player/closing_clip.h"
#include "player/platform_environment.h"
#include "player/playback.h"
#include "player/screensaver.h"
#include "player/update_reminder.h"
#include "player/usage_text.h"
#include "player/version.h"

#ifndef ZERVA_MAKER_PAGE
// Used both as the site that the update reminder builds its page address from and as the page that
// open_web_page opens.
#define ZERVA_MAKER_PAGE "https://zerva.example/"
#endif

namespace {

// Shared by register_window_class and create_window, so the window can only be created after the
// class is registered.
constexpr char kClassName[] = "ZervaWin";
constexpr int kIconId = 101;
// Uses the same number as the icon, but it is looked up as a cursor resource, so the two do not
// clash.
constexpr int kHiddenCursorId = 101;
constexpr char kWindowTitle[] = "Zerva Video Player";
// Section and key of the user's profile where the last version check date is read and written.
constexpr char kProfileSection[] = "QEL Video Tools";
constexpr char kLastCheckKey[] = "LastVersionCheckDate";

// On the Windows 9x family the screensaver asks for the password itself; elsewhere the system
// does, and the check passes.
bool screensaver_password_entered(HWND window) {
  if (!(GetVersion() & 0x80000000u)) return true;
  DWORD use_password = 0;
  HKEY key;
  // A missing key, a failed read or a value of another size all count as no password.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    DWORD size = sizeof use_password;
    if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr, reinterpret_cast<BYTE*>(&use_password),
                         &size) != ERROR_SUCCESS || size != sizeof use_password)
      use_password = 0;
    RegCloseKey(key);
  }
  if (!use_password) return true;
  HMODULE library = LoadLibraryA("PASSWORD.CPL");
  // Without the control panel library there is nothing to verify with, so the check passes.
  if (!library) return true;
  using Verify = BOOL(WINAPI*)(HWND);
  auto verify = reinterpret_cast<Verify>(reinterpret_cast<void*>(GetProcAddress(library, "VerifyScreenSavePwd")));
  // A library lacking the entry point also lets the check pass. The library is freed only after
  // the call returns.
  BOOL entered = verify ? verify(window) : TRUE;
  FreeLibrary(library);
  return entered != FALSE;
}

// Supplies the reminder with Windows calls. window is the owner of the question box and the shell
// call, and must be set before use.
class Win32ReminderPlatform : public player::ReminderPlatform {
 public:
  HWND window = nullptr;

  bool file_exists(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A directory with the front-end program's name does not count.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  player::CalendarDate today() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
  }
  std::string last_check_date(const std::string& fallback) override {
    char text[64] = {};
    // The buffer holds at most 63 characters, and GetProfileStringA returns the copied length
    // without the terminator. When the key is absent the fallback is copied instead.
    DWORD length = GetProfileStringA(kProfileSection, kLastCheckKey, fallback.c_str(), text, sizeof text);
    return std::string(text, length);
  }
  void write_last_check_date(const std::string& date) override {
    WriteProfileStringA(kProfileSection, kLastCheckKey, date.c_str());
  }
  bool ask_yes_no(const char* question, const char* title) override {
    return MessageBoxA(window, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void open_web_page(const std::string& address) override {
    ShellExecuteA(window, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  void sleep_ms(uint32_t ms) override { Sleep(ms); }
};

class Win32Host;
// window_procedure is a static function registered with the class, so it reaches the host through
// this pointer. WinMain sets it before the loop exists, and until then only WM_DESTROY is handled.
Win32Host* the_host = nullptr;

class Win32Host : public player::PlayerHost {
 public:
  explicit Win32Host(HINSTANCE instance) : instance_(instance) {}
  player::PlayerLoop* loop = nullptr;
  player::PlayerSettings settings;
  player::ProgramBuild build;
  bool preview = false;
  bool screensaver_announced = false;  // the system was told a screensaver runs
  HWND window = nullptr;
  int32_t picture_x = 0, picture_y = 0;

  void install_sound_output(bool wave_out) override {
    // DirectSound is tried first unless waveOut was asked for. If installing DirectSound fails,
    // waveOut is installed instead.
    if (wave_out || !ZervaInstallSoundOutput(zerva::directsound_output_open, nullptr))
      ZervaInstallSoundOutput(zerva::waveout_output_open, nullptr);
  }

  bool register_window_class() override {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance_;
    window_class.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(kIconId));
    // The program's own cursor is fully transparent: /C hides the pointer over the window.
    window_class.hCursor = settings.hide_cursor ? LoadCursorA(instance_, MAKEINTRESOURCEA(kHiddenCursorId))
                                                : LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    window_class.lpszClassName = kClassName;
    return RegisterClassA(&window_class) != 0;
  }

  bool create_window() override {
    // Only the last two digits choose the frame: 101 gives kind 1, with no caption. Always-on-top
    // comes from settings.topmost, not from the hundreds.
    int32_t style_kind = settings.window_style % 100;
    // A black background forces the bare window without caption or frame.
    if (settings.black_fill) style_kind = 2;
    // A screensaver preview is a child of the window it was given; otherwise the window is a
    // popup.
    DWORD style = (preview ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD extended = 0;
    if (style_kind == 0) style |= WS_CAPTION;
    if (style_kind != 2) extended |= WS_EX_DLGMODALFRAME;
    if (settings.topmost) extended |= WS_EX_TOPMOST;
    // The 32 by 32 size is only a starting size, and move_window sets the real place and size.
    window = CreateWindowExA(extended, kClassName, kWindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT, 32, 32,
                             reinterpret_cast<HWND>(static_cast<intptr_t>(settings.parent_window)), nullptr,
                             instance_, nullptr);
    if (window && loop && loop->screensaver().full_screen()) {
      // Moves count from where the pointer is now.
      POINT pointer{};
      GetCursorPos(&pointer);
      loop->screensaver().pointer_at(pointer.x, pointer.y);
    }
    return window != nullptr;
  }

  bool pump_messages() override {
    MSG message;
    // Drains every queued message without waiting. WM_QUIT, which WM_DESTROY posts, makes the
    // caller stop.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return false;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    return true;
  }
  void sleep_ms(uint32_t ms) override { Sleep(ms); }
  // Each call with true must be matched by one with false, as the multimedia timer's periods are
  // counted.
  void timer_resolution(bool high) override {
    if (high) timeBeginPeriod(1);
    else timeEndPeriod(1);
  }
  void destroy_window() override {
    if (window) DestroyWindow(window);
  }
  void hide_window() override { ShowWindow(window, SW_HIDE); }
  void move_window(int32_t x, int32_t y, int32_t width, int32_t height) override {
    // SWP_FRAMECHANGED makes the system recompute the frame after a style change. The window is
    // shown only once it has its place.
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_FRAMECHANGED);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  void window_origin(int32_t* x, int32_t* y) override {
    RECT rect{};
    GetWindowRect(window, &rect);
    *x = rect.left;
    *y = rect.top;
  }
  void invalidate_client() override { InvalidateRect(window, nullptr, FALSE); }
  void fill_client_black() override {
    HDC dc = GetDC(window);
    // A fixed area larger than the client. Drawing is clipped to the window, so the whole client
    // turns black whatever its size.
    RECT area{0, 0, 4096, 4096};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
  }
  void refresh_screen() override {
    // With no window given, this redraws the whole desktop and all windows, children included.
    RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  void end_screensaver_running() override {
    // Only a run that WinMain announced is undone. Clearing the flag makes a second call, such as
    // the one after loop.run(), do nothing.
    if (!screensaver_announced) return;
    BOOL was_running = FALSE;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, &was_running, 0);
    screensaver_announced = false;
  }
  void error_box(const std::string& text, const char* title) override {
    MessageBoxA(nullptr, text.c_str(), title, MB_OK | MB_ICONERROR);
  }
  void info_box(const std::string& text, const char* title) override {
    MessageBoxA(nullptr, text.c_str(), title, MB_OK | MB_ICONINFORMATION);
  }
  void open_web_page() override {
    std::string address = std::string(ZERVA_MAKER_PAGE) + "?from=" + player::kProgramName + "&ver=" + player::kVersionText;
    ShellExecuteA(window, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  void draw_statistics(const std::string& line, int32_t left, int32_t top, int32_t width) override {
    HDC dc = GetDC(window);
    RECT area{left, top, left + width, top + statistics_line_height()};
    // The whole line is cleared first: a shorter text leaves nothing of a longer one behind.
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    // Centred on the middle of the area at its top. ETO_OPAQUE paints the area in the black
    // background colour, and ETO_CLIPPED keeps the text inside it.
    ExtTextOutA(dc, left + width / 2, top, ETO_OPAQUE | ETO_CLIPPED, &area, line.c_str(),
                static_cast<UINT>(line.size()), nullptr);
    ReleaseDC(window, dc);
  }
  int32_t text_width(const std::string& text) override {
    HDC dc = GetDC(window);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(window, dc);
    return size.cx;
  }
  void request_display_mode(int32_t width, int32_t height, int32_t depth_code) override {
    ZervaSurfaceRequestDisplayMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                   static_cast<uint32_t>(depth_code));
  }
  int32_t statistics_line_height() override {
    HDC dc = GetDC(window);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(window, dc);
    return metrics.tmHeight;
  }

  ZervaSurface* surface_open(uint32_t width, uint32_t height, uint32_t flags) override {
    return ZervaSurfaceOpen(window, width, height, flags);
  }
  void surface_close(ZervaSurface* surface) override { ZervaSurfaceClose(surface); }
  void surface_set_size(ZervaSurface* surface, uint32_t width, uint32_t height) override {
    ZervaSurfaceSetSize(width, surface, height);
  }
  void surface_align(ZervaSurface* surface, int32_t* x, int32_t* y) override { ZervaSurfaceAlignPosition(x, surface, y); }
  void surface_place(ZervaSurface* surface, int32_t x, int32_t y) override {
    // Kept so that WM_WINDOWPOSCHANGED can place the picture at the same spot again after the
    // window moves.
    picture_x = x;
    picture_y = y;
    ZervaSurfacePlace(x, surface, y);
  }
  bool surface_lock(ZervaSurface* surface) override { return ZervaSurfaceLock(surface); }
  void surface_unlock(ZervaSurface* surface) override { ZervaSurfaceUnlock(surface); }
  void surface_blit(ZervaSurface* surface, const ZervaRect* rects, uint32_t count) override {
    ZervaSurfaceBlit(surface, rects, count);
  }
  void surface_clear(ZervaSurface* surface) override { ZervaSurfaceClear(surface); }
  std::string surface_error_text() override { return ZervaSurfaceErrorText(); }
  std::string surface_style_name(ZervaSurface* surface) override { return ZervaSurfaceStyleName(surface); }

  bool verify_password() override { return screensaver_password_entered(window); }
  bool remind_to_update() override {
    Win32ReminderPlatform platform;
    platform.window = window;
    // The box and the web page are owned by the player's window, and build is the one WinMain
    // filled in.
    return player::remind_to_update(&platform, build);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Win32Host* host = the_host;
    // Until WinMain links the loop, and after run ends, every message takes the default route
    // except WM_DESTROY.
    player::PlayerLoop* loop = host ? host->loop : nullptr;
    if (loop) {
      switch (message) {
        case WM_DESTROY:
          PostQuitMessage(0);
          return 0;
        case WM_SETFOCUS:
          loop->on_focus(true);
          break;
        case WM_KILLFOCUS:
          loop->on_focus(false);
          break;
        case WM_PAINT: {
          PAINTSTRUCT paint;
          // BeginPaint and EndPaint mark the area as valid so WM_PAINT is not sent again; the
          // picture itself is drawn by on_paint.
          BeginPaint(window, &paint);
          EndPaint(window, &paint);
          loop->on_paint();
          return 0;
        }
        case WM_ERASEBKGND:
          // Reporting the background as erased keeps the system from painting over the picture.
          return 1;
        case WM_WINDOWPOSCHANGING:
          if (ZervaSurface* surface = loop->surface()) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
            // With SWP_NOMOVE set, x and y carry no position and are left alone.
            if (!(position->flags & SWP_NOMOVE)) {
              // The surface turns the window's place into the client's and back.
              int32_t x = position->x, y = position->y;
              ZervaSurfaceAlignPosition(&x, surface, &y);
              position->x = x;
              position->y = y;
            }
          }
          break;
        case WM_WINDOWPOSCHANGED:
          // Uses the place last given to surface_place, so any move or resize puts the picture
          // back where the loop put it.
          if (ZervaSurface* surface = loop->surface()) ZervaSurfacePlace(host->picture_x, surface, host->picture_y);
          break;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
          loop->on_input_down();
          break;
        case WM_CHAR:
          loop->on_char(static_cast<char>(wparam));
          break;
        case WM_LBUTTONUP:
          loop->on_left_button_up();
          break;
        case WM_MOUSEMOVE: {
          POINT pointer{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
          // The loop gets screen coordinates, the same kind GetCursorPos gave in create_window, so
          // moves compare against the first position.
          ClientToScreen(window, &pointer);
          loop->on_pointer_move(pointer.x, pointer.y);
          break;
        }
        case WM_ACTIVATEAPP:
          // A zero wparam means this program is losing activation; gaining it is ignored.
          if (!wparam) loop->on_deactivated();
          break;
        case WM_POWERBROADCAST:
          if (wparam == PBT_APMSUSPEND) loop->on_power_suspend();
          break;
        case WM_SYSCOMMAND:
          if (loop->screensaver().full_screen()) {
            // The low four bits of wparam are used by the system, so they are masked before
            // comparing. In a full-screen screensaver, window switching, closing and starting the
            // screensaver are swallowed.
            switch (wparam & 0xFFF0) {
              case SC_NEXTWINDOW:
              case SC_PREVWINDOW:
              case SC_CLOSE:
              case SC_SCREENSAVE:
                return 0;
            }
          }
          break;
      }
    } else if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }

 private:
  HINSTANCE instance_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  player::PlayerEnvironment environment = player::platform_environment();
  player::ParsedLine line = player::parse_player_line(environment);
  if (line.show_usage) {
    MessageBoxA(nullptr, player::usage_text().c_str(), player::kUsageTitle, MB_OK | MB_ICONINFORMATION);
    // The usage box ends the program with exit code 1.
    return 1;
  }
  switch (player::screensaver_start(line.screensaver)) {
    case player::ScreensaverStart::ExitAtOnce:
      return 0;
    case player::ScreensaverStart::NoSettings:
      MessageBoxA(nullptr, player::kNoSettingsText, player::kNoSettingsTitle, MB_OK);
      return 0;
    case player::ScreensaverStart::Play:
      break;
  }
  RECT parent_area{};
  if (player::screensaver_preview(line.screensaver))
    GetClientRect(reinterpret_cast<HWND>(static_cast<uintptr_t>(line.screensaver.code)), &parent_area);
  player::adjust_for_screensaver(line.screensaver, parent_area.right - parent_area.left,
                                 parent_area.bottom - parent_area.top, &line.settings);
  // Only a full-screen screensaver tells the system that a screensaver runs;
  // end_screensaver_running undoes it.
  bool announced = line.screensaver.active && line.screensaver.code == player::kScreensaverFullScreen;
  BOOL was_running = FALSE;
  if (announced) SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, &was_running, 0);

  std::string program_path = environment.program_file_name(environment.context);
  Win32Host host(instance);
  host.settings = line.settings;
  host.preview = player::screensaver_preview(line.screensaver);
  host.screensaver_announced = announced;
  host.build = {program_path, player::kBuildDate, player::kVersionText, ZERVA_MAKER_PAGE};
  // Set before the loop is built, so the window procedure can reach the host as soon as the loop
  // creates the window.
  the_host = &host;
  player::PlayerLoop loop(&host, line, program_path, player::kClosingClip, player::kClosingClipSize);
  host.loop = &loop;
  int code = loop.run();
  // Cleared before returning, so late messages such as WM_DESTROY no longer reach a loop that is
  // about to be destroyed.
  host.loop = nullptr;
  host.end_screensaver_running();  // after a failure the loop did not get to it
  return code;
}
