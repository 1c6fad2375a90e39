// The pixel routines of the built-in frame decoders: run-length decoding and the conversions of
// uncompressed rows. Pictures are bottom-up: row 0 is the bottom row, `row_bytes` apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::avi {

// Decode RLE8 / RLE4 codes onto an 8-bit / 4-bit picture. Pixels the codes skip keep their
// value (delta frames); runs, literals and moves that would leave a row or the picture are
// clipped to it. Decoding stops at the end-of-picture code or at the end of the data.
void decode_rle8(const uint8_t* data, size_t size, uint8_t* pixels, int32_t width, int32_t height,
                 size_t row_bytes);
void decode_rle4(const uint8_t* data, size_t size, uint8_t* pixels, int32_t width, int32_t height,
                 size_t row_bytes);

// A colour field of a bit-fields pixel: its position and width.
struct BitField {
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t bits = 0;  // contiguous bits from shift, at most 32
};
BitField make_bit_field(uint32_t mask);
// One row of 16- or 32-bit bit-fields pixels to 32-bit blue, green, red, 0.
void convert_bit_fields_row(const uint8_t* source, uint32_t source_bits, const BitField fields[3],
                            uint8_t* destination, int32_t width);

}  // namespace vidkit::avi
