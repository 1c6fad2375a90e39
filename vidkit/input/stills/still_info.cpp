/*
 * Applies the kit's picture limits and fills the information record that the info calls answer.
 */
#include "vidkit/input/stills/still_info.h"

#include <cstring>

#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills {

int32_t check_picture_size(int64_t width, int64_t height, int32_t bits) {
  if (width < 1 || height < 1) return KIT_UNSUPPORTED;
  if (width > kMaxSide || height > kMaxSide) return KIT_TOO_LARGE;
  // Bytes are counted per padded row, as kit_row_bytes gives them, times the height, in 64 bits.
  if (kit_row_bytes(int32_t(width), bits) * uint64_t(height) > kMaxPixelBytes) return KIT_TOO_LARGE;
  return KIT_OK;
}

int32_t describe_picture(KitImageInfo* info, int64_t width, int64_t height, int32_t bits, const Palette* palette,
                         int32_t colors) {
  std::memset(info, 0, sizeof *info);
  // Clamped so an out-of-range side is still recorded while check_picture_size reports it.
  info->width = int32_t(width > INT32_MAX ? INT32_MAX : width < INT32_MIN ? INT32_MIN : width);
  info->height = int32_t(height > INT32_MAX ? INT32_MAX : height < INT32_MIN ? INT32_MIN : height);
  info->bits = bits;
  info->pictures = 1;
  if (palette && colors > 0) {
    info->colors_used = colors > 256 ? 256 : colors;
    std::memcpy(info->palette, *palette, size_t(info->colors_used) * 4);
  }
  // The record stays filled even when the check fails, so pictures too large to load are still
  // described.
  return check_picture_size(width, height, bits);
}

void grey_palette(Palette* palette, int32_t colors) {
  std::memset(palette, 0, sizeof *palette);
  for (int32_t i = 0; i < colors; ++i) {
    // Four colours give levels 0, 85, 170 and 255; one colour gives 0, and entries from colors on
    // stay zero.
    uint8_t level = uint8_t(colors > 1 ? i * 255 / (colors - 1) : 0);
    (*palette)[i][0] = (*palette)[i][1] = (*palette)[i][2] = level;
  }
}

}  // namespace vidkit::stills
