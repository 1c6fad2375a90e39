// TGA variants the kit reads but does not write: colour-mapped, grey and true-colour pictures,
// plain and run-length, 8 to 32 bits, every origin, and the alpha loader.
#include <gtest/gtest.h>

#include "tests/vidkit_stills/still_fixtures.h"
#include "tests/vidkit_stills/still_loading.h"

namespace {

using namespace still_fixtures;

// Descriptor bits as tga_stored reads them: 0x20 puts the first stored row at the top, 0x10 stores
// each row from the right; the low four bits give the alpha bit count.
constexpr uint8_t kTop = 0x20, kRightToLeft = 0x10;

// Widens a 5-bit channel to 8 bits, rounding to nearest: 31 gives 255, 16 gives (4080 + 15) / 31 =
// 132.
uint8_t scale5(uint32_t v) { return uint8_t((v * 255 + 15) / 31); }

// A picture whose colours 5-5-5 pixels hold exactly; `pixel555` gives the stored value.
Picture rgb555_picture(int width, int height, std::vector<uint16_t>* stored) {
  // Each pixel's 16-bit value goes to `stored` in picture order; bits 0–4, 5–9 and 10–14 become
  // the picture's bytes 0, 1 and 2, and bit 15 never reaches the colour, so 0x7C00 gives 0, 0,
  // 255.
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb = true;
  uint32_t state = 99;
  for (int i = 0; i < width * height; ++i) {
    const uint16_t v = uint16_t(next_random(state) & 0xFFFF);
    stored->push_back(v);
    p.pixels.insert(p.pixels.end(), {scale5(v & 31), scale5((v >> 5) & 31), scale5((v >> 10) & 31)});
  }
  return p;
}

TEST(TgaDecode, TrueColourDepthsOriginsAndCodings) {
  struct Case {
    const char* name;
    uint8_t type;
    int bits;
    uint8_t descriptor;
  } cases[] = {
      {"type 2, 24-bit, bottom-up", 2, 24, 0},
      {"type 2, 24-bit, top-down", 2, 24, kTop},
      {"type 2, 24-bit, right to left", 2, 24, kRightToLeft},
      {"type 2, 24-bit, top-down right to left", 2, 24, kTop | kRightToLeft},
      {"type 2, 32-bit, 8 alpha bits", 2, 32, 8},
      {"type 2, 16-bit", 2, 16, 1},
      {"type 2, 15-bit", 2, 15, 0},
      {"type 10, 24-bit", 10, 24, 0},
      {"type 10, 32-bit top-down", 10, 32, kTop | 8},
      {"type 10, 16-bit right to left", 10, 16, kRightToLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes per stored pixel: 15 and 16 bits take 2, 24 take 3, 32 take 4.
    const int size = (c.bits + 7) / 8;
    std::vector<uint16_t> words;
    const Picture picture = size == 2 ? rgb555_picture(27, 13, &words) : rgb_picture(27, 13, 21);
    TgaFile f;
    f.type = c.type;
    f.pixel_bits = c.bits;
    f.descriptor = c.descriptor;
    f.width = picture.width;
    f.height = picture.height;
    // The reader must skip these 8 id bytes, or every pixel would be read from the wrong offset.
    f.id = "kit test";
    // words is indexed by picture position, so tga_stored's x, y, already mapped for the origin,
    // pick the right 16-bit value.
    f.pixels = tga_stored(picture.width, picture.height, size, c.descriptor, [&](uint8_t* out, int x, int y) {
      if (size == 2) {
        const uint16_t v = words[size_t(y) * picture.width + x];
        out[0] = uint8_t(v), out[1] = uint8_t(v >> 8);
      } else {
        std::memcpy(out, picture.at(x, y), 3);
        // The fourth byte carries varying alpha that the 24-bit colour image must not show.
        if (size == 4) out[3] = uint8_t(x * 9 + y);
      }
    });
    // Type 10 replaces the stored stream with run-length packets over all rows at once.
    if (c.type == 10) f.pixels = tga_run_length(f.pixels, size);
    Loaded loaded;
    load_bytes(Format::kTga, write_tga(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    EXPECT_EQ(loaded.info.bits, 24);
    // The reported alpha bits are the descriptor's low four bits: 8, 1 or 0 here.
    EXPECT_EQ(loaded.info.tga_alpha_bits, c.descriptor & 15);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), picture));
  }
}

TEST(TgaDecode, ColourMappedAndGrey) {
  struct Case {
    const char* name;
    uint8_t type;
    int entry_bits;  // 0: grey
    int map_first;
    uint8_t descriptor;
  } cases[] = {
      {"type 1, 24-bit entries", 1, 24, 0, 0},
      {"type 1, 32-bit entries from 10, top-down", 1, 32, 10, kTop},
      {"type 1, 16-bit entries", 1, 16, 0, 0},
      {"type 9, 24-bit entries", 9, 24, 0, 0},
      {"type 3, grey", 3, 0, 0, 0},
      {"type 11, grey, right to left", 11, 0, 0, kRightToLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int colors = c.entry_bits ? 200 : 256;
    Picture picture = indexed_picture(31, 9, colors, 17);
    TgaFile f;
    f.type = c.type;
    f.pixel_bits = 8;
    f.descriptor = c.descriptor;
    f.width = picture.width;
    f.height = picture.height;
    if (c.entry_bits) {
      // Indices start at the map's first entry.
      for (auto& v : picture.pixels) v = uint8_t(c.map_first + v % (colors - c.map_first));
      // With map_first 10, index v becomes 10 + v % 190, so every index lies in the map; zeroing
      // the palette makes image_holds expect zero for entries below map_first.
      std::memset(picture.palette, 0, sizeof picture.palette);
      f.has_map = true;
      f.map_first = c.map_first;
      f.map_entry_bits = c.entry_bits;
      // 190 entries when the map starts at 10, so the highest index is 199.
      f.map_length = colors - c.map_first;
      uint32_t state = 5;
      for (int i = 0; i < f.map_length; ++i) {
        uint8_t* entry = picture.palette[c.map_first + i];
        if (c.entry_bits == 16) {
          const uint16_t v = uint16_t(next_random(state));
          f.map.insert(f.map.end(), {uint8_t(v), uint8_t(v >> 8)});
          entry[0] = scale5(v & 31), entry[1] = scale5((v >> 5) & 31), entry[2] = scale5((v >> 10) & 31);
        } else {
          for (int k = 0; k < 3; ++k) entry[k] = uint8_t(next_random(state));
          f.map.insert(f.map.end(), entry, entry + 3);
          // The fourth byte of a 32-bit entry is filler; the palette check compares only 3 bytes.
          if (c.entry_bits == 32) f.map.push_back(0x33);
        }
      }
    } else {
      for (int i = 0; i < 256; ++i) picture.palette[i][0] = picture.palette[i][1] = picture.palette[i][2] = uint8_t(i);
    }
    f.pixels = tga_stored(picture.width, picture.height, 1, c.descriptor,
                          [&](uint8_t* out, int x, int y) { *out = *picture.at(x, y); });
    if (c.type >= 9) f.pixels = tga_run_length(f.pixels, 1);
    Loaded loaded;
    load_bytes(Format::kTga, write_tga(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    EXPECT_EQ(loaded.info.bits, 8);
    // 200 for mapped cases, map_first + map_length, and 256 for grey ones.
    EXPECT_EQ(loaded.info.colors_used, colors);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), picture));
  }
}

// Packets may run on from one row into the next.
TEST(TgaDecode, PacketsAcrossRows) {
  Picture picture;
  picture.width = 4;
  picture.height = 3;
  picture.rgb = true;
  TgaFile f;
  f.type = 10;
  f.width = 4;
  f.height = 3;
  // With the top origin and left-to-right order, the stored pixels follow the order listed below.
  f.descriptor = kTop;
  // A run of 6 (rows 0 and 1), 3 literal pixels (row 1 and 2), a run of 3.
  f.pixels = {0x85, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x82, 13, 14, 15};
  // Packet headers: 0x85 has the high bit set, a run of 5 + 1 pixels; 0x02 has it clear, 2 + 1
  // literal pixels; 0x82 is a run of 3, making 12 = 4 × 3 pixels.
  const uint8_t pixels[12][3] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3},
                                 {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {13, 14, 15}, {13, 14, 15}};
  for (auto& p : pixels) picture.pixels.insert(picture.pixels.end(), p, p + 3);
  Loaded loaded;
  load_bytes(Format::kTga, write_tga(f), &loaded);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));
}

// The alpha loader: 8 alpha bits of 32-bit pixels, the alpha bit of 16-bit ones, the alpha of
// grey pictures, 255 where the file has none; the alpha image is placed as the picture.
TEST(TgaDecode, AlphaImages) {
  struct Case {
    const char* name;
    uint8_t type;
    int bits;
    uint8_t descriptor;
  } cases[] = {{"32-bit, 8 alpha bits", 2, 32, 8},       {"32-bit run-length top-down", 10, 32, 8 | kTop},
               {"16-bit with the alpha bit", 2, 16, 1},   {"16-bit grey with alpha", 3, 16, 8},
               {"24-bit: opaque", 2, 24, 0},              {"32-bit without alpha bits: opaque", 2, 32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = 9, height = 5, size = c.bits / 8;
    // Values wrap to a byte: x = 8, y = 4 gives 432, stored as 176.
    auto alpha_of = [](int x, int y) { return uint8_t(x * 29 + y * 50); };
    TgaFile f;
    f.type = c.type;
    f.pixel_bits = c.bits;
    f.descriptor = c.descriptor;
    f.width = width;
    f.height = height;
    f.pixels = tga_stored(width, height, size, c.descriptor, [&](uint8_t* out, int x, int y) {
      std::memset(out, 0x40, size);
      // The 32-bit case without alpha bits still writes varying alpha, so its expected 255 rests
      // on the descriptor's zero alpha bits alone.
      if (c.bits == 32 || (c.type == 3 && c.bits == 16)) out[size - 1] = alpha_of(x, y);
      // Bit 15 of a 16-bit pixel is set when x + y is odd; the alpha image should read 255 there
      // and 0 elsewhere.
      if (c.type == 2 && c.bits == 16) out[1] = uint8_t((out[1] & 0x7F) | ((x + y) % 2 ? 0x80 : 0));
    });
    if (c.type == 10) f.pixels = tga_run_length(f.pixels, size);
    const std::vector<uint8_t> file = write_tga(f);
    KitImageInfo info;
    ASSERT_EQ(info_of(Format::kTga, file, &info), KIT_OK);
    // Both images are one column wider than the picture; prefilling the alpha image with 0x11 lets
    // the check below see that the loader writes only the picture's columns.
    OwnedImage image(width + 1, height, info.bits), alpha(width + 1, height, 8);
    std::memset(alpha.image.pixels, 0x11, size_t(alpha.image.row_bytes) * height);
    ASSERT_EQ(load_into(Format::kTga, file, &image.image, &alpha.image), KIT_OK);
    EXPECT_EQ(alpha.image.colors_used, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t want = 255;
        if (c.descriptor & 15) {
          if (c.bits == 16 && c.type == 2)
            want = (x + y) % 2 ? 255 : 0;
          else
            want = alpha_of(x, y);
        }
        ASSERT_EQ(image_pixel(alpha.image, x, y), want) << x << "," << y;
      }
      EXPECT_EQ(image_pixel(alpha.image, width, y), 0x11u) << "the column beyond the picture keeps its value";
    }
  }
}

}  // namespace
