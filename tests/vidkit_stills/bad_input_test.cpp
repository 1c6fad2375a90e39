// Damaged and hostile files: the kit stays inside the file and the image, refuses what it cannot
// hold before allocating, and reports truncation while keeping what it read.
#include <gtest/gtest.h>

#include "tests/vidkit_stills/still_fixtures.h"
#include "tests/vidkit_stills/still_loading.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/stills/bmp_writer.h"
#include "vidkit/input/stills/pcx_writer.h"
#include "vidkit/input/stills/still_calls.h"
#include "vidkit/input/stills/tga_writer.h"

namespace {

using namespace still_fixtures;

std::vector<uint8_t> bmp_header_only(int width, int height, int bits) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.bits = bits;
  return write_bmp(f);
}

std::vector<uint8_t> tga_header_only(int width, int height) {
  TgaFile f;
  f.width = width;
  f.height = height;
  return write_tga(f);
}

std::vector<uint8_t> pcx_header_only(int width, int height) {
  PcxFile f;
  f.width = width;
  f.height = height;
  f.bytes_per_line = (width + 1) & ~1;
  return write_pcx(f);
}

TEST(StillBadInput, PicturesTooLargeAreRefusedBeforeLoading) {
  struct Case {
    const char* name;
    Format format;
    std::vector<uint8_t> file;
    int width, height;
  } cases[] = {
      {"BMP 40000 wide", Format::kBmp, bmp_header_only(40000, 2, 24), 40000, 2},
      {"BMP 32768 x 32768 x 24 bits (3 GB)", Format::kBmp, bmp_header_only(32768, 32768, 24), 32768, 32768},
      {"BMP 2^31 - 1 tall", Format::kBmp, bmp_header_only(1, 0x7FFFFFFF, 8), 1, 0x7FFFFFFF},
      {"TGA 65535 wide", Format::kTga, tga_header_only(65535, 1), 65535, 1},
      {"PCX 40000 tall", Format::kPcx, pcx_header_only(4, 40000), 4, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitImageInfo info;
    EXPECT_EQ(info_of(c.format, c.file, &info), KIT_TOO_LARGE);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    OwnedImage image(4, 4, 24);
    EXPECT_EQ(load_into(c.format, c.file, &image.image), KIT_TOO_LARGE);
  }
  // The largest picture the kit holds is not refused by the information call.
  KitImageInfo info;
  EXPECT_EQ(info_of(Format::kBmp, bmp_header_only(32768, 32768, 8), &info), KIT_OK);
}

TEST(StillBadInput, PalettesAreCutTo256Entries) {
  const Picture picture = indexed_picture(10, 4, 256, 3);
  BmpFile f;
  f.width = picture.width;
  f.height = picture.height;
  f.colors_used = 1000;
  f.palette_entries = 1000;  // the pixels come after all of them
  f.palette = picture.palette;
  f.zero_pixel_offset = true;
  f.pixels = bmp_indexed_rows(picture, 8, false);
  Loaded loaded;
  load_bytes(Format::kBmp, write_bmp(f), &loaded);
  EXPECT_EQ(loaded.info.colors_used, 256);
  EXPECT_EQ(loaded.load_result, KIT_OK);
  EXPECT_TRUE(image_holds(loaded.image(), picture));

  // A colour map reaching past index 255: the entries beyond are skipped with the map.
  TgaFile t;
  t.type = 1;
  t.pixel_bits = 8;
  t.width = 3;
  t.height = 1;
  t.has_map = true;
  t.map_first = 250;
  t.map_length = 20;
  for (int i = 0; i < 20; ++i) t.map.insert(t.map.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)});
  t.pixels = {250, 255, 0};
  Loaded tga;
  load_bytes(Format::kTga, write_tga(t), &tga);
  EXPECT_EQ(tga.info.colors_used, 256);
  ASSERT_EQ(tga.load_result, KIT_OK);
  EXPECT_EQ(image_pixel(tga.image(), 0, 0), 250u);
  EXPECT_EQ(image_pixel(tga.image(), 1, 0), 255u);
  EXPECT_EQ(tga.image().palette[255][0], 5);
}

// Runs that reach past a row stop at its end (BMP, PCX) or at the picture's end (TGA, whose
// packets may cross rows).
TEST(StillBadInput, RunsStopAtTheRowOrThePicture) {
  // PCX: a run of 63 on 6-byte lines; the next line starts with the next code.
  PcxFile p;
  p.width = 6;
  p.height = 2;
  p.bytes_per_line = 6;
  std::vector<uint8_t> file = write_pcx(p);  // the header; the lines follow
  file.insert(file.end(), {0xFF, 7, 1, 2, 3, 4, 5, 6});
  Loaded pcx;
  load_bytes(Format::kPcx, file, &pcx);
  EXPECT_EQ(pcx.load_result, KIT_OK);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(image_pixel(pcx.image(), x, 0), 7u);
    EXPECT_EQ(image_pixel(pcx.image(), x, 1), uint32_t(x + 1));
  }

  // TGA: a run of 128 for the last 3 pixels of the picture, a raw packet of 128 for 2.
  for (uint8_t packet : {0xFF, 0x7F}) {
    TgaFile t;
    t.type = 11;
    t.pixel_bits = 8;
    t.width = 3;
    t.height = 1;
    t.pixels = {packet, 9, 9, 9};
    Loaded tga;
    load_bytes(Format::kTga, write_tga(t), &tga);
    EXPECT_EQ(image_pixel(tga.image(), 2, 0), 9u);
  }

  // BMP: literal runs past the row, and deltas past the picture.
  const Picture picture = indexed_picture(4, 2, 16);
  BmpFile b;
  b.width = 4;
  b.height = 2;
  b.bits = 8;
  b.compression = 1;
  b.palette_entries = 256;
  b.pixels = {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 2, 3, 0, 2, 255, 255};
  Loaded bmp;
  load_bytes(Format::kBmp, write_bmp(b), &bmp);
  EXPECT_EQ(bmp.load_result, KIT_OK);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(image_pixel(bmp.image(), x, 1), uint32_t(x + 1));
  EXPECT_EQ(image_pixel(bmp.image(), 0, 0), 3u);
  EXPECT_EQ(image_pixel(bmp.image(), 2, 0), 0u);
}

// A file cut inside its pixels: every delivered pixel is the picture's, the rest 0 (black even
// where palette entry 0 is not), and the call answers KIT_READ_ERROR.
TEST(StillBadInput, TruncatedFilesKeepWhatWasReadAndLeaveTheRestBlack) {
  const Picture indexed = indexed_picture(50, 20, 256, 31);
  const Picture rgb = rgb_picture(50, 20, 31);
  KitImage indexed_image = image_of(indexed), rgb_image = image_of(rgb);
  vidkit::stills::VectorSink bmp8, bmp24, pcx, tga;
  ASSERT_EQ(vidkit::stills::bmp_save(indexed_image, bmp8), KIT_OK);
  ASSERT_EQ(vidkit::stills::bmp_save(rgb_image, bmp24), KIT_OK);
  ASSERT_EQ(vidkit::stills::pcx_save(indexed_image, pcx), KIT_OK);
  ASSERT_EQ(vidkit::stills::tga_save(rgb_image, 1, tga), KIT_OK);
  vidkit::stills::free_kit_image(&indexed_image);
  vidkit::stills::free_kit_image(&rgb_image);
  TgaFile rle;
  rle.type = 10;
  rle.width = 50;
  rle.height = 20;
  rle.pixels = tga_run_length(tga_stored(50, 20, 3, 0, [&](uint8_t* out, int x, int y) { std::memcpy(out, rgb.at(x, y), 3); }), 3);
  BmpFile rle8;
  rle8.width = 50;
  rle8.height = 20;
  rle8.compression = 1;
  rle8.palette_entries = 256;
  rle8.palette = indexed.palette;
  rle8.pixels = {};
  for (int r = 0; r < 20; ++r) {  // literal rows: every cut lands inside pixels
    rle8.pixels.insert(rle8.pixels.end(), {0, 50});
    rle8.pixels.insert(rle8.pixels.end(), indexed.at(0, 19 - r), indexed.at(0, 19 - r) + 50);
    rle8.pixels.insert(rle8.pixels.end(), {0, 0});
  }

  struct Case {
    const char* name;
    Format format;
    std::vector<uint8_t> file;
    const Picture* picture;
    int bits;  // of the image loaded into
  } cases[] = {
      {"BMP 8-bit", Format::kBmp, bmp8.bytes, &indexed, 8},
      {"BMP 8-bit into 24 bits", Format::kBmp, bmp8.bytes, &indexed, 24},
      {"BMP 24-bit", Format::kBmp, bmp24.bytes, &rgb, 24},
      {"BMP RLE8", Format::kBmp, write_bmp(rle8), &indexed, 8},
      {"PCX 8-bit", Format::kPcx, pcx.bytes, &indexed, 8},
      {"TGA 24-bit", Format::kTga, tga.bytes, &rgb, 24},
      {"TGA run-length", Format::kTga, write_tga(rle), &rgb, 24},
  };
  for (const Case& c : cases) {
    for (double part : {0.6, 0.93}) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(part));
      // Inside the pixels (PCX keeps its palette in the last 769 bytes).
      const size_t pixel_end = c.file.size() - (c.format == Format::kPcx ? 769 : 0);
      std::vector<uint8_t> cut(c.file.begin(), c.file.begin() + size_t(pixel_end * part));
      OwnedImage image(50, 20, c.bits);
      std::memset(image.image.pixels, 0x77, size_t(image.image.row_bytes) * 20);
      std::memset(image.image.palette[0], 0x66, 3);
      ASSERT_EQ(load_into(c.format, cut, &image.image), KIT_READ_ERROR);
      int delivered = 0, black = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
          const uint32_t got = image_pixel(image.image, x, y);
          if (got == expected_pixel(*c.picture, x, y, c.bits))
            ++delivered;
          else if (got == 0)
            ++black;
          else
            FAIL() << "pixel " << x << "," << y << " is 0x" << std::hex << got;
        }
      EXPECT_GT(delivered, 0);
      EXPECT_GT(black, 0);
    }
  }
}

TEST(StillBadInput, OtherFilesAreNotTakenForTheFormat) {
  const std::vector<uint8_t> bmp = bmp_header_only(4, 4, 8), pcx = pcx_header_only(4, 4), tga = tga_header_only(4, 4);
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'h', 'i', 's', ' ', 'i', 's'};
  KitImageInfo info;
  EXPECT_EQ(info_of(Format::kPcx, bmp, &info), KIT_NOT_THIS_FORMAT);
  EXPECT_EQ(info_of(Format::kTga, bmp, &info), KIT_NOT_THIS_FORMAT);
  EXPECT_EQ(info_of(Format::kBmp, pcx, &info), KIT_NOT_THIS_FORMAT);
  EXPECT_EQ(info_of(Format::kBmp, tga, &info), KIT_NOT_THIS_FORMAT);
  EXPECT_EQ(info_of(Format::kPcx, tga, &info), KIT_NOT_THIS_FORMAT);
  for (Format f : {Format::kBmp, Format::kPcx, Format::kTga}) {
    EXPECT_EQ(info_of(f, text, &info), KIT_NOT_THIS_FORMAT) << format_name(f);
    EXPECT_EQ(info_of(f, {}, &info), KIT_NOT_THIS_FORMAT) << format_name(f);
  }
  // Cut headers of the right kind.
  EXPECT_EQ(info_of(Format::kBmp, std::vector<uint8_t>(bmp.begin(), bmp.begin() + 30), &info), KIT_READ_ERROR);
  EXPECT_EQ(info_of(Format::kPcx, std::vector<uint8_t>(pcx.begin(), pcx.begin() + 60), &info), KIT_READ_ERROR);
}

TEST(StillBadInput, VariantsTheKitDoesNotRead) {
  auto bmp_with = [](uint32_t header_size, int bits, uint32_t compression) {
    BmpFile f;
    f.header_size = header_size;
    f.width = f.height = 4;
    f.bits = bits;
    f.compression = compression;
    return write_bmp(f);
  };
  KitImageInfo info;
  EXPECT_EQ(info_of(Format::kBmp, bmp_with(40, 2, 0), &info), KIT_UNSUPPORTED);
  EXPECT_EQ(info_of(Format::kBmp, bmp_with(40, 24, 4), &info), KIT_UNSUPPORTED);  // JPEG inside
  EXPECT_EQ(info_of(Format::kBmp, bmp_with(40, 8, 2), &info), KIT_UNSUPPORTED);   // RLE4 of 8 bits
  EXPECT_EQ(info_of(Format::kBmp, bmp_with(64, 16, 3), &info), KIT_UNSUPPORTED);  // OS/2: no bit fields
  EXPECT_EQ(info_of(Format::kBmp, bmp_with(200, 8, 0), &info), KIT_UNSUPPORTED);
  PcxFile cga;
  cga.bits = 2;
  cga.width = cga.height = 4;
  cga.bytes_per_line = 2;
  EXPECT_EQ(info_of(Format::kPcx, write_pcx(cga), &info), KIT_UNSUPPORTED);
  PcxFile narrow;
  narrow.width = narrow.height = 8;
  narrow.bytes_per_line = 4;  // lines shorter than the picture's width
  EXPECT_EQ(info_of(Format::kPcx, write_pcx(narrow), &info), KIT_UNSUPPORTED);
  TgaFile eight_true;
  eight_true.pixel_bits = 8;
  eight_true.width = eight_true.height = 2;
  EXPECT_EQ(info_of(Format::kTga, write_tga(eight_true), &info), KIT_UNSUPPORTED);
  // An empty TGA is described; loading it is refused.
  const std::vector<uint8_t> empty = tga_header_only(0, 5);
  EXPECT_EQ(info_of(Format::kTga, empty, &info), KIT_OK);
  EXPECT_EQ(info.width, 0);
  OwnedImage image(2, 2, 24);
  EXPECT_EQ(load_into(Format::kTga, empty, &image.image), KIT_UNSUPPORTED);
}

// Loaders put the picture at the image's top-left corner at the image's depth.
TEST(StillBadInput, ImagesOfOtherSizesAndDepths) {
  const Picture picture = indexed_picture(13, 6, 16, 40);
  BmpFile f;
  f.width = 13;
  f.height = 6;
  f.bits = 4;
  f.palette_entries = 16;
  f.palette = picture.palette;
  f.pixels = bmp_indexed_rows(picture, 4, false);
  const std::vector<uint8_t> file = write_bmp(f);
  struct Case {
    int width, height, bits;
    int32_t result;
  } cases[] = {{14, 6, 8, KIT_OK}, {13, 6, 24, KIT_OK}, {20, 9, 4, KIT_OK}, {5, 3, 8, KIT_OK}, {13, 6, 1, KIT_BAD_IMAGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    OwnedImage image(c.width, c.height, c.bits);
    std::memset(image.image.pixels, 0x11, size_t(image.image.row_bytes) * c.height);
    ASSERT_EQ(load_into(Format::kBmp, file, &image.image), c.result);
    if (c.result != KIT_OK) continue;
    EXPECT_TRUE(image_holds(image.image, picture));
    if (c.width > 13) {
      EXPECT_EQ(image_pixel(image.image, 13, 0), c.bits == 4 ? 1u : 0x11u);
    }
    if (c.height > 6) {
      EXPECT_EQ(image_pixel(image.image, 0, 6), c.bits == 4 ? 1u : 0x11u);
    }
  }
  // True colour needs a 24-bit image.
  OwnedImage eight(4, 4, 8);
  EXPECT_EQ(load_into(Format::kBmp, bmp_header_only(4, 4, 24), &eight.image), KIT_BAD_IMAGE);
  KitImage empty{};
  EXPECT_EQ(load_into(Format::kBmp, file, &empty), KIT_BAD_IMAGE);
}

TEST(StillBadInput, MissingFiles) {
  vidkit::MemoryFiles files;
  KitImageInfo info;
  OwnedImage image(4, 4, 24);
  for (auto format : {vidkit::stills::StillFormat::kBmp, vidkit::stills::StillFormat::kPcx, vidkit::stills::StillFormat::kTga}) {
    EXPECT_EQ(vidkit::stills::still_info(files.ops(), format, "absent", &info), KIT_NO_FILE);
    EXPECT_EQ(vidkit::stills::still_load(files.ops(), format, "absent", &image.image, nullptr), KIT_NO_FILE);
    EXPECT_EQ(vidkit::stills::still_info(files.ops(), format, nullptr, &info), KIT_NO_FILE);
  }
}

}  // namespace

namespace {

// A type 1 TGA of 3 x 2 pixels whose file ends inside its colour map: reading no bytes from an
// empty rest of the file must not touch memory (found by the TGA fuzz target).
TEST(StillBadInput, AFileEndingInsideItsColourMapLoadsBlack) {
  const std::vector<uint8_t> file = {0x00, 0x01, 0x01, 0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00,
                                     0x00, 0x03, 0x00, 0x02, 0x00, 0x08, 0x10, 0xFF, 0x03, 0x00};
  for (int bits : {8, 24}) {
    KitImage image{};
    ASSERT_EQ(vidkit::stills::allocate_kit_image(&image, 3, 2, bits), KIT_OK);
    EXPECT_EQ(vidkit::stills::tga_load(vidkit::stills::ByteView(file.data(), file.size()), &image, nullptr),
              KIT_READ_ERROR);
    for (int32_t i = 0; i < image.row_bytes * image.height; ++i) ASSERT_EQ(image.pixels[i], 0) << "byte " << i;
    vidkit::stills::free_kit_image(&image);
  }
}

}  // namespace
