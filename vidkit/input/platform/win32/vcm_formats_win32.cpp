/*
 * Converts bitmap formats between the AVI layer's BitmapFormat and the header-plus-table layout
 * that VCM calls take, and sizes uncompressed pictures. to_vcm_format fills a VcmFormat before
 * codec queries and decompress calls. from_vcm_format reads back the variable-length format a
 * codec writes, bounded by the byte count the codec reported, and is_plain_output then decides
 * whether such a format can be taken as decoder output. picture_bytes gives the buffer size of a
 * format from its row size and absolute height.
 */
#include "vidkit/input/platform/win32/vcm_formats_win32.h"

#include <algorithm>
#include <cstring>

namespace vidkit::avi::vcm {

// A negative height (top-down rows) is refused, so only bottom-up bitmaps count as plain.
bool is_plain_output(const BitmapFormat& format) {
  if (format.width <= 0 || format.height <= 0) return false;
  switch (format.compression) {
    case kBiRgb:
      return format.bit_count == 1 || format.bit_count == 4 || format.bit_count == 8 ||
             format.bit_count == 16 || format.bit_count == 24 || format.bit_count == 32;
    case kBiBitfields:
      return format.bit_count == 16 || format.bit_count == 32;
    default:
      return false;
  }
}

void to_vcm_format(const BitmapFormat& format, VcmFormat* vcm) {
  // Zeroing first leaves colour entries past the copied count, and header fields with no
  // BitmapFormat source, at 0.
  std::memset(vcm, 0, sizeof *vcm);
  BITMAPINFOHEADER& header = vcm->header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = format.width;
  header.biHeight = format.height;
  header.biPlanes = format.planes;
  header.biBitCount = format.bit_count;
  header.biCompression = format.compression;
  header.biSizeImage = format.size_image;
  header.biXPelsPerMeter = format.x_pels_per_meter;
  header.biYPelsPerMeter = format.y_pels_per_meter;
  header.biClrUsed = format.colours_used;
  header.biClrImportant = format.colours_important;
  // The table holds 256 entries, so a larger colour_count is cut to 256.
  uint32_t count = std::min<uint32_t>(format.colour_count, 256);
  std::memcpy(vcm->entries, format.colours, count * sizeof(uint32_t));
  // Example: 8 bits, colours_used 0, colour_count 16 gives biClrUsed 16, so a codec reads the 16
  // real entries instead of 256 with 240 zeros.
  if (format.bit_count <= 8 && format.compression != kBiBitfields) {
    // Codecs read 2^bits entries when the header leaves the count at 0.
    if (header.biClrUsed == 0 || header.biClrUsed > 256) header.biClrUsed = count;
  }
}

bool from_vcm_format(const void* header_bytes, size_t bytes, BitmapFormat* format) {
  if (bytes < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, header_bytes, sizeof header);
  // A biSize past the written bytes would put the colour table outside the buffer, so it is
  // refused.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > bytes) return false;
  *format = BitmapFormat{};
  format->width = header.biWidth;
  format->height = header.biHeight;
  format->planes = header.biPlanes;
  format->bit_count = header.biBitCount;
  format->compression = header.biCompression;
  format->size_image = header.biSizeImage;
  format->x_pels_per_meter = header.biXPelsPerMeter;
  format->y_pels_per_meter = header.biYPelsPerMeter;
  format->colours_used = header.biClrUsed;
  format->colours_important = header.biClrImportant;

  if (header.biCompression == kBiBitfields) {
    // The masks follow a 40-byte header; version 4 and 5 headers hold them at offset 40.
    size_t at = header.biSize >= 52 ? 40 : header.biSize;
    // With a 40-byte header the masks need 52 bytes in all; fewer fails instead of reading part of
    // them.
    if (bytes < at + 12) return false;
    std::memcpy(format->colours, static_cast<const uint8_t*>(header_bytes) + at, 12);
    format->colour_count = 3;
    return true;
  }
  size_t wanted = 0;
  // Example: 4 bits with biClrUsed 0 wants 16 entries; above 8 bits no table is read.
  if (header.biBitCount <= 8) wanted = header.biClrUsed ? header.biClrUsed : size_t{1} << header.biBitCount;
  // Whole 4-byte entries after the header: 1064 bytes with a 40-byte header give 256.
  size_t room = (bytes - header.biSize) / sizeof(uint32_t);
  // The smallest of what the header asks for, what was written and the table size, so a header
  // claiming 1000 colours reads only what is there.
  size_t count = std::min({wanted, room, size_t{256}});
  std::memcpy(format->colours, static_cast<const uint8_t*>(header_bytes) + header.biSize,
              count * sizeof(uint32_t));
  format->colour_count = uint32_t(count);
  return true;
}

uint64_t picture_bytes(const BitmapFormat& format) {
  // Negated in 64 bits, so a top-down height counts as its row count even at the lowest int32
  // value.
  uint64_t rows = uint64_t(format.height < 0 ? -int64_t(format.height) : format.height);
  return dib_row_bytes(format.width, format.bit_count) * rows;
}

}  // namespace vidkit::avi::vcm
