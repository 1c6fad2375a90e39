/*
 * Turns one row of an 8-, 16-, 24- or 32-bit picture into 32-bit pixels. fetch_row_for picks the
 * converter for a depth. fetch_picture_row either hands back an aligned 32-bit row in place or
 * converts the row into the caller's scratch, which must hold width pixels.
 */
#include <cstring>

#include "vidkit/input/picture/picture.h"

namespace vidkit::picture {

void fetch_row_32(const uint8_t* src, const uint8_t*, int32_t count, uint32_t* dst) {
  std::memcpy(dst, src, size_t(count) * 4);
}

void fetch_row_24(const uint8_t* src, const uint8_t*, int32_t count, uint32_t* dst) {
  for (int32_t x = 0; x < count; ++x, src += 3) dst[x] = pack_bgra(src[0], src[1], src[2]);
}

void fetch_row_16(const uint8_t* src, const uint8_t*, int32_t count, uint32_t* dst) {
  for (int32_t x = 0; x < count; ++x, src += 2) {
    const uint32_t v = uint32_t(src[0]) | uint32_t(src[1]) << 8;
    // Five bits per channel, low byte first. Shifting left by 3 maps 31 to 248, so a full channel
    // never reaches 255.
    dst[x] = pack_bgra((v & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, ((v >> 10) & 0x1F) << 3);
  }
}

void fetch_row_8(const uint8_t* src, const uint8_t* palette, int32_t count, uint32_t* dst) {
  for (int32_t x = 0; x < count; ++x) {
    const uint8_t* entry = palette + src[x] * 3;
    dst[x] = pack_bgra(entry[2], entry[1], entry[0]);
  }
}

FetchRow fetch_row_for(int32_t bits) {
  switch (bits) {
    case 8: return fetch_row_8;
    case 16: return fetch_row_16;
    case 24: return fetch_row_24;
    case 32: return fetch_row_32;
    default: return nullptr;
  }
}

const uint32_t* fetch_picture_row(const PictureView& picture, int32_t y, uint32_t* scratch) {
  const uint8_t* row = picture.row(y);
  // Only depths that fetch_row_for accepts may reach this function, so callers check the depth
  // first, as apply_resampler does.
  if (picture.bits == 32 && (reinterpret_cast<uintptr_t>(row) & 3) == 0)
    return reinterpret_cast<const uint32_t*>(row);
  fetch_row_for(picture.bits)(row, picture.palette, picture.width, scratch);
  return scratch;
}

}  // namespace vidkit::picture
