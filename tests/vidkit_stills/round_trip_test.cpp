// What the kit writes, it reads back identically: pixels, palettes and sizes, for every format
// and depth it saves, in memory and through a table of files.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vidkit_stills/still_fixtures.h"
#include "tests/vidkit_stills/still_loading.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/stills/bmp_writer.h"
#include "vidkit/input/stills/pcx_writer.h"
#include "vidkit/input/stills/still_calls.h"
#include "vidkit/input/stills/tga_writer.h"

namespace {

using namespace still_fixtures;
using vidkit::stills::StillFormat;

// One save-and-reload case; colors applies only when rgb is false.
struct RoundTrip {
  Format format;
  int width, height;
  bool rgb;
  int colors;  // indexed pictures
};

// Sizes include 1 × 1 pictures, odd widths that force row padding, and indexed pictures with fewer
// than 256 colours; TGA appears only with rgb pictures, since the TGA saver refuses 8-bit images.
const RoundTrip kRoundTrips[] = {
    {Format::kBmp, 37, 23, false, 256}, {Format::kBmp, 1, 1, false, 16},  {Format::kBmp, 6, 9, false, 200},
    {Format::kBmp, 37, 23, true, 0},    {Format::kBmp, 1, 1, true, 0},    {Format::kBmp, 33, 5, true, 0},
    {Format::kPcx, 37, 23, false, 256}, {Format::kPcx, 64, 10, false, 256}, {Format::kPcx, 1, 1, false, 256},
    {Format::kPcx, 300, 4, false, 3},   {Format::kTga, 37, 23, true, 0},  {Format::kTga, 1, 1, true, 0},
    {Format::kTga, 2, 50, true, 0},
};

std::string describe(const RoundTrip& c) {
  return std::string(format_name(c.format)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
         (c.rgb ? " 24-bit" : " 8-bit, " + std::to_string(c.colors) + " colours");
}

// Any format that is not BMP or PCX falls through to tga_save; EXPECT_EQ rather than ASSERT lets a
// failed save still return whatever the sink holds to the caller.
std::vector<uint8_t> save(Format format, const KitImage& image) {
  vidkit::stills::VectorSink sink;
  int32_t result = format == Format::kBmp   ? vidkit::stills::bmp_save(image, sink)
                   : format == Format::kPcx ? vidkit::stills::pcx_save(image, sink)
                                            : vidkit::stills::tga_save(image, 1, sink);
  EXPECT_EQ(result, KIT_OK);
  return sink.bytes;
}

// Size, depth and row length are asserted first so the memcmp over row_bytes × height stays inside
// both buffers; that compare includes row padding, and the palette compare covers every entry,
// used or not.
void expect_same_image(const KitImage& loaded, const KitImage& saved, bool same_colour_count) {
  ASSERT_EQ(loaded.width, saved.width);
  ASSERT_EQ(loaded.height, saved.height);
  ASSERT_EQ(loaded.bits, saved.bits);
  ASSERT_EQ(loaded.row_bytes, saved.row_bytes);
  EXPECT_EQ(std::memcmp(loaded.pixels, saved.pixels, size_t(saved.row_bytes) * saved.height), 0) << "pixels";
  EXPECT_EQ(std::memcmp(loaded.palette, saved.palette, sizeof saved.palette), 0) << "palette";
  if (same_colour_count) {
    EXPECT_EQ(loaded.colors_used, saved.colors_used);
  }
}

TEST(StillRoundTrip, SavedFilesLoadIdentically) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(describe(c));
    const Picture picture = c.rgb ? rgb_picture(c.width, c.height, 7) : indexed_picture(c.width, c.height, c.colors, 7);
    KitImage image = image_of(picture);
    const std::vector<uint8_t> file = save(c.format, image);
    Loaded loaded;
    load_bytes(c.format, file, &loaded);
    ASSERT_EQ(loaded.info_result, KIT_OK);
    EXPECT_EQ(loaded.info.width, c.width);
    EXPECT_EQ(loaded.info.height, c.height);
    // Every indexed case, including the 16- and 3-colour ones, is expected back as 8 bits.
    EXPECT_EQ(loaded.info.bits, c.rgb ? 24 : 8);
    EXPECT_EQ(loaded.info.pictures, 1);
    ASSERT_EQ(loaded.load_result, KIT_OK);
    // PCX always stores 256 colours.
    expect_same_image(loaded.image(), image, c.format == Format::kBmp);
    // The image was allocated by the kit in image_of, so it is released with the kit's own call.
    vidkit::stills::free_kit_image(&image);
  }
}

// The same name "picture" is saved over in each pass, so each load must see the file just written;
// the load's image is allocated from still_info's size and depth, as a tool would do.
TEST(StillRoundTrip, ThroughNamedFiles) {
  vidkit::MemoryFiles files;
  const StillFormat formats[] = {StillFormat::kBmp, StillFormat::kBmp, StillFormat::kPcx, StillFormat::kTga};
  const bool rgb[] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Picture picture = rgb[i] ? rgb_picture(41, 17, 3) : indexed_picture(41, 17, 256, 3);
    KitImage image = image_of(picture);
    ASSERT_EQ(vidkit::stills::still_save(files.ops(), formats[i], "picture", &image, 1), KIT_OK);
    KitImageInfo info;
    ASSERT_EQ(vidkit::stills::still_info(files.ops(), formats[i], "picture", &info), KIT_OK);
    OwnedImage loaded(info.width, info.height, info.bits);
    ASSERT_EQ(vidkit::stills::still_load(files.ops(), formats[i], "picture", &loaded.image, nullptr), KIT_OK);
    expect_same_image(loaded.image, image, formats[i] == StillFormat::kBmp);
    // Every handle opened by save, info and load must be closed again by this point.
    EXPECT_EQ(files.open_handles(), 0u);
    vidkit::stills::free_kit_image(&image);
  }
}

// A file the system cuts short is an error, and what was written is erased.
TEST(StillRoundTrip, FailedWritesAnswerWriteErrorAndLeaveNoFile) {
  vidkit::MemoryFiles files;
  // 100 bytes is far below the 64 × 64 × 3 = 12288 pixel bytes alone, so both saves run out of
  // space partway.
  files.set_capacity(100);
  const Picture picture = rgb_picture(64, 64);
  KitImage image = image_of(picture);
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kBmp, "cut.bmp", &image, 0), KIT_WRITE_ERROR);
  EXPECT_FALSE(files.exists("cut.bmp"));
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kTga, "cut.tga", &image, 1), KIT_WRITE_ERROR);
  EXPECT_FALSE(files.exists("cut.tga"));
  vidkit::stills::free_kit_image(&image);
}

// Refusals that need no file create none.
TEST(StillRoundTrip, SaversRefuseDepthsAndOptionsTheyDoNotWrite) {
  vidkit::MemoryFiles files;
  OwnedImage four(8, 8, 4), eight(8, 8, 8), rgb(8, 8, 24);
  // Each refusal here must come before any file is created: BMP refuses 4 bits, PCX 24 bits, TGA 8
  // bits and a null image.
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kBmp, "a", &four.image, 0), KIT_BAD_IMAGE);
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kPcx, "a", &rgb.image, 0), KIT_BAD_IMAGE);
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kTga, "a", &eight.image, 1), KIT_BAD_IMAGE);
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kTga, "a", nullptr, 1), KIT_BAD_IMAGE);
  EXPECT_FALSE(files.exists("a"));
  // A 24-bit image that TGA otherwise accepts still fails with 0 as the last argument, with a
  // different result code and again no file.
  EXPECT_EQ(vidkit::stills::still_save(files.ops(), StillFormat::kTga, "a", &rgb.image, 0), KIT_UNSUPPORTED);
  EXPECT_FALSE(files.exists("a"));
}

// The files the kit writes are the plain forms: what readers of these formats expect.
TEST(StillRoundTrip, WrittenHeadersAreThePlainForms) {
  OwnedImage eight(5, 3, 8), rgb(5, 3, 24);
  eight.image.colors_used = 16;
  std::vector<uint8_t> bmp = save(Format::kBmp, eight.image);
  // A 14-byte file header, a 40-byte info header, 16 palette entries of 4 bytes, and 3 rows of 5
  // bytes padded to 8.
  ASSERT_EQ(bmp.size(), 14u + 40 + 16 * 4 + 8 * 3);
  EXPECT_EQ(bmp[10], 14 + 40 + 64);  // pixel offset
  EXPECT_EQ(bmp[14 + 32], 16);       // colours used
  EXPECT_EQ(bmp[14 + 16], 0);        // uncompressed
  std::vector<uint8_t> pcx = save(Format::kPcx, eight.image);
  EXPECT_EQ(pcx[1], 5);                         // version
  EXPECT_EQ(pcx[66] | pcx[67] << 8, 6);         // bytes per line: even
  EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);       // the palette at the end
  std::vector<uint8_t> tga = save(Format::kTga, rgb.image);
  // An 18-byte header with no id or map, then 5 × 3 pixels of 3 bytes: no run-length coding and no
  // row padding.
  ASSERT_EQ(tga.size(), 18u + 5 * 3 * 3);
  EXPECT_EQ(tga[2], 2);     // uncompressed true colour
  EXPECT_EQ(tga[16], 24);
  EXPECT_EQ(tga[17], 0);    // bottom-up
}

}  // namespace
