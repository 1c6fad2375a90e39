// A compressor a test installs in its own process (ICInstall with a driver procedure): it takes
// 8-bit frames and stores them as plain indices under its own fourcc, and writes through a null
// pointer in the ICM_COMPRESS call the test names.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstring>

namespace crashing_compressor {

// DRV_OPEN returns this value as the driver's id, and it becomes the output format's compression.
constexpr DWORD kFourcc = mmioFOURCC('t', 'c', 'c', 'r');
// Set to -1, it never matches the counter, which starts at 0 and only counts up, so nothing
// crashes.
inline int g_crash_at = -1;  // counts ICM_COMPRESS calls from 0
inline int g_compress_calls = 0;

// It accepts only uncompressed 8-bit bitmaps with positive width and height; a positive height is
// a bottom-up bitmap.
inline bool takes(const BITMAPINFOHEADER* input) {
  return input && input->biCompression == BI_RGB && input->biBitCount == 8 && input->biWidth > 0 &&
         input->biHeight > 0;
}

// Rows are padded to 4 bytes: a 21 x 13 picture takes 24 * 13 = 312 bytes.
inline DWORD picture_bytes(const BITMAPINFOHEADER* input) {
  return DWORD((input->biWidth + 3) & ~3) * DWORD(input->biHeight);
}

inline LRESULT CALLBACK DriverProc(DWORD_PTR, HDRVR, UINT message, LPARAM first, LPARAM second) {
  switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
      return 1;
    case DRV_OPEN: {
      auto* open = reinterpret_cast<ICOPEN*>(second);
      // An open without ICOPEN data still succeeds, while a non-video open is refused with 0.
      if (!open) return 1;
      if (open->fccType != ICTYPE_VIDEO) return 0;
      open->dwError = ICERR_OK;
      return kFourcc;
    }
    case ICM_GETINFO: {
      auto* info = reinterpret_cast<ICINFO*>(first);
      // This answers with the bytes filled in, or 0 when the caller's buffer is too small.
      if (!info || DWORD(second) < sizeof(ICINFO)) return 0;
      std::memset(info, 0, sizeof *info);
      info->dwSize = sizeof *info;
      info->fccType = ICTYPE_VIDEO;
      info->fccHandler = kFourcc;
      info->dwFlags = VIDCF_QUALITY;
      lstrcpyW(info->szName, L"TestCrash");
      lstrcpyW(info->szDescription, L"Crashing test compressor");
      return sizeof *info;
    }
    case ICM_GETDEFAULTQUALITY:
      if (first) *reinterpret_cast<DWORD*>(first) = 7500;
      return ICERR_OK;
    case ICM_GETSTATE:
      return 0;
    case ICM_COMPRESS_FRAMES_INFO:
    case ICM_COMPRESS_BEGIN:
    case ICM_COMPRESS_END:
      return ICERR_OK;
    case ICM_COMPRESS_QUERY:
      return takes(reinterpret_cast<const BITMAPINFOHEADER*>(first)) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_COMPRESS_GET_FORMAT: {
      auto* input = reinterpret_cast<const BITMAPINFO*>(first);
      if (!takes(&input->bmiHeader)) return ICERR_BADFORMAT;
      // The header plus a 256-entry colour table is 40 + 1024 = 1064 bytes. With no output buffer,
      // that size is the answer.
      LRESULT size = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
      if (!second) return size;
      auto* output = reinterpret_cast<BITMAPINFO*>(second);
      std::memcpy(output, input, size_t(size));
      output->bmiHeader.biCompression = kFourcc;
      output->bmiHeader.biSizeImage = picture_bytes(&input->bmiHeader);
      return ICERR_OK;
    }
    case ICM_COMPRESS_GET_SIZE:
      return picture_bytes(reinterpret_cast<const BITMAPINFOHEADER*>(first));
    case ICM_COMPRESS: {
      auto* compress = reinterpret_cast<ICCOMPRESS*>(first);
      // The comparison sees the value before the increment, so g_crash_at 0 fails on the first
      // frame. The volatile keeps the write from being dropped.
      if (g_compress_calls++ == g_crash_at) *static_cast<volatile int*>(nullptr) = 1;
      DWORD bytes = picture_bytes(compress->lpbiInput);
      // The indices are copied as they are, and every frame is marked a key frame.
      std::memcpy(compress->lpOutput, compress->lpInput, bytes);
      compress->lpbiOutput->biSizeImage = bytes;
      if (compress->lpdwFlags) *compress->lpdwFlags = AVIIF_KEYFRAME;
      return ICERR_OK;
    }
  }
  return ICERR_UNSUPPORTED;
}

}  // namespace crashing_compressor
