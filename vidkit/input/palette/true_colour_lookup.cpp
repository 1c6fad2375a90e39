/*
 * Maps pixels to palette entries. TrueColourLookup keeps its own copy of the palette and range.
 * index_of_key answers from a per-key cache and fills misses by scanning the range, and map_row
 * and map_picture apply it to every pixel. set_palette must come before mapping so that cached
 * answers match the palette. build_remap_table and remap_row do the same for indexed sources
 * through a 256-entry table.
 */
#include "vidkit/input/palette/true_colour_lookup.h"

#include <cstdlib>
#include <cstring>

#include "decoder/base/allocator.h"

namespace vidkit::palette {

TrueColourLookup::~TrueColourLookup() { zerva::release(cache_); }

void TrueColourLookup::set_palette(const uint8_t* palette_rgb, PaletteRange range) {
  std::memcpy(palette_, palette_rgb, kPaletteBytes);
  range_ = clamped(range);
  clear_cache();
}

void TrueColourLookup::clear_cache() {
  // Zero means unknown, because stored entries start at 256.
  if (cache_ != nullptr) std::memset(cache_, 0, kKeyCount * sizeof(uint16_t));
}

uint8_t TrueColourLookup::scan(uint32_t key) const {
  const uint32_t red = key_red(key), green = key_green(key), blue = key_blue(key);
  int best = range_.first;
  uint32_t best_distance = UINT32_MAX;
  for (int i = range_.first; i < range_.first + range_.count; ++i) {
    const uint8_t* entry = palette_ + i * 3;
    // Entries are cut to 6 bits to compare with the key's components. With an empty range the loop
    // does not run and range_.first is answered.
    const uint32_t distance = squared_difference(red, entry[0] >> 2u) + squared_difference(green, entry[1] >> 2u) +
                              squared_difference(blue, entry[2] >> 2u);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
      // An exact match cannot be beaten, so the scan stops.
      if (distance == 0) break;
    }
  }
  return uint8_t(best);
}

uint8_t TrueColourLookup::index_of_key(uint32_t key) {
  // Allocation is tried once; after a failure cache_failed_ stops further tries, and every key is
  // scanned.
  if (cache_ == nullptr && !cache_failed_) {
    cache_ = static_cast<uint16_t*>(zerva::allocate_zeroed(kKeyCount * sizeof(uint16_t)));
    cache_failed_ = cache_ == nullptr;
  }
  if (cache_ == nullptr) return scan(key);
  uint16_t& cached = cache_[key];
  // Stored as 256 + index, so index 0 (stored as 256) differs from 0, which means unknown; index 7
  // is stored as 263.
  if (cached == 0) cached = uint16_t(256 + scan(key));
  return uint8_t(cached - 256);
}

void TrueColourLookup::map_row(const uint8_t* source, int32_t bits, uint8_t* destination, int32_t width) {
  switch (bits) {
    case 32:
      for (int32_t x = 0; x < width; ++x, source += 4)
        destination[x] = index_of_key(colour_key(source[2], source[1], source[0]));
      break;
    case 24:
      for (int32_t x = 0; x < width; ++x, source += 3)
        destination[x] = index_of_key(colour_key(source[2], source[1], source[0]));
      break;
    case 16:
      for (int32_t x = 0; x < width; ++x, source += 2)
        destination[x] = index_of_key(colour_key_555(uint32_t(source[0] | source[1] << 8)));
      break;
    // Other depths leave the destination row unwritten.
    default: break;
  }
}

void TrueColourLookup::map_picture(const PictureView& picture, uint8_t* destination, ptrdiff_t destination_step) {
  if (picture.pixels == nullptr) return;
  for (int32_t y = 0; y < picture.height; ++y)
    map_row(picture.row(y), picture.bits, destination + ptrdiff_t(y) * destination_step, picture.width);
}

void build_remap_table(const uint8_t* source_palette_rgb, const uint8_t* palette_rgb, PaletteRange range,
                       uint8_t table[256]) {
  range = clamped(range);
  if (range.count == 0) {
    // With an empty range, every source index maps to range.first.
    std::memset(table, range.first, 256);
    return;
  }
  for (int j = 0; j < 256; ++j) {
    const uint8_t* colour = source_palette_rgb + j * 3;
    // The search starts at the slot matching j within the range. For j = 5 and range {10, 20}: (5
    // - 10) % 20 = -5, corrected to 15, so the search starts at slot 25 and wraps from 29 to 10.
    int offset = (j - range.first) % range.count;
    if (offset < 0) offset += range.count;
    int best = range.first + offset;
    uint32_t best_cost = UINT32_MAX;
    for (int n = 0; n < range.count; ++n, ++offset) {
      if (offset == range.count) offset = 0;
      const int slot = range.first + offset;
      const uint8_t* entry = palette_rgb + slot * 3;
      const int dr = colour[0] - entry[0], dg = colour[1] - entry[1], db = colour[2] - entry[2];
      // The colour distance dominates; |j - slot| only breaks ties toward slots near the source
      // index. The largest cost, 256 x 195075 + 255, fits 32 bits.
      const uint32_t cost = 256u * uint32_t(dr * dr + dg * dg + db * db) + uint32_t(std::abs(j - slot));
      if (cost < best_cost) {
        best_cost = cost;
        best = slot;
        if (cost == 0) break;
      }
    }
    table[j] = uint8_t(best);
  }
}

void remap_row(const uint8_t* source, int32_t bits, const uint8_t table[256], uint8_t* destination, int32_t width) {
  if (bits == 8) {
    for (int32_t x = 0; x < width; ++x) destination[x] = table[source[x]];
  } else if (bits == 4) {
    // 4-bit pixels are read low nibble first, as in the histogram.
    for (int32_t x = 0; x < width; ++x) destination[x] = table[(source[x >> 1] >> ((x & 1) * 4)) & 15];
  }
}

}  // namespace vidkit::palette
