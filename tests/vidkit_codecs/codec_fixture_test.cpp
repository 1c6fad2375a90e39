// Loads the fixtures (fixtures.h): natively the tests write them first; the Windows build loads
// the ones the native tree wrote at build time, so the imaging component reads what libpng,
// libjpeg-turbo, giflib and libtiff wrote: the cross-back-end check.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>

#include "tests/vidkit_codecs/fixtures.h"

namespace codec_tests {
namespace {

std::string fixture_folder() {
#ifdef _WIN32
  // Written by the native tree's build (tools/run_tests.sh builds it before any test runs).
  std::string folder = "Z:" ZERVA_CODEC_FIXTURES "/";
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  return folder;
#else
  static const std::string folder = [] {
    const std::string made = temp_folder() + "fixtures/";
    std::filesystem::create_directories(made);
    std::string failure;
    if (!write_fixtures(made, &failure)) ADD_FAILURE() << "could not write fixture " << failure;
    return made;
  }();
  return folder;
#endif
}

int32_t info_of(const Fixture& f, const std::string& path, KitImageInfo* info) {
  switch (f.loader) {
    case Loader::png: return pnginfo(path.c_str(), info);
    case Loader::jpeg: return jpeginfo(path.c_str(), info);
    case Loader::gif: return gifinfo(path.c_str(), info);
    default: return tiffinfo(path.c_str(), info);
  }
}

int32_t load(const Fixture& f, const std::string& path, KitImage* image, KitImage* alpha) {
  switch (f.loader) {
    case Loader::png: return loadpng(path.c_str(), image);
    case Loader::jpeg: return loadjpg(path.c_str(), image);
    case Loader::gif: return loadgif(path.c_str(), image);
    case Loader::tiff: return loadtif(path.c_str(), image);
    default: return loadtifwithalpha(path.c_str(), image, alpha);
  }
}

TEST(CodecFixtures, EveryVariantLoadsAsThePictureItWasWrittenFrom) {
  const std::string folder = fixture_folder();
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "kit_png8.png"))
      << folder << " holds no fixtures: build the native tree first (it writes them)";
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.file);
    const std::string path = folder + f.file;
    KitImageInfo info{};
    const int32_t informed = info_of(f, path, &info);
    if (f.wine_refuses && under_wine()) {
      // Natively libtiff loads it; the frame reader moves on to its next kind of input.
      EXPECT_NE(informed, KIT_OK) << "Wine's imaging component now reads it: drop the exception";
      continue;
    }
    ASSERT_EQ(informed, KIT_OK);
    EXPECT_EQ(info.width, f.width);
    EXPECT_EQ(info.height, f.height);
    EXPECT_EQ(info.bits, f.bits);
    EXPECT_EQ(info.pictures, f.pictures);
    if (f.tiff_tags[0]) {
      EXPECT_EQ(info.tiff_bits_per_sample, f.tiff_tags[0]);
      EXPECT_EQ(info.tiff_samples_per_pixel, f.tiff_tags[1]);
      EXPECT_EQ(info.tiff_photometric, f.tiff_tags[2]);
      EXPECT_EQ(info.tiff_extra_samples, f.tiff_tags[3]);
    }
    OwnedImage expected, expected_alpha;
    f.expected(expected, expected_alpha);
    OwnedImage loaded, alpha;
    allocate_like(loaded, info);
    if (f.loader == Loader::tiff_alpha) alpha.reset(info.width, info.height, 8);
    ASSERT_EQ(load(f, path, &loaded.image, alpha.image.pixels ? &alpha.image : nullptr), KIT_OK);
    if (f.psnr_floor > 0) {
      EXPECT_GE(psnr(expected.image, loaded.image), f.psnr_floor);
      if (f.bits == 8) EXPECT_EQ(std::memcmp(expected->palette, loaded->palette, sizeof loaded->palette), 0) << "palette";
    } else {
      EXPECT_EQ(difference(expected.image, loaded.image, 256), "");
      EXPECT_EQ(loaded->colors_used, expected->colors_used);
    }
    if (f.loader == Loader::tiff_alpha) {
      for (int32_t y = 0; y < f.height; ++y) {
        ASSERT_EQ(std::memcmp(alpha.top_row(y), expected_alpha.top_row(y), size_t(f.width)), 0) << "alpha row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace codec_tests
