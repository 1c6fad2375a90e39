// RLA images: header checks and the run-length line decoder.
#include "vidkit/input/rla/rla_decoder.h"

#include <cmath>
#include <cstring>

namespace vidkit::rla {

namespace {

// Big-endian, most significant byte first.
uint32_t big16(const uint8_t* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }
// Sign-extended, for header fields that may be negative such as the coordinates and the revision.
int32_t signed16(const uint8_t* bytes) { return static_cast<int16_t>(big16(bytes)); }

// One channel's run-length data from `*position`: a byte count, then counts c (signed): -c
// literal bytes, or one byte repeated c + 1 times. Stores `width` values at most, `stride` apart.
// The position moves past the channel's byte count whatever the data held.
void decode_channel(const uint8_t* data, size_t size, size_t* position, uint8_t* destination, size_t stride,
                    int32_t width) {
  size_t at = *position;
  // No room for the byte count: the position goes to the end, so every later channel of the line
  // also finds nothing.
  if (at >= size || size - at < 2) {
    *position = size;
    return;
  }
  const size_t count = big16(data + at);
  at += 2;
  // Example: at 10, count 50, size 40 gives end 40 but position 60, which later channels see as
  // past the end.
  const size_t end = size - at < count ? size : at + count;
  *position = at + count;
  size_t x = 0;
  const size_t pixels = static_cast<size_t>(width);
  // Stops at the channel's end or after width values; surplus data is ignored, and missing values
  // leave the destination as it was.
  while (at < end && x < pixels) {
    const int8_t code = static_cast<int8_t>(data[at++]);
    if (code < 0) {
      // Negated in 32 bits, so code -128 gives 128 literal bytes without overflowing int8.
      size_t literal = static_cast<size_t>(-int32_t{code});
      // A literal run is cut to the bytes left in the channel.
      if (literal > end - at) literal = end - at;
      for (size_t i = 0; i < literal && x < pixels; ++i, ++x) destination[x * stride] = data[at + i];
      at += literal;
    } else {
      // A repeat code with no value byte after it ends the channel.
      if (at >= end) break;
      const uint8_t value = data[at++];
      // Example: code 3 then 0x7F writes 0x7F four times.
      for (int32_t i = 0; i <= code && x < pixels; ++i, ++x) destination[x * stride] = value;
    }
  }
}

// A channel decoded for nothing but its length.
void skip_channel(const uint8_t* data, size_t size, size_t* position) {
  // The same short-data rule as decode_channel, keeping positions in step for channels that are
  // skipped.
  if (*position >= size || size - *position < 2) {
    *position = size;
    return;
  }
  *position += 2 + big16(data + *position);
}

uint32_t plane_word(const uint8_t* planes, int32_t width, int32_t x, int first_plane) {
  uint32_t value = 0;
  // Each plane is width bytes; plane first_plane + p holds byte p of pixel x's 32-bit word, most
  // significant first.
  for (int p = 0; p < 4; ++p) value = value << 8 | planes[size_t(first_plane + p) * size_t(width) + size_t(x)];
  return value;
}

float as_float(uint32_t bits) {
  float value;
  // memcpy reinterprets the bits as a float without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Truncated towards zero and clamped to a byte; NaN gives 0.
uint8_t to_byte(double value) {
  // One test catches NaN, zero and negatives.
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<uint8_t>(value);
}

void write_panel(uint8_t* row, int32_t width, int32_t panel, const uint8_t* planes, char letter) {
  // Panels are width pixels of 4 bytes each, side by side in the row; panel 0 holds the colour
  // channels.
  uint8_t* pixels = row + size_t(panel) * size_t(width) * 4;
  for (int32_t x = 0; x < width; ++x) {
    uint8_t* pixel = pixels + size_t(x) * 4;
    if (letter == 'Z') {
      // Depth is negated and scaled so -1000 gives 255; example: -500 gives 127.5, truncated to
      // 127.
      const uint8_t grey = to_byte(-double(as_float(plane_word(planes, width, x, 0))) * 255.0 / 1000.0);
      pixel[0] = pixel[1] = pixel[2] = grey;
    } else if (letter == 'U') {
      // Two floats, from planes 0 to 3 and 4 to 7, each scaled from 0 to 1 into bytes 0 and 1.
      pixel[0] = to_byte(double(as_float(plane_word(planes, width, x, 0))) * 255.0);
      pixel[1] = to_byte(double(as_float(plane_word(planes, width, x, 4))) * 255.0);
      pixel[2] = 0;
    } else {
      // Three 10-bit fields at bits 22, 12 and 2, each taken to 8 bits.
      const uint32_t word = plane_word(planes, width, x, 0);
      // Each shift keeps the top 8 bits of its 10-bit field: bits 24 to 31, 14 to 21 and 4 to 11,
      // the cast dropping the rest.
      pixel[0] = static_cast<uint8_t>(word >> 24);
      pixel[1] = static_cast<uint8_t>(word >> 14);
      pixel[2] = static_cast<uint8_t>(word >> 4);
    }
    // Byte 3 of aux panels is always 0.
    pixel[3] = 0;
  }
}

}  // namespace

bool parse_rla_header(const uint8_t* header, RlaLayout* layout) {
  RlaLayout parsed;
  const int32_t left = signed16(header + kRlaLeft), right = signed16(header + kRlaRight);
  const int32_t bottom = signed16(header + kRlaBottom), top = signed16(header + kRlaTop);
  // Both ends count and either order works: left 0, right 639 gives 640, so width and height are
  // at least 1 and only the upper limit is checked.
  parsed.width = (right > left ? right - left : left - right) + 1;
  parsed.height = (bottom > top ? bottom - top : top - bottom) + 1;
  // With bottom below top, decode_rla writes the file's first line to the picture's last row.
  parsed.reversed = bottom < top;
  if (parsed.width > kRlaMaxSide || parsed.height > kRlaMaxSide) return false;
  if (big16(header + kRlaColourChannels) != 3 || big16(header + kRlaColourBits) != 8 ||
      big16(header + kRlaMatteBits) != 8)
    return false;
  const int32_t revision = signed16(header + kRlaRevision);
  // Only revisions -2 and -3 are accepted.
  if (revision != -2 && revision != -3) return false;
  parsed.matte = big16(header + kRlaMatteChannels) != 0;
  const uint8_t* program = header + kRlaProgram;
  uint32_t at = 0;
  while (at < kRlaProgramBytes && program[at] != 0 && program[at] != '(') ++at;
  if (at < kRlaProgramBytes && program[at] == '(') {
    for (++at; at < kRlaProgramBytes && program[at] != 0 && program[at] != ')'; ++at) {
      const char letter = static_cast<char>(program[at]);
      // Letters for which rla_aux_planes gives 0 are dropped, so decode_rla never sees them.
      if (rla_aux_planes(letter) == 0) continue;
      parsed.aux.push_back(letter);
      parsed.has_z = parsed.has_z || letter == 'Z';
      parsed.has_u = parsed.has_u || letter == 'U';
      parsed.has_n = parsed.has_n || letter == 'N';
    }
  }
  // write_panel puts U at panel 1, Z at 2 and N at 3; this count sizes the picture row through the
  // layout.
  parsed.panels = parsed.has_n || (parsed.has_z && parsed.has_u) ? 4 : parsed.has_z ? 3 : parsed.has_u ? 2 : 1;
  *layout = parsed;
  return true;
}

void decode_rla(const RlaLayout& layout, const uint32_t* offsets, const uint8_t* data, size_t data_size,
                uint8_t* picture, intptr_t row_step, uint8_t* scratch) {
  // Every row is zeroed first, so a line with a bad offset or short data comes out as zeros.
  const size_t row_bytes = size_t(layout.picture_width()) * 4;
  const uint64_t data_start = layout.data_start();
  for (int32_t i = 0; i < layout.height; ++i) {
    // Offsets follow the file's line order; a reversed layout maps line i to row height - 1 - i.
    const int32_t y = layout.reversed ? layout.height - 1 - i : i;
    uint8_t* row = picture + intptr_t{y} * row_step;
    std::memset(row, 0, row_bytes);
    const uint64_t offset = offsets[i];
    // Offsets are file positions; one before the data start or beyond the data leaves the row
    // zero.
    if (offset < data_start || offset - data_start >= data_size) continue;
    size_t position = static_cast<size_t>(offset - data_start);
    // Red, green and blue to bytes 2, 1 and 0, the matte to byte 3.
    for (int channel = 0; channel < 3; ++channel)
      decode_channel(data, data_size, &position, row + (2 - channel), 4, layout.width);
    if (layout.matte) decode_channel(data, data_size, &position, row + 3, 4, layout.width);
    for (char letter : layout.aux) {
      const uint32_t planes = rla_aux_planes(letter);
      if (letter != 'Z' && letter != 'U' && letter != 'N') {
        // Channels that are not drawn are still walked past, so the channels after them are read
        // from the right place.
        for (uint32_t p = 0; p < planes; ++p) skip_channel(data, data_size, &position);
        continue;
      }
      // scratch must hold planes x width bytes; zeroing it keeps short data from showing the
      // previous line's values.
      std::memset(scratch, 0, size_t(planes) * size_t(layout.width));
      for (uint32_t p = 0; p < planes; ++p)
        decode_channel(data, data_size, &position, scratch + size_t(p) * size_t(layout.width), 1, layout.width);
      // U goes to panel 1, Z to panel 2 and N to panel 3.
      write_panel(row, layout.width, letter == 'U' ? 1 : letter == 'Z' ? 2 : 3, scratch, letter);
    }
  }
}

}  // namespace vidkit::rla
