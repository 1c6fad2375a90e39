// The caller's frame into the rows of a stored picture: 32-bit pixels (blue, green, red, unused)
// to 24 bits, 8-bit indices copied, or 8-bit indices looked up in the palette to 24 bits. The
// caller's rows come top row first; the destination is walked from its top row by `row_step`
// (negative for the bottom-up pictures of bitmaps and kit images).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::frame_writer {

struct FrameShape {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t input_row_length = 0;  // pixels per row of the caller's frame
  bool true_colour = false;       // 4 bytes per pixel; else 1
};

// `palette`: 256 x (red, green, blue), used when 8-bit frames are stored as 24 bits.
// `stored_bits`: 8 (only from 8-bit frames) or 24.
void store_frame_rows(const FrameShape& shape, const uint8_t* pixels, const uint8_t* palette, uint32_t stored_bits,
                      uint8_t* top_row, ptrdiff_t row_step);

// A palette of 256 x (red, green, blue) as a colour table of 256 entries blue, green, red, 0.
void palette_to_colour_table(const uint8_t* palette, uint8_t* table);

// The palette of 8-bit frames that never got one: a grey ramp.
void grey_palette(uint8_t* palette);

}  // namespace vidkit::frame_writer
