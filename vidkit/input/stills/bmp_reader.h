// BMP information and loading from the file's bytes.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/picture_rows.h"
#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

// What the headers say about the picture and where its pixels are.
struct BmpLayout {
  int64_t width = 0, height = 0;
  bool top_down = false;
  int32_t file_bits = 0;  // bits per pixel as stored
  uint32_t compression = 0;
  uint32_t masks[3] = {};  // red, green, blue of 16 and 32-bit pixels
  Palette palette = {};
  int32_t colors = 0;         // entries the pixels can use
  bool palette_cut = false;   // the file ends inside the palette
  uint64_t pixel_offset = 0;
};

// KIT_NOT_THIS_FORMAT, KIT_UNSUPPORTED, KIT_READ_ERROR when the headers are cut; the layout of
// a picture too large to load comes with KIT_TOO_LARGE.
int32_t bmp_read_layout(const FileGlimpse& file, BmpLayout* layout);
int32_t bmp_info(const FileGlimpse& file, KitImageInfo* info);
int32_t bmp_load(ByteView file, KitImage* image);

}  // namespace vidkit::stills
