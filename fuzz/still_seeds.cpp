// Seeds of the still-image loaders: the kit's own files and the variants it only reads.
#include <cstdio>
#include <string>
#include <vector>

#include "vidkit/input/stills/bmp_writer.h"
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/input/stills/pcx_writer.h"
#include "vidkit/input/stills/tga_writer.h"

namespace {

// A file that cannot be opened is skipped without notice.
void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// Zeroed BMP file and info headers with only the signature, data offset, header size, width,
// height, one plane, bit depth and compression set, then palette_entries four-byte entries.
std::vector<uint8_t> bmp_header(uint32_t header_size, int width, int height, int bits, uint32_t compression,
                                uint32_t palette_entries) {
  std::vector<uint8_t> out(14 + header_size + palette_entries * 4, 0);
  out[0] = 'B', out[1] = 'M';
  auto set32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  // Callers append the pixels to this vector, so they start right after the palette: for rle8, 14
  // + 40 + 16 * 4 = 118.
  set32(10, uint32_t(out.size()));
  set32(14, header_size);
  set32(18, uint32_t(width));
  set32(22, uint32_t(height));
  out[26] = 1;
  out[28] = uint8_t(bits);
  set32(30, compression);
  // Each entry's second byte takes its index; the rest stay zero.
  for (uint32_t i = 0; i < palette_entries; ++i) out[14 + header_size + 4 * i + 1] = uint8_t(i);
  return out;
}

}  // namespace

void write_still_seeds(const std::string& dir) {
  using namespace vidkit::stills;
  KitImage eight, rgb;
  // If either allocation fails, no seed is written.
  if (allocate_kit_image(&eight, 13, 7, 8) != KIT_OK || allocate_kit_image(&rgb, 13, 7, 24) != KIT_OK) return;
  // Filling row_bytes per row gives any row padding values too.
  for (int i = 0; i < eight.row_bytes * 7; ++i) eight.pixels[i] = uint8_t(i / 3);
  for (int i = 0; i < rgb.row_bytes * 7; ++i) rgb.pixels[i] = uint8_t(i * 5 / 7);
  for (int i = 0; i < 256; ++i) eight.palette[i][1] = uint8_t(i);
  VectorSink bmp8, bmp24, pcx8, tga24;
  bmp_save(eight, bmp8);
  bmp_save(rgb, bmp24);
  pcx_save(eight, pcx8);
  tga_save(rgb, 1, tga24);
  write(dir + "/still8.bmp", bmp8.bytes);
  write(dir + "/still24.bmp", bmp24.bytes);
  write(dir + "/still8.pcx", pcx8.bytes);
  write(dir + "/still24.tga", tga24.bytes);
  free_kit_image(&eight);
  free_kit_image(&rgb);

  // Compression 1 and 2 are the BMP run-length forms for 8 and 4 bits, 3 the bit-field form.
  std::vector<uint8_t> rle8 = bmp_header(40, 8, 4, 8, 1, 16);
  rle8.insert(rle8.end(), {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 4, 4, 5, 6, 7, 0, 0, 20, 8, 0, 1});
  write(dir + "/still_rle8.bmp", rle8);
  std::vector<uint8_t> rle4 = bmp_header(40, 7, 2, 4, 2, 16);
  rle4.insert(rle4.end(), {4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 5, 0xAB, 0xCD, 0xE0, 0, 0, 2, 1, 0, 1, 0xF0, 0, 1});
  write(dir + "/still_rle4.bmp", rle4);
  // A 124-byte info header and no palette; the masks sit at its offsets 40, 44 and 48, and each
  // row of three 16-bit pixels pads from 6 to 8 bytes.
  std::vector<uint8_t> fields = bmp_header(124, 3, 2, 16, 3, 0);
  fields[14 + 40] = 0x00, fields[14 + 41] = 0xF8, fields[14 + 44] = 0xE0, fields[14 + 45] = 0x07, fields[14 + 48] = 0x1F;
  fields.insert(fields.end(), {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  write(dir + "/still_fields.bmp", fields);

  // A 128-byte PCX header with only these fields set, then the same bytes for each of three lines.
  std::vector<uint8_t> planes(128, 0);
  planes[0] = 0x0A, planes[1] = 5, planes[2] = 1, planes[3] = 1, planes[8] = 9, planes[10] = 2, planes[65] = 4, planes[66] = 2;
  for (int line = 0; line < 3; ++line) planes.insert(planes.end(), {0xC2, 0xF0, 0x55, 0xAA, 0xC3, 0x0F, 0x12, 0x34, 0xC1, 0xFF});
  write(dir + "/still_planes.pcx", planes);

  // Hand-built 18-byte TGA headers; tga1 puts colour-map entries before its packets.
  std::vector<uint8_t> tga10 = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 32, 0x28};
  tga10.insert(tga10.end(), {0x85, 1, 2, 3, 4, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x82, 9, 9, 9, 9});
  write(dir + "/still_rle.tga", tga10);
  std::vector<uint8_t> tga1 = {0, 1, 9, 0, 0, 4, 0, 16, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0x10,
                               0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x82, 1, 0x02, 2, 3, 0};
  write(dir + "/still_map.tga", tga1);
}
