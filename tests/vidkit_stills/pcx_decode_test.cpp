// PCX variants the kit reads but does not write: versions 0 to 5, 1-bit planes, 4 bits, 8 bits
// with and without the palette at the end, 24 bits in three or four planes, plain lines.
#include <gtest/gtest.h>

#include "tests/vidkit_stills/still_fixtures.h"
#include "tests/vidkit_stills/still_loading.h"
#include "vidkit/input/stills/pcx_format.h"

namespace {

using namespace still_fixtures;

// Lines of `planes` planes of 1 bit each from indices: bit p of each index in plane p.
std::vector<std::vector<uint8_t>> bit_plane_lines(const Picture& p, int planes, int bytes_per_line) {
  // Each line is planes × bytes_per_line zero bytes, one block per plane in plane order, so bytes
  // past ceil(width / 8) in each block stay zero as padding.
  std::vector<std::vector<uint8_t>> lines;
  for (int y = 0; y < p.height; ++y) {
    std::vector<uint8_t> line(size_t(planes) * bytes_per_line, 0);
    // Bits pack most significant first: with bytes_per_line 4, pixel x = 10 whose index has bit 1
    // set lands in line[4 + 1] as 0x80 >> 2 = 0x20.
    for (int x = 0; x < p.width; ++x)
      for (int plane = 0; plane < planes; ++plane)
        if ((*p.at(x, y) >> plane) & 1) line[plane * bytes_per_line + x / 8] |= uint8_t(0x80 >> (x % 8));
    lines.push_back(line);
  }
  return lines;
}

// Fills only the 16 header entries, enough for the at most 4 bits per pixel used here, writing
// each colour's bytes in the reverse of the picture's palette order, as write_pcx does for the end
// palette.
void set_header_palette(PcxFile& f, const Picture& p) {
  for (int i = 0; i < 16; ++i) {
    f.header_palette[3 * i] = p.palette[i][2];
    f.header_palette[3 * i + 1] = p.palette[i][1];
    f.header_palette[3 * i + 2] = p.palette[i][0];
  }
}

// Picture with the standard EGA colours as its palette.
Picture with_ega_palette(Picture p) {
  // Versions 0 and 3 below get this palette while their header palette stays zero, so they pass
  // only if the decoder supplies these colours itself.
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p.palette[i][c] = vidkit::stills::pcx::kEgaPalette[i][2 - c];
  return p;
}

TEST(PcxDecode, BitPlanePictures) {
  struct Case {
    const char* name;
    uint8_t version;
    int planes;
    bool ega;  // the version carries no palette: the standard EGA colours
  } cases[] = {{"version 0, 4 planes", 0, 4, true}, {"version 2, 4 planes", 2, 4, false},
               {"version 3, 4 planes", 3, 4, true}, {"version 5, 4 planes", 5, 4, false},
               {"version 5, 3 planes", 5, 3, false}, {"version 5, 2 planes", 5, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Colour counts are 16, 8 or 4 for 4, 3 or 2 planes; 21 pixels need 3 bytes per plane, so
    // bytes_per_line 4 leaves one padding byte in each plane.
    Picture picture = indexed_picture(21, 9, 1 << c.planes, 4);
    if (c.ega) picture = with_ega_palette(picture);
    PcxFile f;
    f.version = c.version;
    f.bits = 1;
    f.planes = c.planes;
    f.width = picture.width;
    f.height = picture.height;
    f.bytes_per_line = 4;
    if (!c.ega) set_header_palette(f, picture);
    f.lines = bit_plane_lines(picture, c.planes, f.bytes_per_line);
    Loaded loaded;
    load_bytes(Format::kPcx, write_pcx(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    // Every case, even with 2 or 3 planes, is expected as a 4-bit image reporting 16 colours.
    EXPECT_EQ(loaded.info.bits, 4);
    EXPECT_EQ(loaded.info.colors_used, 16);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), picture));
  }
}

// The header palette stays zero and version, planes and coding keep their defaults, so the
// expected black and white must come from the decoder, not the file.
TEST(PcxDecode, OneBitIsBlackAndWhite) {
  Picture picture = indexed_picture(19, 5, 2, 8);
  picture.palette[0][0] = picture.palette[0][1] = picture.palette[0][2] = 0;
  picture.palette[1][0] = picture.palette[1][1] = picture.palette[1][2] = 255;
  PcxFile f;
  f.bits = 1;
  f.width = picture.width;
  f.height = picture.height;
  f.bytes_per_line = 4;  // padded past the 3 bytes the row needs
  f.lines = bit_plane_lines(picture, 1, 4);
  Loaded loaded;
  load_bytes(Format::kPcx, write_pcx(f), &loaded);
  ASSERT_EQ(loaded.info_result, KIT_OK);
  EXPECT_EQ(loaded.info.bits, 1);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));
}

TEST(PcxDecode, FourBitsInOnePlane) {
  const Picture picture = indexed_picture(15, 6, 16, 6);
  PcxFile f;
  f.bits = 4;
  f.width = picture.width;
  f.height = picture.height;
  f.bytes_per_line = 8;
  set_header_palette(f, picture);
  for (int y = 0; y < picture.height; ++y) {
    std::vector<uint8_t> line(8, 0);
    // Two pixels per byte, the even one in the high nibble: pixel 3 goes to the low nibble of
    // line[1]; 15 pixels need 8 bytes, so this line has no padding byte.
    for (int x = 0; x < picture.width; ++x) line[x / 2] |= uint8_t(*picture.at(x, y) << ((x & 1) ? 0 : 4));
    f.lines.push_back(line);
  }
  Loaded loaded;
  load_bytes(Format::kPcx, write_pcx(f), &loaded);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));
}

TEST(PcxDecode, EightBitsWithAndWithoutTheEndPalette) {
  for (bool tail : {true, false}) {
    for (bool run_length : {true, false}) {
      SCOPED_TRACE(std::string(tail ? "end palette" : "no end palette") + (run_length ? ", run-length" : ", plain"));
      Picture picture = indexed_picture(33, 12, 256, 12);
      if (!tail)  // a grey ramp stands in
        for (int i = 0; i < 256; ++i) picture.palette[i][0] = picture.palette[i][1] = picture.palette[i][2] = uint8_t(i);
      PcxFile f;
      // Version 5 goes with the end palette and version 3 without it, where the decoder is
      // expected to fall back to the grey ramp set above.
      f.version = tail ? 5 : 3;
      f.run_length = run_length;
      f.width = picture.width;
      f.height = picture.height;
      f.x_min = 100;  // only the difference counts
      f.y_min = 7;
      f.bytes_per_line = 34;
      for (int y = 0; y < picture.height; ++y) {
        std::vector<uint8_t> line(picture.at(0, y), picture.at(0, y) + picture.width);
        line.push_back(0xC5);  // padding that looks like a run code when plain
        f.lines.push_back(line);
      }
      if (tail) f.tail_palette = picture.palette;
      Loaded loaded;
      load_bytes(Format::kPcx, write_pcx(f), &loaded);
      ASSERT_EQ(loaded.info_result, KIT_OK);
      // Width and height come from the written bounds: x_max = 100 + 33 − 1 = 132, and 132 − 100 +
      // 1 = 33.
      EXPECT_EQ(loaded.info.width, 33);
      EXPECT_EQ(loaded.info.height, 12);
      EXPECT_EQ(loaded.info.colors_used, 256);
      ASSERT_EQ(loaded.load_result, KIT_OK);
      EXPECT_TRUE(image_holds(loaded.image(), picture));
    }
  }
}

TEST(PcxDecode, TrueColourPlanes) {
  for (int planes : {3, 4}) {
    SCOPED_TRACE(planes);
    const Picture picture = rgb_picture(17, 8, 13);
    PcxFile f;
    f.planes = planes;
    f.width = picture.width;
    f.height = picture.height;
    // 17 pixels rounded up to 18 bytes per plane leaves one padding byte in each plane.
    f.bytes_per_line = 18;
    for (int y = 0; y < picture.height; ++y) {
      std::vector<uint8_t> line(size_t(planes) * 18, 0);
      for (int x = 0; x < picture.width; ++x) {
        // Planes hold the picture's bytes in reverse order: byte 2 fills plane 0, byte 1 plane 1,
        // byte 0 plane 2.
        line[x] = picture.at(x, y)[2];
        line[18 + x] = picture.at(x, y)[1];
        line[36 + x] = picture.at(x, y)[0];
        if (planes == 4) line[54 + x] = 0x80;  // alpha plane, not colour
      }
      f.lines.push_back(line);
    }
    Loaded loaded;
    load_bytes(Format::kPcx, write_pcx(f), &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    // A fourth plane does not change the reported depth, and image_holds compares only the colour
    // bytes.
    EXPECT_EQ(loaded.info.bits, 24);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    EXPECT_TRUE(image_holds(loaded.image(), picture));
  }
}

}  // namespace
