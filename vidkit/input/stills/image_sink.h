// Where a loader's rows go: the caller's image, and an alpha image for the alpha loaders. The
// picture's top-left corner lands on the image's top-left corner (the image's last row in
// memory, rows being bottom-up); what lies beyond the image is dropped, image pixels beyond the
// picture keep their values, and picture rows the file never delivered become 0.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/picture_rows.h"
#include "vidkit/input/stills/still_bytes.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

class ImageSink {
 public:
  // `bits` is the picture's depth as delivered: 1, 4 or 8 (indices into `palette`, `colors`
  // entries) or 24. KIT_BAD_IMAGE when an image cannot take the picture, KIT_NO_MEMORY.
  int32_t open(KitImage* image, KitImage* alpha, int32_t width, int32_t height, int32_t bits, const Palette* palette,
               int32_t colors);

  // The row to fill before put_row: `width` index bytes, or blue, green, red per pixel. It keeps
  // its content from one row to the next.
  uint8_t* row() { return row_.data(); }
  // `width` alpha bytes, 255 until a decoder writes them; null without an alpha image.
  uint8_t* alpha_row() { return alpha_ ? alpha_row_.data() : nullptr; }
  // Stores the row as picture row `y` counted from the top; rows outside the picture are ignored.
  void put_row(int32_t y) { put_row(y, 0, width_); }
  // A row of which the file held only pixels `from` to `to` - 1: the others become 0.
  void put_row(int32_t y, int32_t from, int32_t to);
  // Clears the picture rows that were never put.
  void finish();

 private:
  // Pixels `from` to `to` - 1 of the row; the rest of the row is cleared: 0 at the image's depth,
  // whatever the palette says. A null row clears it all.
  void store(int32_t y, const uint8_t* row, const uint8_t* alpha_row, int32_t from, int32_t to);

  KitImage* image_ = nullptr;
  KitImage* alpha_ = nullptr;
  int32_t width_ = 0, height_ = 0, bits_ = 0;
  int32_t columns_ = 0;  // picture columns that fit into the image
  Palette palette_ = {};
  ByteBuffer row_, alpha_row_, zeros_, done_;
};

// Whether a caller's image record can be written: a depth of 1, 4, 8 or 24, pixels, a row step
// that holds its width.
bool image_is_usable(const KitImage* image);

}  // namespace vidkit::stills
