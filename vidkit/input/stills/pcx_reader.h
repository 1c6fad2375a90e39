// PCX information and loading from the file's bytes.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/picture_rows.h"
#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

struct PcxLayout {
  int64_t width = 0, height = 0;
  int32_t bits_per_plane = 0, planes = 0, bytes_per_line = 0;
  bool run_length = true;
  int32_t bits = 0;  // as delivered: 1, 4, 8 or 24
  Palette palette = {};
  int32_t colors = 0;
  bool tail_palette = false;  // the pixels end where the 256-colour palette starts
};

// KIT_NOT_THIS_FORMAT, KIT_UNSUPPORTED, KIT_READ_ERROR for a cut header; the layout of a
// picture too large to load comes with KIT_TOO_LARGE.
int32_t pcx_read_layout(const FileGlimpse& file, PcxLayout* layout);
int32_t pcx_info(const FileGlimpse& file, KitImageInfo* info);
int32_t pcx_load(ByteView file, KitImage* image);

}  // namespace vidkit::stills
