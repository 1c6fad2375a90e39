// zervaplay's window as another program on the same desktop sees it under Wine: the icon and the
// transparent cursor in the program's resources and on its window class, where /X puts the
// client area, and the room made for the statistics line.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

constexpr int kIconId = 101, kCursorId = 101;

// ---- the program file's resources ----

std::vector<uint8_t> resource_data(HMODULE module, LPCSTR type, int id) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
  DWORD size = SizeofResource(module, found);
  return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
}

uint16_t word_at(const std::vector<uint8_t>& data, size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }

// The image ids a group (icon or cursor directory: a 6-byte header, then 14-byte entries whose
// last word is the id) names.
std::vector<int> group_members(const std::vector<uint8_t>& group) {
  std::vector<int> ids;
  if (group.size() < 6) return ids;
  for (size_t n = 0, count = word_at(group, 4); n < count && 6 + 14 * (n + 1) <= group.size(); ++n)
    ids.push_back(word_at(group, 6 + 14 * n + 12));
  return ids;
}

TEST(ZervaplayResources, TheProgramCarriesItsIconAndATransparentCursor) {
  HMODULE program = LoadLibraryExA(ZERVA_PLAYER_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  std::vector<int> icons = group_members(resource_data(program, MAKEINTRESOURCEA(14), kIconId));  // RT_GROUP_ICON
  ASSERT_FALSE(icons.empty()) << "icon 101";
  for (int id : icons) EXPECT_GT(resource_data(program, MAKEINTRESOURCEA(3), id).size(), 40u) << "icon image " << id;

  std::vector<int> cursors = group_members(resource_data(program, MAKEINTRESOURCEA(12), kCursorId));  // RT_GROUP_CURSOR
  ASSERT_FALSE(cursors.empty()) << "cursor 101";
  for (int id : cursors) {
    // A cursor image: the hot spot, a bitmap header, the colours, then the XOR and AND masks
    // (each half of the header's height). Transparent: XOR changes nothing, AND keeps all.
    std::vector<uint8_t> image = resource_data(program, MAKEINTRESOURCEA(1), id);  // RT_CURSOR
    ASSERT_GE(image.size(), 4 + sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data() + 4, sizeof header);
    uint32_t rows = uint32_t(header.biHeight) / 2, width = uint32_t(header.biWidth);
    uint32_t colours = header.biClrUsed ? header.biClrUsed : header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    size_t xor_at = 4 + header.biSize + 4 * colours;
    size_t xor_bytes = ((width * header.biBitCount + 31) / 32) * 4 * rows, and_bytes = ((width + 31) / 32) * 4 * rows;
    ASSERT_EQ(image.size(), xor_at + xor_bytes + and_bytes) << "cursor image " << id;
    for (size_t i = 0; i < xor_bytes; ++i) ASSERT_EQ(image[xor_at + i], 0) << "XOR mask byte " << i;
    for (size_t i = 0; i < and_bytes; ++i) ASSERT_EQ(image[xor_at + xor_bytes + i], 0xFF) << "AND mask byte " << i;
  }
  FreeLibrary(program);
}

// ---- the running player ----

std::vector<uint8_t> grey_movie(uint32_t width, uint32_t height, uint32_t frames) {
  zrvenc::MovieSpec recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.rate_numerator = 30;
  for (uint32_t n = 1; n <= frames; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = width;
    video.height = height;
    video.luma.blocks.assign((width / 8) * (height / 8), zrvenc::blocks::fill(uint8_t(60 + n)));
    video.colour1.blocks.assign((width / 16) * (height / 16), zrvenc::blocks::fill(128));
    video.colour2.blocks.assign((width / 16) * (height / 16), zrvenc::blocks::fill(128));
    zrvenc::FrameSpec frame;
    zrvenc::write_video_packet(video, &frame.video);
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

// Polls a condition for up to `seconds` (a first Wine start and a busy machine are slow).
template <typename Condition>
bool wait_until(Condition condition, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

struct Rect {
  RECT window{}, client{};
  POINT client_origin{};
};

class RunningPlayer {
 public:
  explicit RunningPlayer(const std::string& arguments) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string line = "\"" + std::string(ZERVA_PLAYER_PROGRAM) + "\" " + arguments;
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_);
    if (started_) wait_until([this] { return (window_ = find_window()) != nullptr; }, 90);
  }
  ~RunningPlayer() {
    if (!started_) return;
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  HWND window() const { return window_; }
  Rect place() const {
    Rect r;
    GetWindowRect(window_, &r.window);
    GetClientRect(window_, &r.client);
    ClientToScreen(window_, &r.client_origin);
    return r;
  }
  // Waits until the window shows a client area of this size.
  bool wait_for_client(int32_t width, int32_t height) const {
    return wait_until(
        [&] {
          Rect r = place();
          return IsWindowVisible(window_) && r.client.right == width && r.client.bottom == height;
        },
        60);
  }

 private:
  HWND find_window() const {
    for (HWND w = FindWindowExA(nullptr, nullptr, "ZervaWin", nullptr); w; w = FindWindowExA(nullptr, w, "ZervaWin", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == process_.dwProcessId) return w;
    }
    return nullptr;
  }
  bool started_ = false;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

class ZervaplayWindow : public ::testing::Test {
 protected:
  std::string movie(uint32_t width, uint32_t height) {
    return "\"" + dir.write("m" + std::to_string(width) + ".zrv", grey_movie(width, height, 60)) + "\"";
  }
  temp_files::TempDir dir;
};

// The cursor the system shows with the pointer in the middle of the player's client area.
// Wine answers class queries, and reads cursors, only inside the window's own process: the
// class's cursor is seen by what the pointer shows, and that it is transparent by the resource
// test above.
HCURSOR cursor_over(const RunningPlayer& player) {
  Rect r = player.place();
  SetCursorPos(r.client_origin.x + r.client.right / 2, r.client_origin.y + r.client.bottom / 2);
  CURSORINFO info{};
  info.cbSize = sizeof info;
  HCURSOR shown = nullptr;
  // The player sets its class cursor when the pointer moves over it.
  wait_until(
      [&] {
        SetCursorPos(r.client_origin.x + r.client.right / 2 + 1, r.client_origin.y + r.client.bottom / 2);
        SetCursorPos(r.client_origin.x + r.client.right / 2, r.client_origin.y + r.client.bottom / 2);
        if (!GetCursorInfo(&info)) return false;
        shown = info.hCursor;
        return shown != nullptr;
      },
      10);
  return shown;
}

TEST_F(ZervaplayWindow, WithCThePointerOverTheWindowIsTheProgramsOwn) {
  const std::string name = movie(96, 64);
  {
    RunningPlayer player(name + " /L");
    ASSERT_NE(player.window(), nullptr);
    ASSERT_TRUE(player.wait_for_client(96, 64));
    EXPECT_NE(cursor_over(player), nullptr) << "the arrow without /C";
  }
  RunningPlayer player(name + " /L /C");
  ASSERT_NE(player.window(), nullptr);
  ASSERT_TRUE(player.wait_for_client(96, 64));
  EXPECT_NE(cursor_over(player), nullptr) << "the program's own cursor with /C";
}

// The step the surface aligns the picture's screen x to.
int32_t alignment_step() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits == 32 ? 2 : bits == 24 ? 8 : 4;
}

TEST_F(ZervaplayWindow, XAndYPlaceTheWindowWithItsClientAligned) {
  const std::string name = movie(96, 64);
  const int32_t step = alignment_step();
  for (const char* style : {"", "/B2"}) {
    RunningPlayer player(name + " /L /X100 /Y50 " + style);
    ASSERT_NE(player.window(), nullptr) << style;
    ASSERT_TRUE(player.wait_for_client(96, 64)) << style;
    Rect r = player.place();
    int32_t frame_x = r.client_origin.x - r.window.left, frame_y = r.client_origin.y - r.window.top;
    // The window asked for at x 100 has its client at 100 + the frame, rounded up to the step.
    int32_t wanted_x = (100 + frame_x + step - 1) / step * step;
    EXPECT_EQ(r.client_origin.x, wanted_x) << style << " frame " << frame_x << ", window at " << r.window.left;
    EXPECT_EQ(r.client_origin.y, 50 + frame_y) << style;
  }
}

bool yellow(COLORREF c) { return GetRValue(c) >= 200 && GetGValue(c) >= 200 && GetBValue(c) <= 80; }

// Yellow pixels of a rectangle as rows of 0/1.
struct Mask {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bits;
  uint8_t at(int32_t x, int32_t y) const { return bits[size_t(y) * size_t(width) + size_t(x)]; }
  int32_t first_column() const {
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y)
        if (at(x, y)) return x;
    return -1;
  }
  int32_t last_column() const {
    for (int32_t x = width - 1; x >= 0; --x)
      for (int32_t y = 0; y < height; ++y)
        if (at(x, y)) return x;
    return -1;
  }
};

Mask yellow_mask(HDC source, int32_t x, int32_t y, int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  GdiFlush();
  Mask mask{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < mask.bits.size(); ++i) {
    uint32_t p = pixels[i];
    mask.bits[i] = yellow(RGB((p >> 16) & 255, (p >> 8) & 255, p & 255));
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return mask;
}

// A text drawn as the player draws its line (the device context's own font, yellow on black).
Mask drawn_text(const char* text, int32_t height) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  RECT area{0, 0, 200, height};
  FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(memory, RGB(255, 255, 0));
  SetBkColor(memory, RGB(0, 0, 0));
  ExtTextOutA(memory, 0, 0, ETO_OPAQUE, &area, text, UINT(std::strlen(text)), nullptr);
  Mask mask = yellow_mask(memory, 0, 0, 200, height);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return mask;
}

TEST_F(ZervaplayWindow, TheStatisticsLineHasRoomForItsFirstAndLastFields) {
  // 320 pixels are too narrow for the line: the window is widened to the widest line.
  RunningPlayer player(movie(320, 240) + " /L /B2 /Q");
  ASSERT_NE(player.window(), nullptr);
  Rect r;
  ASSERT_TRUE(wait_until(
      [&] {
        r = player.place();
        return IsWindowVisible(player.window()) && r.client.right > 320 && r.client.bottom > 240;
      },
      60))
      << "client " << r.client.right << " x " << r.client.bottom;
  const int32_t width = r.client.right, line = r.client.bottom - 240;
  // The line as it reached the screen, once a frame has drawn it.
  Mask shown;
  HDC screen = GetDC(nullptr);
  bool drawn = wait_until(
      [&] {
        r = player.place();
        shown = yellow_mask(screen, r.client_origin.x, r.client_origin.y, width, line);
        return shown.first_column() >= 0;
      },
      30);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(drawn) << "no yellow text in the top " << line << " rows";
  int32_t first = shown.first_column(), last = shown.last_column();
  EXPECT_GT(first, 0) << "the text starts inside the window";
  EXPECT_LT(last, width - 1) << "and ends inside it";

  // Its first field, "Fr", as the font draws it, where the text starts.
  Mask fr = drawn_text("Fr", line);
  int32_t fr_first = fr.first_column(), fr_last = fr.last_column();
  ASSERT_GE(fr_first, 0);
  int32_t differing = 0;
  for (int32_t x = fr_first; x <= fr_last; ++x)
    for (int32_t y = 0; y < line; ++y)
      differing += first + (x - fr_first) < width && shown.at(first + (x - fr_first), y) != fr.at(x, y);
  EXPECT_EQ(differing, 0) << "\"Fr\" at x " << first << " of a " << width << "-pixel line";
}

}  // namespace
