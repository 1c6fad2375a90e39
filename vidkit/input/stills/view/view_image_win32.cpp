// viewimage on Windows: the image as a DIB, stretched into the device context.
#include <windows.h>

#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/vidkit.h"

int32_t VIDKIT_API viewimage(VidkitDeviceContext device_context, int32_t x, int32_t y, int32_t width, int32_t height,
                             const KitImage* image) {
  // The DIB's rows are the image's own, so the row step must be the DIB's.
  if (!device_context || !vidkit::stills::image_is_usable(image) ||
      uint64_t(image->row_bytes) != vidkit::stills::kit_row_bytes(image->width, image->bits))
    return KIT_BAD_IMAGE;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info = {};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = image->width;
  info.header.biHeight = image->height;  // positive: bottom-up, as the image
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(image->bits);
  info.header.biCompression = BI_RGB;
  if (image->bits <= 8) {
    const int32_t limit = 1 << image->bits;
    info.header.biClrUsed = DWORD(image->colors_used >= 1 && image->colors_used <= limit ? image->colors_used : limit);
    for (DWORD i = 0; i < info.header.biClrUsed; ++i)
      info.colors[i] = RGBQUAD{image->palette[i][0], image->palette[i][1], image->palette[i][2], 0};
  }
  HDC dc = static_cast<HDC>(device_context);
  const int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
  const int lines = StretchDIBits(dc, x, y, width > 0 ? width : image->width, height > 0 ? height : image->height, 0, 0,
                                  image->width, image->height, image->pixels, reinterpret_cast<BITMAPINFO*>(&info),
                                  DIB_RGB_COLORS, SRCCOPY);
  if (old_mode) SetStretchBltMode(dc, old_mode);
  return lines == 0 || lines == GDI_ERROR ? KIT_WRITE_ERROR : KIT_OK;
}
