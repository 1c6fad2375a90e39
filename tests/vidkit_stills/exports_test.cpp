// The kit's exports as a tool calls them, on the platform's files: natively the POSIX back end,
// under wine64 the DLL with the Win32 back end and GDI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/core/temp_files.h"
#ifdef _WIN32
#include <windows.h>
#endif
#include "vidkit/vidkit.h"

namespace {

// Fills every byte, padding included, with a hash of its offset and the seed, then zeroes the
// padding again. The palette gets 256 distinct entries whose green channel depends on the seed. An
// 8-bit image is marked as using all 256 colours, so a saver writes the full palette and the
// 256-entry memcmp after loading has something to match.
void fill(KitImage& image, uint32_t seed) {
  // Multiplying by 2654435761 and shifting by 13 spreads neighbouring offsets into unrelated
  // bytes. At offset 0 with seed 5 the byte is 0.
  for (int32_t i = 0; i < image.row_bytes * image.height; ++i) image.pixels[i] = uint8_t((i * 2654435761u + seed) >> 13);
  // Row padding stays 0, as allocimage leaves it.
  const int32_t used = (image.width * image.bits + 7) / 8;
  for (int32_t r = 0; r < image.height; ++r) std::memset(image.pixels + r * image.row_bytes + used, 0, image.row_bytes - used);
  for (int i = 0; i < 256; ++i) image.palette[i][0] = uint8_t(i), image.palette[i][1] = uint8_t(seed + i), image.palette[i][2] = uint8_t(3 * i);
  if (image.bits == 8) image.colors_used = 256;
}

// The record starts uninitialised, so the expectations after the first call show that a refused
// allocation still leaves it with no pixels.
TEST(KitExports, AllocimageChecksItsArgumentsAndFreeimageZeroes) {
  KitImage image;
  EXPECT_EQ(allocimage(&image, 0, 5, 8), KIT_BAD_IMAGE);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(allocimage(&image, 5, 5, 16), KIT_BAD_IMAGE);
  // A width over 32768 is refused on its own. 32768 x 32768 at 24 bits (3 GB) is refused for its
  // total size.
  EXPECT_EQ(allocimage(&image, 32769, 1, 8), KIT_TOO_LARGE);
  EXPECT_EQ(allocimage(&image, 32768, 32768, 24), KIT_TOO_LARGE);
  // 7 pixels of 4 bits take 28 bits, so a row is 4 bytes, and the colour count defaults to 2^4 =
  // 16.
  ASSERT_EQ(allocimage(&image, 7, 3, 4), KIT_OK);
  EXPECT_EQ(image.row_bytes, 4);
  EXPECT_EQ(image.colors_used, 16);
  freeimage(&image);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
  freeimage(&image);  // a zeroed record is fine
}

// Round trip through each format: save, read the header, then load into an image one column wider
// than the picture.
TEST(KitExports, SaveInformationAndLoadOnFiles) {
  temp_files::TempDir dir;
  struct Case {
    const char* name;
    int bits;
  } cases[] = {{"p8.bmp", 8}, {"p24.bmp", 24}, {"p8.pcx", 8}, {"p24.tga", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    KitImage saved;
    ASSERT_EQ(allocimage(&saved, 45, 21, c.bits), KIT_OK);
    fill(saved, 5);
    const std::string ext = path.substr(path.size() - 3);
    // The extension picks the saver. TGA is saved with 1 as its third argument, the value
    // AlphaLoaderAndRefusals shows is accepted where 0 is refused.
    int32_t result = ext == "bmp" ? savebmp(path.c_str(), &saved) : ext == "pcx" ? savepcx(path.c_str(), &saved) : savetga(path.c_str(), &saved, 1);
    ASSERT_EQ(result, KIT_OK);
    KitImageInfo info;
    result = ext == "bmp" ? bmpinfo(path.c_str(), &info) : ext == "pcx" ? pcxinfo(path.c_str(), &info) : tgainfo(path.c_str(), &info);
    ASSERT_EQ(result, KIT_OK);
    EXPECT_EQ(info.width, 45);
    EXPECT_EQ(info.height, 21);
    EXPECT_EQ(info.bits, c.bits);
    // The frame reader's way: one column more than the picture.
    KitImage loaded;
    ASSERT_EQ(allocimage(&loaded, info.width + 1, info.height, info.bits), KIT_OK);
    result = ext == "bmp" ? loadbmp(path.c_str(), &loaded) : ext == "pcx" ? loadpcx(path.c_str(), &loaded) : loadtga(path.c_str(), &loaded);
    ASSERT_EQ(result, KIT_OK);
    // Only the picture's bytes are compared, since the loaded rows are longer: 45 bytes at 8 bits,
    // 135 at 24.
    const int32_t bytes = 45 * c.bits / 8;
    for (int32_t r = 0; r < 21; ++r)
      ASSERT_EQ(std::memcmp(loaded.pixels + r * loaded.row_bytes, saved.pixels + r * saved.row_bytes, bytes), 0) << "row " << r;
    if (c.bits == 8) {
      EXPECT_EQ(std::memcmp(loaded.palette, saved.palette, sizeof saved.palette), 0);
    }
    freeimage(&loaded);
    freeimage(&saved);
  }
}

TEST(KitExports, AlphaLoaderAndRefusals) {
  temp_files::TempDir dir;
  // A 2 x 1 TGA of 32-bit pixels with 8 alpha bits, top-down.
  const std::string path = dir.write("alpha.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28,
                                                   10, 20, 30, 40, 50, 60, 70, 80});
  KitImageInfo info;
  ASSERT_EQ(tgainfo(path.c_str(), &info), KIT_OK);
  EXPECT_EQ(info.tga_alpha_bits, 8);
  KitImage image, alpha;
  ASSERT_EQ(allocimage(&image, 2, 1, 24), KIT_OK);
  ASSERT_EQ(allocimage(&alpha, 2, 1, 8), KIT_OK);
  // A TGA with alpha bits needs an alpha image to load into. Passing none is refused before
  // anything is written.
  EXPECT_EQ(loadtgawithalpha(path.c_str(), &image, nullptr), KIT_BAD_IMAGE);
  ASSERT_EQ(loadtgawithalpha(path.c_str(), &image, &alpha), KIT_OK);
  // Alpha comes from the fourth byte of each stored pixel (40 and 80). The colour bytes keep their
  // stored order, so byte 3, the second pixel's first byte, is 50.
  EXPECT_EQ(alpha.pixels[0], 40);
  EXPECT_EQ(alpha.pixels[1], 80);
  EXPECT_EQ(image.pixels[3], 50);
  EXPECT_EQ(loadbmp(dir.file("absent.bmp").c_str(), &image), KIT_NO_FILE);
  // A TGA read as a BMP is not taken for one, even though the file exists.
  EXPECT_EQ(loadbmp(path.c_str(), &image), KIT_NOT_THIS_FORMAT);
  EXPECT_EQ(savetga(path.c_str(), &image, 0), KIT_UNSUPPORTED);
  // A path in a folder that does not exist fails as a missing file, not as a write error.
  EXPECT_EQ(savebmp(dir.file("no-such-folder/x.bmp").c_str(), &image), KIT_NO_FILE);
  freeimage(&alpha);
  freeimage(&image);
}

TEST(KitExports, ConvertPalToRgb) {
  struct Case {
    int bits;
  } cases[] = {{1}, {4}, {8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    KitImage source, rgb;
    ASSERT_EQ(allocimage(&source, 19, 7, c.bits), KIT_OK);
    fill(source, 9);
    // The target is one column wider and pre-filled with 0x5A, so the check on column 19 shows the
    // converter writes only the source's width.
    ASSERT_EQ(allocimage(&rgb, 20, 7, 24), KIT_OK);
    std::memset(rgb.pixels, 0x5A, size_t(rgb.row_bytes) * 7);
    ASSERT_EQ(convertpaltorgb(&source, &rgb), KIT_OK);
    for (int r = 0; r < 7; ++r) {
      for (int x = 0; x < 19; ++x) {
        const uint8_t* row = source.pixels + r * source.row_bytes;
        // Index extraction: 4-bit pixels take the high nibble for even x, and 1-bit pixels start
        // at the top bit. For example, x = 3 at 1 bit is (row[0] >> 4) & 1.
        const int index = c.bits == 8 ? row[x] : c.bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
        ASSERT_EQ(std::memcmp(rgb.pixels + r * rgb.row_bytes + 3 * x, source.palette[index], 3), 0) << x << "," << r;
      }
      EXPECT_EQ(rgb.pixels[r * rgb.row_bytes + 3 * 19], 0x5A) << "beyond the source";
    }
    // Arguments in the wrong order, or a null source, are refused.
    EXPECT_EQ(convertpaltorgb(&rgb, &source), KIT_BAD_IMAGE);
    EXPECT_EQ(convertpaltorgb(nullptr, &rgb), KIT_BAD_IMAGE);
    freeimage(&rgb);
    freeimage(&source);
  }
}

// A picture of 5 colours asked for 8 keeps its colours (to the 6 bits a channel the reduction
// counts in); asked for 2 it gets 2, near the picture's two groups of colours.
TEST(KitExports, ConvertRgbToPal) {
  const uint8_t colours[5][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {10, 180, 60}, {20, 40, 220}};
  KitImage rgb, indexed;
  ASSERT_EQ(allocimage(&rgb, 23, 9, 24), KIT_OK);
  ASSERT_EQ(allocimage(&indexed, 23, 9, 8), KIT_OK);
  for (int r = 0; r < 9; ++r)
    for (int x = 0; x < 23; ++x) std::memcpy(rgb.pixels + r * rgb.row_bytes + 3 * x, colours[(x / 3 + r) % 5], 3);
  // Five distinct colours fit in 8, so exactly 5 entries are used.
  ASSERT_EQ(convertrgbtopal(8, &rgb, &indexed), KIT_OK);
  EXPECT_EQ(indexed.colors_used, 5);
  for (int r = 0; r < 9; ++r)
    for (int x = 0; x < 23; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(indexed.palette[indexed.pixels[r * indexed.row_bytes + x]][c] - colours[(x / 3 + r) % 5][c]), 3)
            << x << "," << r;
  // Entries past the ones used are zeroed.
  for (int i = 5; i < 256; ++i) ASSERT_EQ(indexed.palette[i][0] | indexed.palette[i][1] | indexed.palette[i][2], 0) << i;

  // Dark and light halves with grain: two colours, each near its half.
  for (int r = 0; r < 9; ++r)
    for (int x = 0; x < 23; ++x)
      std::memset(rgb.pixels + r * rgb.row_bytes + 3 * x, (x < 11 ? 20 : 230) + (x * 7 + r) % 9, 3);
  ASSERT_EQ(convertrgbtopal(2, &rgb, &indexed), KIT_OK);
  ASSERT_EQ(indexed.colors_used, 2);
  for (int r = 0; r < 9; ++r)
    for (int x = 0; x < 23; ++x) {
      const int level = indexed.palette[indexed.pixels[r * indexed.row_bytes + x]][1];
      ASSERT_LT(std::abs(level - ((x < 11 ? 20 : 230) + 4)), 8) << x << "," << r;
    }
  // Colour counts outside 1 to 256 are refused, as are a non-24-bit source and a non-8-bit target.
  EXPECT_EQ(convertrgbtopal(0, &rgb, &indexed), KIT_BAD_IMAGE);
  EXPECT_EQ(convertrgbtopal(257, &rgb, &indexed), KIT_BAD_IMAGE);
  EXPECT_EQ(convertrgbtopal(16, &indexed, &indexed), KIT_BAD_IMAGE);
  EXPECT_EQ(convertrgbtopal(16, &rgb, &rgb), KIT_BAD_IMAGE);
  freeimage(&indexed);
  freeimage(&rgb);
}

#ifdef _WIN32
// viewimage stretches the image into a device context: a 2 x 2 image drawn at 4 x 4 into a DIB
// section, read back pixel by pixel.
TEST(KitExports, ViewimageDrawsIntoADeviceContext) {
  KitImage image;
  ASSERT_EQ(allocimage(&image, 2, 2, 8), KIT_OK);
  image.palette[1][2] = 255;  // red
  image.palette[2][1] = 255;  // green
  image.palette[3][0] = 255;  // blue
  image.colors_used = 4;
  // Row 0 is the bottom row, so the row at offset row_bytes is drawn on top.
  image.pixels[0] = 2, image.pixels[1] = 3;  // bottom row: green, blue
  image.pixels[image.row_bytes] = 1;         // top row: red, black
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  // The 6 x 6 target leaves a one-pixel border around the 4 x 4 area drawn at (1, 1), so each
  // image pixel covers a 2 x 2 block.
  info.bmiHeader.biWidth = 6;
  info.bmiHeader.biHeight = -6;  // top-down, to read back simply
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::memset(bits, 0x80, 6 * 6 * 4);
  ASSERT_EQ(viewimage(dc, 1, 1, 4, 4, &image), KIT_OK);
  // GDI may batch drawing, so the flush makes it reach the DIB memory before it is read.
  GdiFlush();
  auto pixel = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * 6 + x] & 0xFFFFFF; };
  // Blocks: (1, 1) is top-left, red. (4, 2) is top-right, black from index 0. (2, 4) is
  // bottom-left, green. (3, 3) is bottom-right, blue.
  EXPECT_EQ(pixel(1, 1), 0xFF0000u);  // red at the top-left
  EXPECT_EQ(pixel(4, 2), 0x000000u);
  EXPECT_EQ(pixel(2, 4), 0x00FF00u);
  EXPECT_EQ(pixel(3, 3), 0x0000FFu);
  EXPECT_EQ(pixel(0, 0), 0x808080u);  // outside the drawn area
  EXPECT_EQ(pixel(5, 5), 0x808080u);
  EXPECT_EQ(viewimage(dc, 0, 0, 0, 0, nullptr), KIT_BAD_IMAGE);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  freeimage(&image);
}
#else
TEST(KitExports, ViewimageIsUnsupportedWithoutGdi) {
  KitImage image;
  ASSERT_EQ(allocimage(&image, 2, 2, 24), KIT_OK);
  // Without GDI the call is refused even for a valid image.
  EXPECT_EQ(viewimage(nullptr, 0, 0, 0, 0, &image), KIT_UNSUPPORTED);
  freeimage(&image);
}
#endif

}  // namespace
