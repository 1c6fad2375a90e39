// Files the native back end writes (through the kit's savers, or straight through libpng,
// libjpeg-turbo, giflib and libtiff for the variants the savers never write), with the picture
// each must load as. Natively the tests write them into a fresh folder; the native tree also
// writes them at build time into build/fixtures/vidkit_codecs/, where the Windows tests under
// wine64 load them with the imaging component: the cross-back-end check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/vidkit_codecs/test_pictures.h"

namespace codec_tests {

enum class Loader { png, jpeg, gif, tiff, tiff_alpha };

struct Fixture {
  const char* file;
  Loader loader;
  int32_t width, height;
  int32_t bits;              // delivered depth
  double psnr_floor;         // 0: identical pixels
  int32_t pictures;          // GIF
  int32_t tiff_tags[4];      // bits per sample, samples per pixel, photometric, extra samples
  // The imaging component under Wine cannot decode it: grey plus alpha TIFF with min-is-white
  // levels (E_FAIL when the pixels are copied; min-is-black ones decode).
  bool wine_refuses;
  // The picture, and for the alpha loader the alpha, that loading must give.
  void (*expected)(OwnedImage& picture, OwnedImage& alpha);
};

const std::vector<Fixture>& fixtures();

// Native only: writes every fixture into `folder` (with a trailing separator); false on the
// first failure, with its name in *failure.
bool write_fixtures(const std::string& folder, std::string* failure);

}  // namespace codec_tests
