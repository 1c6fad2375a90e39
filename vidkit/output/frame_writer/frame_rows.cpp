/*
 * Copies a caller's frame into a stored picture row by row, converting each pixel by the frame's
 * depth and the stored depth, and builds the palette forms the stored pictures use.
 * store_frame_rows moves through the source by input_row_length and through the destination by a
 * signed step, so the caller chooses the orientation. The two palette helpers either reorder red,
 * green, blue entries into four-byte blue, green, red, zero entries or fill the default grey ramp.
 */
#include "vidkit/output/frame_writer/frame_rows.h"

#include <cstring>

namespace vidkit::frame_writer {

void store_frame_rows(const FrameShape& shape, const uint8_t* pixels, const uint8_t* palette, uint32_t stored_bits,
                      uint8_t* top_row, ptrdiff_t row_step) {
  // Rows may be longer than the width, and the extra pixels are skipped: width 100 with
  // input_row_length 128 in true colour steps 512 bytes per row.
  const size_t input_row_bytes = size_t(shape.input_row_length) * (shape.true_colour ? 4 : 1);
  const uint8_t* source = pixels;
  uint8_t* destination = top_row;
  for (uint32_t y = 0; y < shape.height; ++y, source += input_row_bytes, destination += row_step) {
    if (shape.true_colour) {
      const uint8_t* s = source;
      uint8_t* d = destination;
      // The fourth byte of each source pixel is dropped, and the first three keep their order.
      for (uint32_t x = 0; x < shape.width; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    } else if (stored_bits == 8) {
      // Stored 8-bit pictures keep the raw indices; the palette travels separately as a colour
      // table.
      std::memcpy(destination, source, shape.width);
    } else {
      uint8_t* d = destination;
      for (uint32_t x = 0; x < shape.width; ++x, d += 3) {
        // Palette entries are red, green, blue and are written reversed: index 5 reads palette
        // bytes 15 to 17 and stores byte 17 first.
        const uint8_t* colour = palette + 3 * size_t(source[x]);
        d[0] = colour[2];
        d[1] = colour[1];
        d[2] = colour[0];
      }
    }
  }
}

void palette_to_colour_table(const uint8_t* palette, uint8_t* table) {
  for (int i = 0; i < 256; ++i) {
    table[4 * i + 0] = palette[3 * i + 2];
    table[4 * i + 1] = palette[3 * i + 1];
    table[4 * i + 2] = palette[3 * i + 0];
    table[4 * i + 3] = 0;
  }
}

void grey_palette(uint8_t* palette) {
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
}

}  // namespace vidkit::frame_writer
