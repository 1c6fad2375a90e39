// BMP variants the kit reads but does not write: core and OS/2 headers, versions 3 to 5,
// top-down rows, 1 and 4 bits, 16 and 32 bits with and without bit fields, RLE8 and RLE4.
#include <gtest/gtest.h>

#include <bit>

#include "tests/vidkit_stills/still_fixtures.h"
#include "tests/vidkit_stills/still_loading.h"

namespace {

using namespace still_fixtures;

struct IndexedCase {
  const char* name;
  uint32_t header_size;
  int bits;
  int colors;  // picture colours; the header's colours-used field gets this when below 2^bits
  bool top_down;
};

const IndexedCase kIndexed[] = {
    {"core 1-bit", 12, 1, 2, false},       {"core 4-bit", 12, 4, 16, false},
    {"core 8-bit", 12, 8, 256, false},     {"OS/2 2.x 64-byte 8-bit", 64, 8, 256, false},
    {"OS/2 2.x 16-byte 4-bit", 16, 4, 16, false},
    {"v3 1-bit", 40, 1, 2, false},         {"v3 4-bit, 5 colours used", 40, 4, 5, false},
    {"v3 8-bit, 100 colours used", 40, 8, 100, false}, {"v3 8-bit top-down", 40, 8, 256, true},
    {"v3 4-bit top-down", 40, 4, 16, true}, {"v4 8-bit", 108, 8, 256, false}, {"v5 8-bit", 124, 8, 256, false},
    {"v5 1-bit top-down", 124, 1, 2, true},
};

TEST(BmpDecode, IndexedVariants) {
  for (const IndexedCase& c : kIndexed) {
    SCOPED_TRACE(c.name);
    const Picture picture = indexed_picture(29, 11, c.colors, 5);
    BmpFile f;
    f.header_size = c.header_size;
    f.width = picture.width;
    f.height = picture.height;
    f.top_down = c.top_down;
    f.bits = c.bits;
    f.colors_used = c.colors < (1 << c.bits) && c.header_size >= 36 ? uint32_t(c.colors) : 0;
    f.palette_entries = f.colors_used ? f.colors_used : 1u << c.bits;
    f.palette = picture.palette;
    f.pixels = bmp_indexed_rows(picture, c.bits, c.top_down);
    Loaded loaded;
    load_bytes(Format::kBmp, write_bmp(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    EXPECT_EQ(loaded.info.bits, c.bits);
    EXPECT_EQ(loaded.info.colors_used, f.colors_used ? c.colors : 1 << c.bits);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), picture));
  }
}

TEST(BmpDecode, TrueColourVariants) {
  const Picture picture = rgb_picture(23, 7, 9);
  struct Case {
    const char* name;
    uint32_t header_size;
    int bits;
    bool top_down;
  } cases[] = {{"core 24-bit", 12, 24, false}, {"v3 24-bit", 40, 24, false}, {"v3 24-bit top-down", 40, 24, true},
               {"v3 32-bit", 40, 32, false},   {"v5 32-bit top-down", 124, 32, true}, {"v4 24-bit", 108, 24, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpFile f;
    f.header_size = c.header_size;
    f.width = picture.width;
    f.height = picture.height;
    f.top_down = c.top_down;
    f.bits = c.bits;
    f.pixels = bmp_rows(picture.width, picture.height, c.bits, c.top_down, [&](uint8_t* row, int x, int y) {
      std::memcpy(row + x * (c.bits / 8), picture.at(x, y), 3);
      if (c.bits == 32) row[x * 4 + 3] = 0x5A;  // the fourth byte is not colour
    });
    Loaded loaded;
    load_bytes(Format::kBmp, write_bmp(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    EXPECT_EQ(loaded.info.bits, 24);
    EXPECT_EQ(loaded.info.colors_used, 0);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), picture));
  }
}

// Channels of n bits scale to 8 bits with rounding: 0 stays 0 and the top value becomes 255.
uint8_t scaled(uint32_t value, int bits) { return uint8_t((value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1)); }

TEST(BmpDecode, SixteenAndThirtyTwoBitFields) {
  struct Case {
    const char* name;
    int bits;
    uint32_t compression;
    uint32_t header_size;
    uint32_t masks[3];  // red, green, blue
  } cases[] = {
      {"16-bit 5-5-5 without fields", 16, 0, 40, {0x7C00, 0x03E0, 0x001F}},
      {"16-bit 5-6-5 fields after a v3 header", 16, 3, 40, {0xF800, 0x07E0, 0x001F}},
      {"16-bit 4-4-4 fields in a v5 header", 16, 3, 124, {0x0F00, 0x00F0, 0x000F}},
      {"32-bit red in the low byte", 32, 3, 40, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"32-bit 10-10-10", 32, 3, 56, {0x3FF00000, 0x000FFC00, 0x000003FF}},
  };
  const int width = 19, height = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each channel of pixel x, y takes a value of its field, the top values included.
    auto field_value = [](uint32_t mask, int x, int y, int channel) {
      const uint32_t top = mask >> std::countr_zero(mask);
      return (uint32_t(x * 7 + y * 3 + channel * 5) * 2654435761u >> 7) % (top + 1) | ((x == 0) ? top : 0);
    };
    Picture expected;
    expected.width = width;
    expected.height = height;
    expected.rgb = true;
    expected.pixels.resize(width * height * 3);
    BmpFile f;
    f.header_size = c.header_size;
    f.width = width;
    f.height = height;
    f.bits = c.bits;
    f.compression = c.compression;
    std::copy(c.masks, c.masks + 3, f.masks);
    f.pixels = bmp_rows(width, height, c.bits, false, [&](uint8_t* row, int x, int y) {
      uint32_t pixel = 0;
      uint8_t* want = &expected.pixels[(size_t(y) * width + x) * 3];
      for (int channel = 0; channel < 3; ++channel) {
        const uint32_t mask = c.masks[channel];
        const uint32_t value = field_value(mask, x, y, channel);
        pixel |= value << std::countr_zero(mask);
        const int bits = std::bit_width(mask >> std::countr_zero(mask));
        want[2 - channel] = bits > 8 ? uint8_t(value >> (bits - 8)) : scaled(value, bits);
      }
      for (int i = 0; i < c.bits / 8; ++i) row[x * (c.bits / 8) + i] = uint8_t(pixel >> (8 * i));
    });
    Loaded loaded;
    load_bytes(Format::kBmp, write_bmp(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    EXPECT_EQ(loaded.info.bits, 24);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), expected));
    EXPECT_EQ(image_pixel(loaded.image(), 0, 0), 0xFFFFFFu) << "the top value of each field is 255";
  }
}

Picture picture_from_rows(const std::vector<std::vector<uint8_t>>& rows, int colors) {
  Picture p = indexed_picture(int(rows[0].size()), int(rows.size()), colors);
  for (size_t y = 0; y < rows.size(); ++y) std::copy(rows[y].begin(), rows[y].end(), p.pixels.begin() + y * rows[0].size());
  return p;
}

Loaded* load_rle(Loaded* loaded, const Picture& picture, int bits, std::vector<uint8_t> codes, bool top_down = false) {
  BmpFile f;
  f.width = picture.width;
  f.height = picture.height;
  f.top_down = top_down;
  f.bits = bits;
  f.compression = bits == 8 ? 1 : 2;
  f.palette_entries = 1u << bits;
  f.palette = picture.palette;
  f.pixels = std::move(codes);
  load_bytes(Format::kBmp, write_bmp(f), loaded);
  return loaded;
}

// Every escape: runs, literal runs with and without padding, end of line, delta, end of bitmap;
// a run longer than its row stops at the row's end and what follows it on that row is dropped.
TEST(BmpDecode, Rle8WithEveryEscape) {
  const Picture picture = picture_from_rows({{8, 8, 8, 8, 8, 8, 8, 8},
                                             {0, 0, 9, 9, 4, 5, 6, 7},
                                             {0, 0, 0, 0, 0, 0, 0, 0},
                                             {5, 5, 5, 1, 2, 3, 0, 0}},
                                            16);
  const std::vector<uint8_t> codes = {
      3, 5, 0, 3, 1, 2, 3, 0, 0, 0,  // bottom row: run, odd literal run with its pad byte, end of line
      0, 2, 2, 1,                    // delta: 2 right, 1 up (the row above stays 0)
      2, 9, 0, 4, 4, 5, 6, 7, 0, 0,  // run from x = 2, even literal run, end of line
      20, 8, 2, 7,                   // a run past the row's end, and a run that has no room left
      0, 1};                         // end of bitmap
  Loaded loaded;
  load_rle(&loaded, picture, 8, codes);
  ASSERT_EQ(loaded.info_result, KIT_OK);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));

  Loaded top_down;
  const std::vector<uint8_t> top_codes = {4, 1, 4, 2, 0, 0, 8, 3, 0, 1};
  const Picture expected = picture_from_rows({{1, 1, 1, 1, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3}}, 4);
  load_rle(&top_down, expected, 8, top_codes, true);
  EXPECT_EQ(top_down.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(top_down.image(), expected));
}

TEST(BmpDecode, Rle4WithEveryEscape) {
  const Picture picture = picture_from_rows({{10, 11, 12, 13, 14, 0, 15}, {1, 2, 1, 2, 3, 4, 5}}, 16);
  const std::vector<uint8_t> codes = {
      4, 0x12, 0, 3, 0x34, 0x50, 0, 0,    // bottom row: alternating run, literal run of 3 (2 bytes), end of line
      0, 5, 0xAB, 0xCD, 0xE0, 0,          // literal run of 5 (3 bytes and a pad byte)
      0, 2, 1, 0, 1, 0xF0,                // delta 1 right, a run of one
      0, 1};
  Loaded loaded;
  load_rle(&loaded, picture, 4, codes);
  ASSERT_EQ(loaded.info_result, KIT_OK);
  EXPECT_EQ(loaded.info.bits, 4);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));
}

// A larger picture coded as writers do: runs, literal runs, an end of line after each row.
std::vector<uint8_t> rle8_code(const Picture& p) {
  std::vector<uint8_t> out;
  for (int r = 0; r < p.height; ++r) {
    const uint8_t* row = p.at(0, p.height - 1 - r);
    for (int x = 0; x < p.width;) {
      int run = 1;
      while (x + run < p.width && run < 255 && row[x + run] == row[x]) ++run;
      if (run >= 2) {
        out.insert(out.end(), {uint8_t(run), row[x]});
        x += run;
        continue;
      }
      int literal = 1;
      while (x + literal < p.width && literal < 255 && row[x + literal] != row[x + literal - 1]) ++literal;
      if (x + literal < p.width) --literal;  // the last one starts the next run
      if (literal < 3) {
        out.insert(out.end(), {1, row[x]});
        ++x;
        continue;
      }
      out.insert(out.end(), {0, uint8_t(literal)});
      out.insert(out.end(), row + x, row + x + literal);
      if (literal & 1) out.push_back(0);
      x += literal;
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  return out;
}

TEST(BmpDecode, Rle8PictureAsWritersCodeIt) {
  const Picture picture = indexed_picture(300, 40, 256, 11);
  Loaded loaded;
  load_rle(&loaded, picture, 8, rle8_code(picture));
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));
}

// Writers that leave the pixel offset 0 put the pixels right after the palette.
TEST(BmpDecode, ZeroPixelOffsetMeansAfterThePalette) {
  const Picture picture = indexed_picture(13, 5, 16, 2);
  BmpFile f;
  f.width = picture.width;
  f.height = picture.height;
  f.bits = 4;
  f.palette_entries = 16;
  f.palette = picture.palette;
  f.zero_pixel_offset = true;
  f.pixels = bmp_indexed_rows(picture, 4, false);
  Loaded loaded;
  load_bytes(Format::kBmp, write_bmp(f), &loaded);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));
}

}  // namespace
