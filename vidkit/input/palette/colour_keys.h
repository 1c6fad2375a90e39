// Colour keys and the tables the palette analysis shares: 18-bit keys (6 bits per channel), the
// squared differences of 6-bit values and the 20 static colours the system keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vidkit::palette {

constexpr uint32_t kKeyCount = 1u << 18;
constexpr int kPaletteEntries = 256;
constexpr int kPaletteBytes = 768;  // red, green, blue of each entry

// Key of an 8-bit-per-channel colour: each channel reduced to 6 bits.
constexpr uint32_t colour_key(uint32_t red, uint32_t green, uint32_t blue) {
  return (red >> 2) << 12 | (green >> 2) << 6 | blue >> 2;
}
// Key of a 5-5-5 pixel: each 5-bit channel doubled to 6 bits.
constexpr uint32_t colour_key_555(uint32_t pixel) {
  return ((pixel >> 10) & 31) << 13 | ((pixel >> 5) & 31) << 7 | (pixel & 31) << 1;
}
constexpr uint32_t key_red(uint32_t key) { return key >> 12; }
constexpr uint32_t key_green(uint32_t key) { return (key >> 6) & 63; }
constexpr uint32_t key_blue(uint32_t key) { return key & 63; }
// A 6-bit channel widened to 8 bits, low bits repeating the high ones.
constexpr uint8_t expand_channel(uint32_t value) { return uint8_t(value << 2 | value >> 4); }

// Entry a * 64 + b holds (a - b)^2 for 6-bit a and b.
inline constexpr std::array<uint16_t, 4096> kSquaredDifference = [] {
  std::array<uint16_t, 4096> table{};
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) table[size_t(a * 64 + b)] = uint16_t((a - b) * (a - b));
  return table;
}();
constexpr uint32_t squared_difference(uint32_t a, uint32_t b) { return kSquaredDifference[a * 64 + b]; }

// The static colours: entries 0-9 and 246-255, red, green, blue.
constexpr int kStaticLowCount = 10;
constexpr int kStaticHighFirst = 246;
constexpr uint8_t kStaticColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

constexpr bool is_static_slot(int index) { return index < kStaticLowCount || index >= kStaticHighFirst; }
// The static colour of slot `index` (0-9 or 246-255).
constexpr const uint8_t* static_colour(int index) {
  return kStaticColours[index < kStaticLowCount ? index : index - kStaticHighFirst + kStaticLowCount];
}

// Reserve modes: 0 and 1 reserve the static slots for analysis, 1 also puts the static colours in
// place where the source palette is kept, 2 reserves nothing. Other values act as 0.
enum ReserveMode : int32_t { kReserveStatic = 0, kReserveAndPlace = 1, kReserveNothing = 2 };
constexpr int32_t normalised_reserve_mode(int32_t mode) { return mode == 1 || mode == 2 ? mode : 0; }

// A run of palette entries.
struct PaletteRange {
  int32_t first = 0;
  int32_t count = 256;
};
// The range kept inside the palette: first in 0 to 255, count up to the end of the palette.
constexpr PaletteRange clamped(PaletteRange range) {
  const int32_t first = range.first < 0 ? 0 : range.first > 255 ? 255 : range.first;
  const int32_t count = range.count < 0 ? 0 : range.count > 256 - first ? 256 - first : range.count;
  return {first, count};
}

// Writes the static colours into the slots of `range` that fall on 0-9 and 246-255; answers how
// many slots that was.
int put_static_colours(uint8_t* palette_rgb, PaletteRange range);

}  // namespace vidkit::palette
