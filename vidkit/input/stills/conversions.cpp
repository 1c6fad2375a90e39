/*
 * Converts between two caller images over their common top-left area, row by row from the top.
 * top_row maps a row counted from the top onto the image's bottom-up memory. Palette to RGB
 * unpacks each row's 1, 4 or 8-bit indices into one byte per pixel, then expands them through the
 * source palette. RGB to palette first reduces the area to at most `colors` colours, then maps
 * every row through a true-colour lookup built on them, and finally writes the palette into the
 * destination in its blue, green, red order.
 */
#include "vidkit/input/stills/conversions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "vidkit/input/palette/colour_reduction.h"
#include "vidkit/input/palette/true_colour_lookup.h"
#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/picture_rows.h"

namespace vidkit::stills {

namespace {

// Row y counted from the top: the image's rows are bottom-up.
uint8_t* top_row(const KitImage& image, int32_t y) {
  // For example, with height 10, y 0 is memory row 9 and y 9 is memory row 0.
  return image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes);
}

}  // namespace

int32_t convert_palette_to_rgb(const KitImage& source, KitImage* destination) {
  if (!image_is_usable(&source) || source.bits > 8 || !image_is_usable(destination) || destination->bits != 24)
    return KIT_BAD_IMAGE;
  // Only the overlap is converted; destination pixels outside it keep their values.
  const int32_t width = std::min(source.width, destination->width);
  const int32_t height = std::min(source.height, destination->height);
  ByteBuffer indices;
  // One index byte per pixel of the common width; the buffer is reused for every row.
  if (!indices.allocate(size_t(width))) return KIT_NO_MEMORY;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = top_row(source, y);
    if (source.bits == 1)
      unpack_1bit(row, indices.data(), width);
    else if (source.bits == 4)
      unpack_4bit(row, indices.data(), width);
    else
      std::copy(row, row + width, indices.data());
    // Each pixel takes the first three bytes of its palette entry, which are blue, green and red,
    // as a 24-bit destination expects.
    expand_indices(indices.data(), source.palette, top_row(*destination, y), width);
  }
  return KIT_OK;
}

int32_t convert_rgb_to_palette(int32_t colors, const KitImage& source, KitImage* destination) {
  if (!image_is_usable(&source) || source.bits != 24 || !image_is_usable(destination) || destination->bits != 8 ||
      colors < 1 || colors > 256)
    return KIT_BAD_IMAGE;
  const int32_t width = std::min(source.width, destination->width);
  const int32_t height = std::min(source.height, destination->height);
  // 256 entries of three bytes, which the reducer fills as red, green, blue; the loop below
  // reverses them into the kit palette order.
  uint8_t palette_rgb[768] = {};
  // The common area from its top row down: a negative step through the bottom-up rows.
  const int found = palette::reduce_picture_colours(top_row(source, 0), width, height, -ptrdiff_t(source.row_bytes),
                                                    24, colors, palette_rgb);
  // A reduction that yields no colour is reported as KIT_NO_MEMORY.
  if (found < 1) return KIT_NO_MEMORY;
  palette::TrueColourLookup lookup;
  lookup.set_palette(palette_rgb, {0, found});
  for (int32_t y = 0; y < height; ++y) lookup.map_row(top_row(source, y), 24, top_row(*destination, y), width);
  // Cleared first so entries past `found`, and the fourth byte of every entry, read 0.
  std::memset(destination->palette, 0, sizeof destination->palette);
  for (int i = 0; i < found; ++i) {
    destination->palette[i][0] = palette_rgb[3 * i + 2];
    destination->palette[i][1] = palette_rgb[3 * i + 1];
    destination->palette[i][2] = palette_rgb[3 * i];
  }
  destination->colors_used = found;
  return KIT_OK;
}

}  // namespace vidkit::stills
