/*
 * Owns kit images and draws, reads and compares the seeded pictures the fixture table, writers and
 * tests share. Kit images store rows bottom-up, so every accessor takes y from the top and maps it
 * through row_of. Indexed pixels are packed high bits first when below 8 bits, one per byte at 8;
 * 24-bit pixels and palette entries hold blue, green, red bytes, read back as 0xRRGGBB. The
 * drawers depend only on size, depth and seed, which is what lets two programs regenerate the same
 * picture.
 */
#include "tests/vidkit_codecs/test_pictures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "vidkit/input/stills/kit_image.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace codec_tests {

OwnedImage::OwnedImage(int32_t width, int32_t height, int32_t bits) {
  vidkit::stills::allocate_kit_image(&image, width, height, bits);
}

OwnedImage::~OwnedImage() { vidkit::stills::free_kit_image(&image); }

void OwnedImage::reset(int32_t width, int32_t height, int32_t bits) {
  // Frees before allocating, so the old buffer is released on every reset.
  vidkit::stills::free_kit_image(&image);
  vidkit::stills::allocate_kit_image(&image, width, height, bits);
}

namespace {

uint8_t* row_of(KitImage& image, int32_t y) {
  // y = 0 is the top, the last stored row: for height 21 it maps to stored row 20.
  return image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes);
}
const uint8_t* row_of(const KitImage& image, int32_t y) {
  return image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes);
}

void set_index(KitImage& image, int32_t x, int32_t y, uint32_t index) {
  uint8_t* row = row_of(image, y);
  if (image.bits == 8) {
    row[x] = uint8_t(index);
  } else {
    const int per_byte = 8 / image.bits;
    // Bits 2 and x = 5 give 4 pixels per byte and shift (4 - 1 - 1) x 2 = 4 in byte 1; the old
    // bits are masked out before the new index is ORed in.
    const int shift = (per_byte - 1 - x % per_byte) * image.bits;
    uint8_t& byte = row[x / per_byte];
    byte = uint8_t((byte & ~(((1 << image.bits) - 1) << shift)) | (index << shift));
  }
}

}  // namespace

uint32_t index_at(const KitImage& image, int32_t x, int32_t y) {
  const uint8_t* row = row_of(image, y);
  if (image.bits == 8) return row[x];
  const int per_byte = 8 / image.bits;
  const int shift = (per_byte - 1 - x % per_byte) * image.bits;
  return (row[x / per_byte] >> shift) & ((1u << image.bits) - 1);
}

uint32_t pixel_at(const KitImage& image, int32_t x, int32_t y) {
  if (image.bits == 24) {
    const uint8_t* p = row_of(image, y) + 3 * size_t(x);
    // Bytes blue, green, red become 0xRRGGBB.
    return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
  }
  // Indexed pixels are looked up in the palette; the fourth palette byte is ignored.
  const uint8_t* entry = image.palette[index_at(image, x, y)];
  return entry[0] | (entry[1] << 8) | (uint32_t(entry[2]) << 16);
}

void draw_test_picture(KitImage& image, int32_t colours, uint32_t seed) {
  std::mt19937 random(seed);
  const int32_t w = image.width, h = image.height;
  // The circle centre takes the first two draws and the palette the next ones, so changing this
  // order changes every picture.
  const int32_t cx = int32_t(random() % uint32_t(w)), cy = int32_t(random() % uint32_t(h));
  // Radius squared is a sixteenth of the diagonal squared: 61 x 37 gives (3721 + 1369) / 16 = 318.
  const int32_t r2 = (w * w + h * h) / 16;
  if (image.bits == 24) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = row_of(image, y);
      for (int32_t x = 0; x < w; ++x) {
        const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r2;
        // The max with 1 keeps a width or height of 1 from dividing by zero.
        const int32_t red = 255 * x / std::max(w - 1, 1), green = 255 * y / std::max(h - 1, 1);
        const int32_t blue = inside ? 220 : 40 + 100 * (x + y) / std::max(w + h, 1);
        row[3 * x] = uint8_t(blue);
        row[3 * x + 1] = uint8_t(inside ? 255 - green : green);
        row[3 * x + 2] = uint8_t(red);
      }
    }
    image.colors_used = 0;
    return;
  }
  // Colours are clamped to what the depth can index, and entries past them are zeroed.
  colours = std::min(colours, 1 << image.bits);
  for (int32_t i = 0; i < 256; ++i) {
    const bool used = i < colours;
    image.palette[i][0] = used ? uint8_t(random()) : 0;
    image.palette[i][1] = used ? uint8_t(random()) : 0;
    image.palette[i][2] = used ? uint8_t(random()) : 0;
    image.palette[i][3] = 0;
  }
  image.colors_used = colours;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r2;
      // Vertical bands shifted half a cycle inside the circle and one band every 7 rows: 16
      // colours, width 61, x 30, y 14 gives 7 + 0 + 2 = 9 outside, 17 % 16 = 1 inside.
      const uint32_t band = uint32_t(x * colours / std::max(w, 1) + (inside ? colours / 2 : 0) + y / 7);
      set_index(image, x, y, band % uint32_t(colours));
    }
  }
}

void draw_grey_picture(KitImage& image, int32_t bits, bool min_is_white, uint32_t seed) {
  const int32_t count = 1 << bits;
  for (int32_t i = 0; i < 256; ++i) {
    uint8_t grey = 0;
    // Levels spread evenly with rounding: 4 bits gives 16 levels, index 1 becoming (255 + 7) / 15
    // = 17 and index 15 becoming 255.
    if (i < count) grey = uint8_t(bits == 8 ? i : (i * 255 + (count - 1) / 2) / (count - 1));
    if (i < count && min_is_white) grey = uint8_t(255 - grey);
    image.palette[i][0] = image.palette[i][1] = image.palette[i][2] = grey;
    image.palette[i][3] = 0;
  }
  image.colors_used = count;
  for (int32_t y = 0; y < image.height; ++y) {
    // A diagonal index pattern that the seed shifts, wrapped to the level count.
    for (int32_t x = 0; x < image.width; ++x) set_index(image, x, y, uint32_t(x * 3 + y * 5 + int32_t(seed)) % uint32_t(count));
  }
}

std::string difference(const KitImage& expected, const KitImage& actual, int32_t palette_entries) {
  char text[200];
  // Checks shape, then the first palette_entries colours of indexed images, then each pixel, and
  // describes the first mismatch; an empty string means equal. Equal bits are required, so both
  // sides compare alike.
  if (expected.width != actual.width || expected.height != actual.height || expected.bits != actual.bits) {
    std::snprintf(text, sizeof text, "shape %dx%dx%d, expected %dx%dx%d", actual.width, actual.height, actual.bits,
                  expected.width, expected.height, expected.bits);
    return text;
  }
  if (expected.bits <= 8) {
    for (int32_t i = 0; i < palette_entries; ++i) {
      for (int c = 0; c < 3; ++c) {
        if (expected.palette[i][c] != actual.palette[i][c]) {
          std::snprintf(text, sizeof text, "palette entry %d byte %d: %d, expected %d", i, c, actual.palette[i][c],
                        expected.palette[i][c]);
          return text;
        }
      }
    }
  }
  for (int32_t y = 0; y < expected.height; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      const uint32_t want = expected.bits == 24 ? pixel_at(expected, x, y) : index_at(expected, x, y);
      const uint32_t got = actual.bits == 24 ? pixel_at(actual, x, y) : index_at(actual, x, y);
      if (want != got) {
        std::snprintf(text, sizeof text, "pixel (%d, %d) from the top: %06X, expected %06X", x, y, got, want);
        return text;
      }
    }
  }
  return {};
}

double psnr(const KitImage& expected, const KitImage& actual) {
  // A size mismatch scores 0, below any floor.
  if (expected.width != actual.width || expected.height != actual.height) return 0;
  double squares = 0;
  for (int32_t y = 0; y < expected.height; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      const uint32_t a = pixel_at(expected, x, y), b = pixel_at(actual, x, y);
      for (int c = 0; c < 3; ++c) {
        const double d = double((a >> (8 * c)) & 255) - double((b >> (8 * c)) & 255);
        squares += d * d;
      }
    }
  }
  const double mean = squares / (3.0 * expected.width * expected.height);
  // Identical pixels return 1000 instead of an infinite value; a mean squared error of 1 gives
  // about 48.1.
  return mean == 0 ? 1000 : 10 * std::log10(255.0 * 255.0 / mean);
}

void allocate_like(OwnedImage& image, const KitImageInfo& info) {
  image.reset(info.width, info.height, info.bits);
}

std::string temp_folder() {
  // Made once per process under a random name; the trailing separator lets file names be appended
  // directly.
  static const std::string folder = [] {
    std::random_device device;
    auto path = std::filesystem::temp_directory_path() / ("vidkit_codecs_" + std::to_string(device()));
    std::filesystem::create_directories(path);
    return path.string() + char(std::filesystem::path::preferred_separator);
  }();
  return folder;
}

bool under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine is recognised by ntdll exporting wine_get_version; off Windows the answer is always
  // false.
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace codec_tests
