// TGA information and loading from the file's bytes.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/picture_rows.h"
#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

struct TgaLayout {
  int64_t width = 0, height = 0;
  uint8_t type = 0;  // 1, 2 or 3: the plain type, run_length telling the coding
  bool run_length = false;
  int32_t pixel_bits = 0;  // 8, 15, 16, 24 or 32 as stored
  int32_t alpha_bits = 0;
  bool right_to_left = false, top_to_bottom = false;
  int32_t bits = 0;  // as delivered: 8 or 24
  Palette palette = {};
  int32_t colors = 0;
  bool palette_cut = false;
  uint64_t pixel_offset = 0;
};

// KIT_NOT_THIS_FORMAT (no signature: a header whose types make no TGA), KIT_UNSUPPORTED; the
// layout of a picture too large to load comes with KIT_TOO_LARGE, that of an empty one with
// KIT_UNSUPPORTED.
int32_t tga_read_layout(const FileGlimpse& file, TgaLayout* layout);
// An empty picture (a side of 0) is described with KIT_OK.
int32_t tga_info(const FileGlimpse& file, KitImageInfo* info);
// `alpha` may be null.
int32_t tga_load(ByteView file, KitImage* image, KitImage* alpha);

}  // namespace vidkit::stills
