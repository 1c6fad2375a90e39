// Codecs a test installs in its own process (ICInstall with a driver procedure). Both take 8-bit
// frames stored as plain indices (width x height bytes) under their own fourcc and decode them to
// 24 bits through the colour table they were given when decompression began, so a palette change
// shows only when the codec is started again with it. The crashing one writes through a null
// pointer in its third ICM_DECOMPRESS. The top-down one names a top-down picture as its natural
// output, which the AVI layer does not take, and decodes to the bottom-up one when asked.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <cstring>

namespace test_codecs {

constexpr DWORD kPaletteCodec = mmioFOURCC('t', 'p', 'a', 'l');
constexpr DWORD kCrashingCodec = mmioFOURCC('t', 'c', 'r', 's');
constexpr DWORD kTopDownCodec = mmioFOURCC('t', 't', 'o', 'p');

struct State {
  uint32_t colours[256];
  int decompress_calls;
};
inline State g_state[3];

inline State& state_of(DWORD_PTR id) { return g_state[id == kCrashingCodec ? 1 : id == kTopDownCodec ? 2 : 0]; }

inline bool takes(DWORD_PTR id, const BITMAPINFOHEADER* input) {
  return input && input->biCompression == id && input->biBitCount == 8 && input->biWidth > 0 && input->biHeight > 0;
}

inline void natural_output(DWORD_PTR id, const BITMAPINFOHEADER* input, BITMAPINFOHEADER* output) {
  std::memset(output, 0, sizeof *output);
  output->biSize = sizeof *output;
  output->biWidth = input->biWidth;
  output->biHeight = id == kTopDownCodec ? -input->biHeight : input->biHeight;
  output->biPlanes = 1;
  output->biBitCount = 24;
  output->biCompression = BI_RGB;
  output->biSizeImage = ((input->biWidth * 3 + 3) & ~3) * input->biHeight;
}

inline LRESULT CALLBACK DriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM first, LPARAM second) {
  switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
      return 1;
    case DRV_OPEN: {
      auto* open = reinterpret_cast<ICOPEN*>(second);
      if (!open) return 1;
      if (open->fccType != ICTYPE_VIDEO) return 0;
      open->dwError = ICERR_OK;
      return open->fccHandler;
    }
    case ICM_GETINFO: {
      auto* info = reinterpret_cast<ICINFO*>(first);
      std::memset(info, 0, sizeof *info);
      info->dwSize = sizeof *info;
      info->fccType = ICTYPE_VIDEO;
      info->fccHandler = DWORD(id);
      info->dwVersionICM = ICVERSION;
      return sizeof *info;
    }
    case ICM_DECOMPRESS_QUERY: {
      auto* input = reinterpret_cast<BITMAPINFOHEADER*>(first);
      auto* output = reinterpret_cast<BITMAPINFOHEADER*>(second);
      if (!takes(id, input)) return ICERR_BADFORMAT;
      if (output && (output->biBitCount != 24 || output->biCompression != BI_RGB || output->biWidth != input->biWidth ||
                     output->biHeight != input->biHeight))
        return ICERR_BADFORMAT;
      return ICERR_OK;
    }
    case ICM_DECOMPRESS_GET_FORMAT: {
      auto* input = reinterpret_cast<BITMAPINFOHEADER*>(first);
      if (!takes(id, input)) return ICERR_BADFORMAT;
      if (!second) return sizeof(BITMAPINFOHEADER);
      natural_output(id, input, reinterpret_cast<BITMAPINFOHEADER*>(second));
      return ICERR_OK;
    }
    case ICM_DECOMPRESS_BEGIN: {
      auto* input = reinterpret_cast<BITMAPINFOHEADER*>(first);
      if (!takes(id, input)) return ICERR_BADFORMAT;
      DWORD count = input->biClrUsed ? input->biClrUsed : 256;
      std::memset(state_of(id).colours, 0, sizeof state_of(id).colours);
      std::memcpy(state_of(id).colours, reinterpret_cast<const uint8_t*>(input) + input->biSize, count * 4);
      return ICERR_OK;
    }
    case ICM_DECOMPRESS: {
      auto* job = reinterpret_cast<ICDECOMPRESS*>(first);
      State& state = state_of(id);
      if (++state.decompress_calls == 3 && id == kCrashingCodec) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
      }
      const auto* indices = static_cast<const uint8_t*>(job->lpInput);
      auto* rows = static_cast<uint8_t*>(job->lpOutput);
      LONG width = job->lpbiInput->biWidth, height = job->lpbiInput->biHeight;
      LONG stride = (width * 3 + 3) & ~3;
      for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
          uint32_t colour = state.colours[indices[y * width + x]];
          std::memcpy(rows + y * stride + x * 3, &colour, 3);
        }
      return ICERR_OK;
    }
    case ICM_DECOMPRESS_END:
      return ICERR_OK;
    default:
      return message >= DRV_USER ? ICERR_UNSUPPORTED : 0;
  }
}

// Installs the codecs for the life of the object.
struct Installed {
  bool ok;
  Installed() {
    ok = ICInstall(ICTYPE_VIDEO, kPaletteCodec, reinterpret_cast<LPARAM>(DriverProc), nullptr, ICINSTALL_FUNCTION) &&
         ICInstall(ICTYPE_VIDEO, kCrashingCodec, reinterpret_cast<LPARAM>(DriverProc), nullptr, ICINSTALL_FUNCTION) &&
         ICInstall(ICTYPE_VIDEO, kTopDownCodec, reinterpret_cast<LPARAM>(DriverProc), nullptr, ICINSTALL_FUNCTION);
    std::memset(g_state, 0, sizeof g_state);
  }
  ~Installed() {
    ICRemove(ICTYPE_VIDEO, kPaletteCodec, 0);
    ICRemove(ICTYPE_VIDEO, kCrashingCodec, 0);
    ICRemove(ICTYPE_VIDEO, kTopDownCodec, 0);
  }
};

}  // namespace test_codecs
