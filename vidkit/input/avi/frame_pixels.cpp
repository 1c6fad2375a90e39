/*
 * Does the pixel work behind the built-in decoders: it expands RLE8 and RLE4 codes into 8-bit or
 * 4-bit rows and turns 16-bit and 32-bit bit-field pixels into 32-bit blue, green, red, zero
 * pixels. Both run-length decoders share one walk over the code pairs. They differ only in how
 * they write a run or a literal and in how many data bytes a literal takes. Bit-field conversion
 * first derives a shift and width from each mask with make_bit_field, then scales each field to 8
 * bits.
 */
#include "vidkit/input/avi/frame_pixels.h"

#include <algorithm>
#include <cstring>

namespace vidkit::avi {

namespace {

// Even x is the high nibble and odd x the low one, and the other half of the byte is kept. For
// example, x = 3 writes the low half of byte 1.
inline void put_nibble(uint8_t* row, int64_t x, uint8_t value) {
  uint8_t& byte = row[x >> 1];
  byte = (x & 1) ? uint8_t((byte & 0xF0) | (value & 0x0F)) : uint8_t((byte & 0x0F) | (value << 4));
}

// The shared walk of both run-length codings: `run` writes n pixels from a code byte, `literal`
// n pixels from the data, each clipped by the caller's x, y and width.
template <typename Run, typename Literal, typename LiteralBytes>
void walk_rle(const uint8_t* data, size_t size, int32_t width, int32_t height, Run run,
              Literal literal, LiteralBytes literal_bytes) {
  size_t i = 0;
  int64_t x = 0, y = 0;
  // The walk stops when no full code pair remains or y has passed the last row, so rows beyond
  // height are never written.
  while (i + 2 <= size && y < height) {
    uint8_t count = data[i], code = data[i + 1];
    i += 2;
    if (count != 0) {
      // A run that starts past the row end is skipped, and one that crosses it is cut. With width
      // 10, x 8 and count 5, two pixels are written, but x still advances by 5.
      if (x < width) run(y, x, std::min<int64_t>(count, width - x), code);
      x += count;
    } else if (code == 0) {  // end of row
      x = 0;
      ++y;
    } else if (code == 1) {  // end of picture
      return;
    } else if (code == 2) {  // move right and up
      // A move needs two more bytes, and a truncated move ends the walk. y only grows, which in
      // bottom-up rows means upward.
      if (i + 2 > size) return;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // literal pixels, padded to a 16-bit boundary
      size_t bytes = literal_bytes(code);
      // The end of the input may cut the literal short, and available caps how much the writer
      // reads.
      size_t available = std::min(bytes, size - i);
      if (x < width) literal(y, x, std::min<int64_t>(code, width - x), data + i, available);
      x += code;
      // The literal bytes are skipped rounded up to even, so 3 bytes advance i by 4.
      i += (bytes + 1) & ~size_t{1};
    }
  }
}

}  // namespace

void decode_rle8(const uint8_t* data, size_t size, uint8_t* pixels, int32_t width, int32_t height,
                 size_t row_bytes) {
  walk_rle(
      data, size, width, height,
      [&](int64_t y, int64_t x, int64_t n, uint8_t value) { std::memset(pixels + y * row_bytes + x, value, n); },
      [&](int64_t y, int64_t x, int64_t n, const uint8_t* source, size_t available) {
        std::memcpy(pixels + y * row_bytes + x, source, std::min<size_t>(n, available));
      },
      [](uint8_t count) { return size_t{count}; });
}

void decode_rle4(const uint8_t* data, size_t size, uint8_t* pixels, int32_t width, int32_t height,
                 size_t row_bytes) {
  walk_rle(
      data, size, width, height,
      [&](int64_t y, int64_t x, int64_t n, uint8_t value) {
        uint8_t* row = pixels + y * row_bytes;
        // A run alternates the code byte's high and low nibbles: code 0x12 with n = 3 writes 1, 2,
        // 1.
        for (int64_t k = 0; k < n; ++k) put_nibble(row, x + k, (k & 1) ? value & 0x0F : value >> 4);
      },
      [&](int64_t y, int64_t x, int64_t n, const uint8_t* source, size_t available) {
        uint8_t* row = pixels + y * row_bytes;
        // Pixels are capped at two per available byte, so a truncated literal stops at the end of
        // the data.
        n = std::min<int64_t>(n, int64_t(available) * 2);
        for (int64_t k = 0; k < n; ++k) {
          uint8_t byte = source[k >> 1];
          put_nibble(row, x + k, (k & 1) ? byte & 0x0F : byte >> 4);
        }
      },
      [](uint8_t count) { return (size_t{count} + 1) / 2; });
}

// shift is the lowest set bit and bits is the length of the set run above it, so mask 0x7E0 gives
// shift 5 and bits 6. A zero mask returns early because the first loop needs a set bit to stop.
BitField make_bit_field(uint32_t mask) {
  BitField field;
  field.mask = mask;
  if (mask == 0) return field;
  while (!((mask >> field.shift) & 1)) ++field.shift;
  while (field.shift + field.bits < 32 && ((mask >> (field.shift + field.bits)) & 1)) ++field.bits;
  return field;
}

namespace {
inline uint8_t field_value(uint32_t pixel, const BitField& field) {
  if (field.bits == 0) return 0;
  uint32_t value = (pixel >> field.shift) & (field.bits >= 32 ? ~0u : (1u << field.bits) - 1);
  // Fields of 8 bits or more keep their top 8 bits. Narrower fields are scaled with rounding so
  // that the maximum becomes 255: a 5-bit 31 gives 255, and 16 gives (4080 + 15) / 31 = 132.
  if (field.bits >= 8) return uint8_t(value >> (field.bits - 8));
  uint32_t top = (1u << field.bits) - 1;
  return uint8_t((value * 255 + top / 2) / top);
}
}  // namespace

void convert_bit_fields_row(const uint8_t* source, uint32_t source_bits, const BitField fields[3],
                            uint8_t* destination, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t pixel;
    if (source_bits == 16) {
      // Pixels are read little-endian, from two bytes for 16 bits and from four bytes otherwise.
      pixel = uint32_t(source[2 * x] | source[2 * x + 1] << 8);
    } else {
      const uint8_t* p = source + 4 * size_t(x);
      pixel = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint8_t* out = destination + 4 * size_t(x);
    // fields[0] is the first (red) mask of the colour table, and the output byte order is blue,
    // green, red, zero.
    out[0] = field_value(pixel, fields[2]);  // blue
    out[1] = field_value(pixel, fields[1]);  // green
    out[2] = field_value(pixel, fields[0]);  // red
    out[3] = 0;
  }
}

}  // namespace vidkit::avi
