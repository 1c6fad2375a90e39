// Save, then load through the same back end: identical pixels and palettes for PNG, GIF and
// TIFF at every depth the savers take, JPEG above its quality floor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vidkit_codecs/test_pictures.h"

namespace codec_tests {
namespace {

using SaveFunction = int32_t(VIDKIT_API*)(const char*, const KitImage*, int32_t);
// Drops the option so savegif fits SaveFunction alongside the savers that take one.
int32_t VIDKIT_API save_gif(const char* name, const KitImage* image, int32_t) { return savegif(name, image); }

struct Format {
  const char* extension;
  SaveFunction save;
  int32_t(VIDKIT_API* info)(const char*, KitImageInfo*);
  int32_t(VIDKIT_API* load)(const char*, KitImage*);
};

const Format kPng{"png", savepng, pnginfo, loadpng};
const Format kGif{"gif", save_gif, gifinfo, loadgif};
const Format kTiff{"tif", savetif, tiffinfo, loadtif};
const Format kJpeg{"jpg", savejpg, jpeginfo, loadjpg};

// The picture a loader gives back for an image of 1 or 4 bits: the same indices at 8 bits.
void as_8_bits(const KitImage& source, OwnedImage& out) {
  // Loaders hand back 1- and 4-bit pictures as 8-bit indices, so the expected picture keeps
  // palette and index but not depth.
  out.reset(source.width, source.height, 8);
  std::memcpy(out->palette, source.palette, sizeof out->palette);
  out->colors_used = source.colors_used;
  for (int32_t y = 0; y < source.height; ++y) {
    for (int32_t x = 0; x < source.width; ++x) out.top_row(y)[x] = uint8_t(index_at(source, x, y));
  }
}

struct LosslessCase {
  const Format* format;
  // option is passed to the saver as its third argument.
  int32_t width, height, bits, colours, option;
  // Can differ from colours: a 4-bit TIFF saved with option 1 comes back with 256.
  int32_t loaded_colours;  // colours used after loading
};

TEST(CodecRoundTrip, LosslessFormatsGiveBackEveryPixelAndPaletteEntry) {
  const LosslessCase cases[] = {
      {&kPng, 61, 37, 8, 256, 0, 256},  {&kPng, 61, 37, 8, 16, 0, 16},   {&kPng, 30, 20, 4, 16, 0, 16},
      {&kPng, 33, 9, 1, 2, 0, 2},       {&kPng, 61, 37, 24, 0, 0, 0},    {&kPng, 1, 1, 24, 0, 0, 0},
      {&kPng, 45, 29, 8, 100, 1, 100},  {&kPng, 45, 29, 24, 0, 1, 0},    {&kGif, 61, 37, 8, 256, 0, 256},
      {&kGif, 61, 37, 8, 16, 0, 16},    {&kGif, 30, 20, 4, 16, 0, 16},   {&kGif, 33, 9, 1, 2, 0, 2},
      {&kGif, 1, 1, 8, 2, 0, 2},        {&kTiff, 61, 37, 8, 256, 1, 256}, {&kTiff, 61, 37, 8, 256, 0, 256},
      {&kTiff, 30, 20, 4, 16, 1, 256},  {&kTiff, 61, 37, 24, 0, 1, 0},   {&kTiff, 61, 37, 24, 0, 0, 0},
      {&kTiff, 1, 1, 24, 0, 1, 0},
  };
  int serial = 0;
  for (const LosslessCase& c : cases) {
    const std::string label = std::string(c.format->extension) + " " + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + " bits " + std::to_string(c.bits) + " colours " +
                              std::to_string(c.colours) + " option " + std::to_string(c.option);
    // serial makes each case's file and picture seed different. The path takes the old value and
    // the draw call the incremented one.
    const std::string path = temp_folder() + "round" + std::to_string(serial++) + "." + c.format->extension;
    OwnedImage source(c.width, c.height, c.bits);
    draw_test_picture(source.image, c.colours, uint32_t(serial));
    ASSERT_EQ(c.format->save(path.c_str(), &source.image, c.option), KIT_OK) << label;

    int32_t loaded_colours = c.loaded_colours;
#ifdef _WIN32
    // The imaging component's GIF encoder always stores 256 palette entries.
    if (c.format == &kGif) loaded_colours = 256;
#endif
    KitImageInfo info{};
    ASSERT_EQ(c.format->info(path.c_str(), &info), KIT_OK) << label;
    EXPECT_EQ(info.width, c.width) << label;
    EXPECT_EQ(info.height, c.height) << label;
    // Loaders give 24 bits for true colour and 8 bits for every palette depth.
    EXPECT_EQ(info.bits, c.bits == 24 ? 24 : 8) << label;
    EXPECT_EQ(info.colors_used, loaded_colours) << label;
    OwnedImage loaded;
    allocate_like(loaded, info);
    ASSERT_EQ(c.format->load(path.c_str(), &loaded.image), KIT_OK) << label;
    EXPECT_EQ(loaded->colors_used, loaded_colours) << label;
    OwnedImage expected;
    if (c.bits < 8) {
      as_8_bits(source.image, expected);
      EXPECT_EQ(difference(expected.image, loaded.image), "") << label;
    } else {
      EXPECT_EQ(difference(source.image, loaded.image), "") << label;
    }
  }
}

TEST(CodecRoundTrip, JpegStaysAboveItsQualityFloorAndClampsTheQuality) {
  OwnedImage source(160, 120, 24);
  draw_test_picture(source.image, 0, 6);
  struct Case {
    int32_t quality;
    double floor;
  } const cases[] = {{90, 35}, {100, 35}, {1000, 35}, {0, 15}, {-5, 15}};
  // Wine's JPEG encoder takes the "ImageQuality" option but ignores it (files of 0.05 and 1.0
  // are the same bytes): its one quality stays below 35 dB on this picture (33.8 measured).
  const bool fixed_quality = under_wine();
  double at_90 = 0, at_100 = 0;
  for (const Case& c : cases) {
    const std::string path = temp_folder() + "quality" + std::to_string(c.quality) + ".jpg";
    ASSERT_EQ(savejpg(path.c_str(), &source.image, c.quality), KIT_OK) << c.quality;
    KitImageInfo info{};
    ASSERT_EQ(jpeginfo(path.c_str(), &info), KIT_OK) << c.quality;
    EXPECT_EQ(info.bits, 24);
    OwnedImage loaded;
    allocate_like(loaded, info);
    ASSERT_EQ(loadjpg(path.c_str(), &loaded.image), KIT_OK) << c.quality;
    const double measured = psnr(source.image, loaded.image);
    if (c.quality == 90) at_90 = measured;
    if (c.quality == 100) at_100 = measured;
    if (fixed_quality) {
      EXPECT_GE(measured, 33) << "quality " << c.quality;
      continue;
    }
    EXPECT_GE(measured, c.floor) << "quality " << c.quality;
    if (c.quality == 100) EXPECT_GT(measured, at_90);
    // Identical PSNR shows that a quality above 100 is treated as 100.
    if (c.quality == 1000) EXPECT_DOUBLE_EQ(measured, at_100) << "quality above 100 is 100";
  }
}

TEST(CodecRoundTrip, JpegExpandsPalettePicturesThroughTheirPalette) {
  OwnedImage source(64, 48, 8);
  draw_grey_picture(source.image, 8, false, 3);
  // Changing the first byte of each entry makes the palette a colour one, so a loader that treated
  // indices as grey levels would fail the check.
  for (int32_t i = 0; i < 256; ++i) source->palette[i][0] = uint8_t(i / 2);  // a colour, not a grey
  const std::string path = temp_folder() + "palette.jpg";
  ASSERT_EQ(savejpg(path.c_str(), &source.image, 95), KIT_OK);
  KitImageInfo info{};
  ASSERT_EQ(jpeginfo(path.c_str(), &info), KIT_OK);
  EXPECT_EQ(info.bits, 24);
  OwnedImage loaded;
  allocate_like(loaded, info);
  ASSERT_EQ(loadjpg(path.c_str(), &loaded.image), KIT_OK);
  EXPECT_GE(psnr(source.image, loaded.image), 30);
}

TEST(CodecRoundTrip, LoadersPlacePicturesIntoLargerAndDeeperImages) {
  OwnedImage source(20, 10, 8);
  draw_test_picture(source.image, 256, 77);
  const std::string path = temp_folder() + "placed.png";
  ASSERT_EQ(savepng(path.c_str(), &source.image, 0), KIT_OK);

  // One column wider, as the frame reader allocates: the extra column keeps what it held.
  OwnedImage wider(21, 10, 8);
  // Marks the extra column, so the test shows the loader writes only the picture's 20 columns of
  // each row.
  for (int32_t y = 0; y < 10; ++y) wider.top_row(y)[20] = 0xEE;
  ASSERT_EQ(loadpng(path.c_str(), &wider.image), KIT_OK);
  for (int32_t y = 0; y < 10; ++y) {
    EXPECT_EQ(std::memcmp(wider.top_row(y), source.top_row(y), 20), 0) << y;
    EXPECT_EQ(wider.top_row(y)[20], 0xEE) << y;
  }

  // A 24-bit image takes the palette picture expanded.
  OwnedImage deeper(20, 10, 24);
  ASSERT_EQ(loadpng(path.c_str(), &deeper.image), KIT_OK);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(pixel_at(deeper.image, x, y), pixel_at(source.image, x, y)) << x << "," << y;
  }

  // A smaller image takes the top left corner.
  OwnedImage smaller(7, 4, 8);
  ASSERT_EQ(loadpng(path.c_str(), &smaller.image), KIT_OK);
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(smaller.top_row(y), source.top_row(y), 7), 0) << y;

  // True colour cannot go into 8 bits.
  OwnedImage colour(20, 10, 24);
  draw_test_picture(colour.image, 0, 78);
  const std::string colour_path = temp_folder() + "colour.png";
  ASSERT_EQ(savepng(colour_path.c_str(), &colour.image, 0), KIT_OK);
  OwnedImage indexed(20, 10, 8);
  // A palette destination cannot hold true colour, so the load fails with a code instead of
  // reducing colours.
  EXPECT_EQ(loadpng(colour_path.c_str(), &indexed.image), KIT_BAD_IMAGE);
}

TEST(CodecRoundTrip, SaversRefuseWhatTheyCannotStore) {
  OwnedImage colour(8, 8, 24);
  const std::string folder = temp_folder();
  EXPECT_EQ(savegif((folder + "colour.gif").c_str(), &colour.image), KIT_BAD_IMAGE);
  // Options 2 for PNG and 5 for TIFF are outside what these savers take.
  EXPECT_EQ(savepng((folder + "option.png").c_str(), &colour.image, 2), KIT_UNSUPPORTED);
  EXPECT_EQ(savetif((folder + "option.tif").c_str(), &colour.image, 5), KIT_UNSUPPORTED);
  KitImage empty{};
  EXPECT_EQ(savepng((folder + "empty.png").c_str(), &empty, 0), KIT_BAD_IMAGE);
  EXPECT_EQ(savejpg((folder + "null.jpg").c_str(), nullptr, 90), KIT_BAD_IMAGE);
  EXPECT_EQ(savepng((folder + "no such folder/x.png").c_str(), &colour.image, 0), KIT_NO_FILE);
}

TEST(CodecRoundTrip, InitialisingTheKitAgainIsHarmless) {
  // Each repeated call must return KIT_OK, not only the first.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QELVICInit(), KIT_OK);
}

}  // namespace
}  // namespace codec_tests
