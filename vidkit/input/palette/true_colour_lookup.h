// Mapping pixels to palette entries: the true-colour lookup (nearest entry of a range, cached per
// colour key) and the remap table of 8-bit sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/palette/colour_keys.h"
#include "vidkit/input/palette/picture_view.h"

namespace vidkit::palette {

// Maps true-colour pixels to the nearest entry of a palette range. A miss scans the range in
// order; the first entry with the smallest squared 6-bit distance wins and is remembered for the
// colour key (cache entry 256 + index, 0 unknown). The cache (262144 16-bit entries) is allocated
// on first use and cleared whenever the palette is set; without memory for it every pixel is
// scanned.
class TrueColourLookup {
 public:
  TrueColourLookup() = default;
  ~TrueColourLookup();
  TrueColourLookup(const TrueColourLookup&) = delete;
  TrueColourLookup& operator=(const TrueColourLookup&) = delete;

  // Takes a copy of the palette (768 bytes, red, green, blue) and the range to map into, and
  // forgets every cached key. An empty range maps everything to its first index.
  void set_palette(const uint8_t* palette_rgb, PaletteRange range);
  // Forgets every cached key (the palette itself is kept).
  void clear_cache();

  uint8_t index_of_key(uint32_t key);
  uint8_t index_of(uint8_t red, uint8_t green, uint8_t blue) { return index_of_key(colour_key(red, green, blue)); }

  // One row of pixels to indices: 32 and 24-bit blue, green, red, or 16-bit 5-5-5.
  void map_row(const uint8_t* source, int32_t bits, uint8_t* destination, int32_t width);
  // Every row of a 16, 24 or 32-bit picture into rows of `destination_step` bytes.
  void map_picture(const PictureView& picture, uint8_t* destination, ptrdiff_t destination_step);

  const uint16_t* cache() const { return cache_; }

 private:
  uint8_t scan(uint32_t key) const;

  uint8_t palette_[kPaletteBytes] = {};
  PaletteRange range_{0, 256};
  uint16_t* cache_ = nullptr;
  bool cache_failed_ = false;
};

// The remap table of an 8-bit source: for each source index j the output entry among the range's
// count slots, visited from first + ((j - first) mod count) onwards and wrapping, with the
// smallest 256 x (squared colour distance) + |j - slot|; the first smallest wins and a cost of 0
// ends the search. Both palettes are red, green, blue. An empty range maps everything to its
// first index.
void build_remap_table(const uint8_t* source_palette_rgb, const uint8_t* palette_rgb, PaletteRange range,
                       uint8_t table[256]);

// One row of 8 or 4-bit indices through the table (4-bit pixels two per byte, low nibble first).
void remap_row(const uint8_t* source, int32_t bits, const uint8_t table[256], uint8_t* destination, int32_t width);

}  // namespace vidkit::palette
