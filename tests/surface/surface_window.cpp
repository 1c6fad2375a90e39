/*
 * Backs the surface tests with a window class that never erases its background, a message pump,
 * GDI read-back of screen or client pixels, pattern writing in each format code and comparison
 * against the scaled pattern. A test creates a window, writes the pattern between a surface lock
 * and unlock, then reads the screen and compares. Both readers go through read_dc, which copies
 * into a 32-bit top-down DIB section so the result is 0x00RRGGBB whatever the display format.
 */
#include "tests/surface/surface_window.h"

#include <cstdlib>
#include <cstring>

namespace surface_test {

namespace {

// Writes the low bytes of value least significant first, so 0x123456 with 3 bytes becomes 56 34
// 12.
void store(uint8_t* p, uint32_t value, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Codes 1 and 3 give 0xRRGGBB, 2 and 4 give 0xBBGGRR, 9 gives five bits per channel, 10 gives
// five-six-five, and any other code gives 0. The pattern's channels are multiples of 8, so the
// right shifts drop no set bits.
uint32_t pack(int code, Rgb c) {
  switch (code) {
    case 1:
    case 3: return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    case 2:
    case 4: return uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
    case 9: return uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3);
    case 10: return uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | (c.b >> 3);
    default: return 0;
  }
}

LRESULT CALLBACK test_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_ERASEBKGND) return 1;  // what the test blits stays
  return DefWindowProcA(window, message, w, l);
}

std::vector<uint32_t> read_dc(HDC source, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = int32_t(width);
  // A negative height makes the DIB top-down, so pixels[y * width + x] is row y from the top, as
  // the callers index it.
  info.bmiHeader.biHeight = -int32_t(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(source);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, int32_t(width), int32_t(height), source, x, y, SRCCOPY);
  // GdiFlush finishes the BitBlt before the bits are read; the mask drops the unused top byte.
  GdiFlush();
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t*>(bits)[i] & 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return pixels;
}

}  // namespace

void write_pattern(int code, uint8_t* buffer, int32_t pitch, uint32_t width, uint32_t height) {
  // Code 15 writes a full-size luma plane, then chroma rows of half pitch and half width filled
  // with 128, the neutral chroma value. Writing height such rows covers both half-height chroma
  // planes, e.g. 64 rows for a 96 × 64 picture.
  if (code == 15) {
    uint8_t* colour = buffer + ptrdiff_t(pitch) * height;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) buffer[ptrdiff_t(y) * pitch + x] = pattern_luma(x, y);
    }
    for (uint32_t row = 0; row < height; ++row) std::memset(colour + ptrdiff_t(row) * (pitch / 2), 128, width / 2);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = buffer + ptrdiff_t(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      // Packed YUV: each pair of pixels shares four bytes. Luma goes at bytes 0 and 2 for code 13
      // and at 1 and 3 for code 14, with neutral chroma in the others. For code 14, x = 5 puts
      // luma at row byte 11 and chroma at byte 10.
      if (code == 13 || code == 14) {
        uint8_t* pair = row + (x & ~1u) * 2;
        uint32_t luma_at = code == 13 ? 0 : 1;
        pair[luma_at + (x & 1) * 2] = pattern_luma(x, y);
        pair[1 - luma_at + (x & 1) * 2] = 128;
        continue;
      }
      uint32_t bytes = zerva::pixel_format_bytes(code);
      store(row + x * bytes, pack(code, pattern_colour(x, y)), bytes);
    }
  }
}

HWND create_test_window(uint32_t width, uint32_t height, int32_t x, int32_t y) {
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // The class is registered once per process. AdjustWindowRect grows the rectangle by the caption
  // and border, so the client area is exactly width × height.
  if (!registered) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = test_window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.lpszClassName = "ZervaSurfaceTest";
    RegisterClassA(&window_class);
    registered = true;
  }
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, int32_t(width), int32_t(height)};
  AdjustWindowRect(&r, style, FALSE);
  HWND window = CreateWindowExA(0, "ZervaSurfaceTest", "surface test", style, x, y, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  UpdateWindow(window);
  pump_messages();
  return window;
}

void pump_messages() {
  // Five rounds of draining the queue and sleeping 20 ms, about 100 ms in all, so messages posted
  // while earlier ones are handled also get dispatched.
  for (int round = 0; round < 5; ++round) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(20);
  }
}

std::vector<uint32_t> read_screen(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  HDC screen = GetDC(nullptr);
  std::vector<uint32_t> pixels = read_dc(screen, x, y, width, height);
  ReleaseDC(nullptr, screen);
  return pixels;
}

std::vector<uint32_t> read_client(HWND window, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  HDC dc = GetDC(window);
  std::vector<uint32_t> pixels = read_dc(dc, x, y, width, height);
  ReleaseDC(window, dc);
  return pixels;
}

Comparison compare_with_pattern(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                uint32_t picture_width, uint32_t picture_height, bool yuv, int tolerance,
                                bool skip_edges) {
  Comparison c;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Each read-back pixel is checked against the source pixel it scales from; width 64 from
      // picture 96 maps x = 10 to 15. Only the first wrong pixel's position and value are kept.
      uint32_t sx = x * picture_width / width, sy = y * picture_height / height;
      if (skip_edges && (sx % 8 == 0 || sx % 8 == 7 || sy % 8 == 0 || sy % 8 == 7)) continue;
      Rgb want;
      if (yuv) {
        int grey = (int(pattern_luma(sx, sy)) - 16) * 255 / 219;
        want = {uint8_t(grey), uint8_t(grey), uint8_t(grey)};
      } else {
        want = pattern_colour(sx, sy);
      }
      Rgb got = unpack(pixels[size_t(y) * width + x]);
      ++c.compared;
      if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
          std::abs(got.b - want.b) > tolerance) {
        if (c.wrong++ == 0) {
          c.first_x = int32_t(x);
          c.first_y = int32_t(y);
          c.first_got = pixels[size_t(y) * width + x];
        }
      }
    }
  }
  return c;
}

}  // namespace surface_test
