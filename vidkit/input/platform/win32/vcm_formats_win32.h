// Bitmap formats as VCM takes them: a BITMAPINFOHEADER with room for a full colour table (or the
// three bit masks) right behind it, converted to and from the AVI layer's BitmapFormat.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "vidkit/input/avi/frame_codecs.h"

namespace vidkit::avi::vcm {

struct VcmFormat {
  BITMAPINFOHEADER header;
  uint32_t entries[256];  // blue, green, red, 0; or the red, green and blue masks

  BITMAPINFOHEADER* info_header() { return &header; }
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(&header); }
};
static_assert(offsetof(VcmFormat, entries) == sizeof(BITMAPINFOHEADER));

// Uncompressed, bottom-up, at a depth the AVI layer decodes to.
bool is_plain_output(const BitmapFormat& format);

void to_vcm_format(const BitmapFormat& format, VcmFormat* vcm);

// A format a codec wrote into `bytes` bytes at `header`: a header of 40 bytes or more (a larger
// header's extra fields are dropped), then up to 256 colours or the three masks, never read
// beyond `bytes`.
bool from_vcm_format(const void* header, size_t bytes, BitmapFormat* format);

// Bytes of an uncompressed picture of this format.
uint64_t picture_bytes(const BitmapFormat& format);

}  // namespace vidkit::avi::vcm
