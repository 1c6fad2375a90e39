/*
 * Builds the table of codec fixtures, each pairing a file name and loader with the shape it must
 * load as and a function that redraws the exact picture, plus alpha for the alpha loader, that
 * loading must give. The small templates bake size, depth, colour count and seed into that
 * function so it fits the plain function pointer each row stores. Every expected picture comes
 * from the seeded drawers in test_pictures, so the fixture writer and the tests regenerate the
 * same pixels independently.
 */
#include "tests/vidkit_codecs/fixtures.h"

#include <cstring>

namespace codec_tests {

namespace {

// Draws the seeded test picture at the delivered depth; Colours is ignored at 24 bits, where the
// drawer paints ramps and sets no palette. The alpha argument is left untouched.
template <int W, int H, int Bits, int Colours, int Seed>
void picture(OwnedImage& image, OwnedImage&) {
  image.reset(W, H, Bits);
  draw_test_picture(image.image, Colours, Seed);
}

template <int W, int H, int Bits, bool White, int Seed>
void grey(OwnedImage& image, OwnedImage&) {
  // Indices are always stored one per byte whatever Bits is; Bits only sets how many grey levels
  // the palette spans, e.g. 4 gives 16 levels from 0 to 255, inverted when White is set.
  image.reset(W, H, 8);
  draw_grey_picture(image.image, Bits, White, Seed);
  image->colors_used = 1 << Bits;
}

// The grey picture expanded to 24 bits.
template <int W, int H, int Seed>
void grey_as_colour(OwnedImage& image, OwnedImage&) {
  OwnedImage indices(W, H, 8);
  draw_grey_picture(indices.image, 8, false, Seed);
  image.reset(W, H, 24);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      // At 8 bits the grey palette maps each index to the same level, so the index read back is
      // already the grey value copied into all three bytes.
      const uint8_t v = uint8_t(index_at(indices.image, x, y));
      image.top_row(y)[3 * x] = image.top_row(y)[3 * x + 1] = image.top_row(y)[3 * x + 2] = v;
    }
  }
}

// Alpha of the alpha fixtures: a ramp with a hole.
template <int W, int H>
void alpha_ramp(OwnedImage& alpha) {
  alpha.reset(W, H, 8);
  for (int32_t y = 0; y < H; ++y) {
    // The level falls by 4 per row and 1 per column from 255, so at 33 x 21 it never drops below
    // 255 - 80 - 32 = 143; pixels with x from 11 to 19 and y from 6 to 11 are fully transparent.
    for (int32_t x = 0; x < W; ++x) alpha.top_row(y)[x] = uint8_t(x > 10 && x < 20 && y > 5 && y < 12 ? 0 : 255 - 4 * y - x);
  }
}

template <int W, int H>
void colour_with_alpha(OwnedImage& image, OwnedImage& alpha) {
  picture<W, H, 24, 0, 41>(image, alpha);
  alpha_ramp<W, H>(alpha);
}

template <int W, int H>
void grey_with_alpha(OwnedImage& image, OwnedImage& alpha) {
  // The grey levels are expanded to 24 bits because the alpha rows of the table deliver 24-bit
  // pictures; the ramp is shared with the colour fixture.
  grey_as_colour<W, H, 43>(image, alpha);
  alpha_ramp<W, H>(alpha);
}

// The two-picture GIF: a 50 x 40 screen of background index 3, the first picture (30 x 20 at 5,
// 7) with a local palette of 16 colours.
void gif_canvas(OwnedImage& image, OwnedImage&) {
  // Redrawn with seed 51, the same the GIF writer uses, so indices and palette agree; the file's
  // second picture is drawn nowhere here, so only the first counts.
  OwnedImage first(30, 20, 8);
  draw_test_picture(first.image, 16, 51);
  image.reset(50, 40, 8);
  std::memcpy(image->palette, first->palette, sizeof image->palette);
  image->colors_used = 16;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 50; ++x) {
      const bool inside = x >= 5 && x < 35 && y >= 7 && y < 27;
      image.top_row(y)[x] = inside ? uint8_t(index_at(first.image, x - 5, y - 7)) : 3;
    }
  }
}

}  // namespace

const std::vector<Fixture>& fixtures() {
  using L = Loader;
  // Built once on first call and returned by reference. The writer picks how to write each file
  // from its name (the kit_ prefix or the exact name), so a renamed row needs its writer branch
  // renamed too. kit_jpeg8 is saved from an 8-bit grey picture yet expected as 24-bit grey.
  static const std::vector<Fixture> list = {
      // Written by the kit's savers.
      {"kit_png8.png", L::png, 61, 37, 8, 0, 1, {}, false, picture<61, 37, 8, 256, 1>},
      {"kit_png8_16colours.png", L::png, 61, 37, 8, 0, 1, {}, false, picture<61, 37, 8, 16, 2>},
      {"kit_png24.png", L::png, 61, 37, 24, 0, 1, {}, false, picture<61, 37, 24, 0, 3>},
      {"kit_png8_interlaced.png", L::png, 45, 29, 8, 0, 1, {}, false, picture<45, 29, 8, 200, 4>},
      {"kit_png24_interlaced.png", L::png, 45, 29, 24, 0, 1, {}, false, picture<45, 29, 24, 0, 5>},
      {"kit_jpeg24_q90.jpg", L::jpeg, 160, 120, 24, 35, 1, {}, false, picture<160, 120, 24, 0, 6>},
      {"kit_jpeg8_q90.jpg", L::jpeg, 64, 48, 24, 30, 1, {}, false, grey_as_colour<64, 48, 7>},
      {"kit_gif8.gif", L::gif, 61, 37, 8, 0, 1, {}, false, picture<61, 37, 8, 256, 8>},
      {"kit_gif8_16colours.gif", L::gif, 61, 37, 8, 0, 1, {}, false, picture<61, 37, 8, 16, 9>},
      {"kit_tif8_lzw.tif", L::tiff, 61, 37, 8, 0, 1, {8, 1, 3, 0}, false, picture<61, 37, 8, 256, 10>},
      {"kit_tif24_lzw.tif", L::tiff, 61, 37, 24, 0, 1, {8, 3, 2, 0}, false, picture<61, 37, 24, 0, 11>},
      {"kit_tif24_none.tif", L::tiff, 61, 37, 24, 0, 1, {8, 3, 2, 0}, false, picture<61, 37, 24, 0, 12>},
      // Written straight through the libraries.
      {"png_rgb16.png", L::png, 33, 21, 24, 0, 1, {}, false, picture<33, 21, 24, 0, 21>},
      {"png_grey4.png", L::png, 33, 21, 8, 0, 1, {}, false, grey<33, 21, 4, false, 22>},
      {"png_grey_alpha.png", L::png, 33, 21, 8, 0, 1, {}, false, grey<33, 21, 8, false, 23>},
      {"png_rgba.png", L::png, 33, 21, 24, 0, 1, {}, false, picture<33, 21, 24, 0, 24>},
      {"png_palette2.png", L::png, 33, 21, 8, 0, 1, {}, false, picture<33, 21, 8, 4, 25>},
      {"jpeg_grey.jpg", L::jpeg, 64, 48, 8, 33, 1, {}, false, grey<64, 48, 8, false, 26>},
      {"jpeg_cmyk.jpg", L::jpeg, 64, 48, 24, 30, 1, {}, false, picture<64, 48, 24, 0, 27>},
      {"gif_interlaced.gif", L::gif, 45, 37, 8, 0, 1, {}, false, picture<45, 37, 8, 256, 28>},
      {"gif_two_pictures.gif", L::gif, 50, 40, 8, 0, 2, {}, false, gif_canvas},
      {"tif_rgba.tif", L::tiff_alpha, 33, 21, 24, 0, 1, {8, 4, 2, 1}, false, colour_with_alpha<33, 21>},
      {"tif_grey_alpha.tif", L::tiff_alpha, 33, 21, 24, 0, 1, {8, 2, 1, 1}, false, grey_with_alpha<33, 21>},
      {"tif_grey_alpha_min_is_white.tif", L::tiff_alpha, 33, 21, 24, 0, 1, {8, 2, 0, 1}, true, grey_with_alpha<33, 21>},
      {"tif_bilevel.tif", L::tiff, 33, 21, 8, 0, 1, {1, 1, 1, 0}, false, grey<33, 21, 1, false, 31>},
      {"tif_rgb16.tif", L::tiff, 33, 21, 24, 0, 1, {16, 3, 2, 0}, false, picture<33, 21, 24, 0, 32>},
      {"tif_grey4_min_is_white.tif", L::tiff, 33, 21, 8, 0, 1, {4, 1, 0, 0}, false, grey<33, 21, 4, true, 33>},
      {"tif_palette4.tif", L::tiff, 33, 21, 8, 0, 1, {4, 1, 3, 0}, false, picture<33, 21, 8, 16, 34>},
      {"tif_tiled.tif", L::tiff, 40, 35, 24, 0, 1, {8, 3, 2, 0}, false, picture<40, 35, 24, 0, 35>},
  };
  return list;
}

}  // namespace codec_tests
