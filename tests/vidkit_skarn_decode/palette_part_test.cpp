// Palette parts: keep, copy-from-old and set commands, the 6-bit expansion, filler after the last
// entry, and the malformed commands that leave the palette as it was.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "vidkit/input/skarn/palette_part.h"

namespace {

using namespace vidkit::skarn;

using Palette = std::array<uint8_t, kPaletteBytes>;

// Entry i is (i, 255 - i, i ^ 0x55).
Palette start_palette() {
  // Every entry differs, so a copy from the wrong source or a stray write shows up in the
  // comparison.
  Palette p;
  for (uint32_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>(i);
    p[3 * i + 1] = static_cast<uint8_t>(255 - i);
    p[3 * i + 2] = static_cast<uint8_t>(i ^ 0x55);
  }
  return p;
}

void set_entry(Palette& p, uint32_t i, uint8_t r, uint8_t g, uint8_t b) {
  p[3 * i] = r;
  p[3 * i + 1] = g;
  p[3 * i + 2] = b;
}

PaletteResult apply(const std::vector<uint8_t>& commands, Palette& palette) {
  // The copy has exactly the commands' length, so a read past the last command byte runs off the
  // buffer.
  std::vector<uint8_t> exact(commands);  // no slack for the sanitizers
  return apply_palette_part(exact.data(), exact.size(), palette.data());
}

TEST(SkarnPalettePart, ExpandsSixBitComponents) {
  // The expected values match (v << 2) | (v >> 4). For example, 16 gives 64 + 1 = 65 and 63 gives
  // 252 + 3 = 255, so 0 and 63 reach both ends of 0 to 255.
  const std::pair<uint32_t, uint8_t> cases[] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130}, {48, 195}, {63, 255}};
  for (auto [v, expanded] : cases) EXPECT_EQ(expand_component(v), expanded) << v;
}

TEST(SkarnPalettePart, AppliesCommands) {
  struct Case {
    const char* name;
    std::vector<uint8_t> commands;
    std::function<void(Palette&)> expect;  // from the start palette
    PaletteResult result;
  };
  // In these cases a byte 0x80 + n keeps n + 1 entries, 0x40 + n copies n + 1 old entries starting
  // at the next byte, and a byte below 0x40 begins a red, green, blue set. The counts must reach
  // exactly 256; for example, 0xFF then 0xFE keeps 128 + 127 entries after one set entry.
  const Case cases[] = {
      {"keep 128 twice", {0xFF, 0xFF}, [](Palette&) {}, PaletteResult::kUnchanged},
      {"copy old entry 5 into entry 0", {0x40, 5, 0xFF, 0xFE},
       [](Palette& p) { set_entry(p, 0, 5, 250, 5 ^ 0x55); }, PaletteResult::kChanged},
      {"set entry 0, then keep", {63, 1, 16, 0xFF, 0xFE}, [](Palette& p) { set_entry(p, 0, 255, 4, 65); },
       PaletteResult::kChanged},
      {"copies read the palette as it was",
       {0, 0, 0, 0x40, 0, 0xFF, 0xFD},  // entry 0 := black, then entry 1 := old entry 0
       [](Palette& p) { set_entry(p, 0, 0, 0, 0); set_entry(p, 1, 0, 255, 0x55); }, PaletteResult::kChanged},
      {"a copy of 64 entries from entry 192", {0xBF, 0x7F, 192, 0xFF},
       [](Palette& p) {
         // 0xBF keeps entries 0 to 63, 0x7F copies old entries 192 to 255 into 64 to 127, and 0xFF
         // keeps the last 128.
         const Palette old = start_palette();
         for (int i = 0; i < 64; ++i) set_entry(p, 64 + i, old[3 * (192 + i)], old[3 * (192 + i) + 1], old[3 * (192 + i) + 2]);
       },
       PaletteResult::kChanged},
      {"filler after the last entry is ignored", {0xFF, 0xFF, 0x00, 0x99, 0x40}, [](Palette&) {}, PaletteResult::kUnchanged},
      {"the last entry set", {0xFF, 0xFE, 1, 2, 3}, [](Palette& p) { set_entry(p, 255, 4, 8, 12); }, PaletteResult::kChanged},
      {"setting the colour an entry has", {0xFF, 0xFE, 63, 0, 0x2A},
       [](Palette& p) { set_entry(p, 255, 255, 0, 170); }, PaletteResult::kUnchanged},
  };
  for (const auto& c : cases) {
    Palette palette = start_palette();
    Palette expected = start_palette();
    c.expect(expected);
    // The result is kUnchanged when the palette ends equal to the start, even after a set command.
    // Entry 255 is (255, 0, 0xAA), and 63, 0, 0x2A expand to 255, 0, 170, which is the same.
    EXPECT_EQ(apply(c.commands, palette), c.result) << c.name;
    EXPECT_EQ(palette, expected) << c.name;
  }
}

TEST(SkarnPalettePart, MalformedCommandsChangeNothing) {
  // Each starts by setting entry 0 (10, 10, 10), so that a partly applied part would show.
  struct Case {
    const char* name;
    std::vector<uint8_t> commands;
  } cases[] = {
      {"empty part", {}},
      {"commands end before entry 256", {10, 10, 10, 0xFF}},
      {"keep past entry 255", {10, 10, 10, 0xFF, 0xFD, 0x81}},
      {"copy past entry 255", {10, 10, 10, 0xFF, 0xFD, 0x41, 0}},
      {"copy reading past old entry 255", {10, 10, 10, 0x40 | 9, 250, 0xFF, 0xF4}},
      {"copy without its source byte", {10, 10, 10, 0xFF, 0xFD, 0x40}},
      {"green above 63", {10, 10, 10, 1, 64, 1, 0xFF, 0xFD}},
      {"blue above 63", {10, 10, 10, 1, 1, 200, 0xFF, 0xFD}},
      {"set command cut short", {10, 10, 10, 0xFF, 0xFD, 1, 2}},
  };
  // Each part sets entry 0 and then, for example, keeps 128 + 126 entries with 0xFF and 0xFD,
  // reaching 255. So 0x81, keeping two more, would run to 257.
  for (const auto& c : cases) {
    Palette palette = start_palette();
    EXPECT_EQ(apply(c.commands, palette), PaletteResult::kCorrupt) << c.name;
    // The palette equals the start even though entry 0 was set first, so no command of a corrupt
    // part takes effect.
    EXPECT_EQ(palette, start_palette()) << c.name;
  }
}

}  // namespace
