/*
 * Reads the stored width and height from the first bytes of a PNG, GIF, JPEG or classic TIFF,
 * along with the depth the kit will deliver. One shared limit check turns these into a verdict.
 * Each parser looks only inside the given bytes, and answers KIT_OK when the fields it needs lie
 * beyond them. A size can therefore only be refused once it has actually been read.
 */
#include "vidkit/input/stills/codecs/header_sizes.h"

#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills {

namespace {

int32_t check(uint64_t width, uint64_t height, int32_t bits) {
  if (width > uint64_t(kMaxSide) || height > uint64_t(kMaxSide)) return KIT_TOO_LARGE;
  // This runs after the side limit, so the int32_t cast takes a width already within kMaxSide.
  if (kit_row_bytes(int32_t(width), bits) * height > kMaxPixelBytes) return KIT_TOO_LARGE;
  return KIT_OK;
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

int32_t png_size(const uint8_t* data, size_t size) {
  if (size < 26) return KIT_OK;
  const uint8_t colour = data[25];
  // Width and height are the big-endian fields at offsets 16 and 20. Colour types 0, 3 and 4 are
  // delivered as 8 bits, and every other type as 24.
  return check(be32(data + 16), be32(data + 20), colour == 0 || colour == 3 || colour == 4 ? 8 : 24);
}

int32_t gif_size(const uint8_t* data, size_t size) {
  if (size < 10) return KIT_OK;
  // The logical screen width and height are little-endian, at offsets 6 and 8.
  return check(data[6] | data[7] << 8, data[8] | data[9] << 8, 8);
}

// The first frame header (SOF0 to SOF15 but DHT, JPG and DAC) among the markers.
int32_t jpeg_size(const uint8_t* data, size_t size) {
  size_t at = 2;
  // The condition at + 9 < size keeps every frame-header field read below within the buffer.
  while (at + 9 < size) {
    if (data[at] != 0xFF) return KIT_OK;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // A frame header holds the height at +5, the width at +7 and the component count at +9. A
    // count of 1 is delivered as 8 bits.
    if (frame) return check(be16(data + at + 7), be16(data + at + 5), data[at + 9] == 1 ? 8 : 24);
    // SOI, RST0 to RST7 and TEM carry no length, so only the two marker bytes are passed.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    // Any other segment is skipped by its big-endian length, which counts its own two bytes.
    at += 2 + be16(data + at + 2);
  }
  return KIT_OK;
}

// Width and length of the first directory of a classic TIFF.
int32_t tiff_size(const uint8_t* data, size_t size) {
  if (size < 8) return KIT_OK;
  const bool little = data[0] == 'I';
  auto u16 = [&](size_t at) { return little ? uint32_t(data[at] | data[at + 1] << 8) : be16(data + at); };
  auto u32 = [&](size_t at) { return little ? (u16(at) | u16(at + 2) << 16) : be32(data + at); };
  const uint32_t directory = u32(4);
  // The directory must have room for its entry count. Entries cut off by the end stop the scan,
  // and any size not found stays 0.
  if (directory + 2 > size) return KIT_OK;
  const uint32_t count = u16(directory);
  uint64_t width = 0, height = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = directory + 2 + size_t(i) * 12;
    if (entry + 12 > size) break;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    // Type 3 values are read as 16 bits from the start of the value field; every other type is
    // read as 32 bits.
    const uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  // TIFF is checked at 8 bits per pixel.
  return check(width, height, 8);
}

}  // namespace

int32_t check_header_size(CodecFormat format, const uint8_t* data, size_t size) {
  switch (format) {
    case CodecFormat::png: return png_size(data, size);
    case CodecFormat::gif: return gif_size(data, size);
    case CodecFormat::jpeg: return jpeg_size(data, size);
    case CodecFormat::tiff: return tiff_size(data, size);
  }
  return KIT_OK;
}

}  // namespace vidkit::stills
