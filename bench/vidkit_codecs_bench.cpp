// The still-image kit beside the libraries it stands on: a 1920 x 1080 picture as 24-bit PNG,
// 8-bit PNG and JPEG (quality 90), loaded and saved through the kit's exports, and decoded or
// encoded directly with libpng and libjpeg-turbo into and from a plain buffer with the same
// settings. Goal: the kit within 10 % of the direct calls.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "vidkit/input/stills/kit_image.h"
#include "vidkit/vidkit.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The two source images and the three files saved from them through the kit, made once in a
// temporary folder that the load and save benchmarks share.
struct Pictures {
  KitImage colour{}, indexed{};
  std::string folder;
  std::string png24, png8, jpeg;
  Pictures() {
    folder = (std::filesystem::temp_directory_path() / "vidkit_codecs_bench").string();
    std::filesystem::create_directories(folder);
    vidkit::stills::allocate_kit_image(&colour, kWidth, kHeight, 24);
    vidkit::stills::allocate_kit_image(&indexed, kWidth, kHeight, 8);
    // Smooth gradients with a fine texture, like a frame of a movie.
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y) {
      // Rows are addressed by row_bytes, not by width times bytes per pixel.
      uint8_t* c = colour.pixels + size_t(y) * colour.row_bytes;
      uint8_t* i = indexed.pixels + size_t(y) * indexed.row_bytes;
      for (int x = 0; x < kWidth; ++x) {
        // A linear congruential step; the top three bits give a grain of 0..7.
        noise = noise * 1664525u + 1013904223u;
        const int grain = int(noise >> 29);
        // Channel 0 steps every 8 columns, channel 1 follows rows and columns, channel 2 runs
        // along diagonals every 12 pixels; each wraps at 256 and gets the grain.
        c[3 * x] = uint8_t((x / 8 + grain) & 255);
        c[3 * x + 1] = uint8_t((y / 5 + x / 17 + grain) & 255);
        c[3 * x + 2] = uint8_t(((x + y) / 12) & 255);
        // grain >> 1 adds 0..3 to the index.
        i[x] = uint8_t((x / 30 + y / 20 + (grain >> 1)) & 255);
      }
    }
    for (int n = 0; n < 256; ++n) {
      // n * 3 wraps when stored as a byte: n = 100 gives 300, stored as 44.
      indexed.palette[n][0] = uint8_t(n);
      indexed.palette[n][1] = uint8_t(255 - n);
      indexed.palette[n][2] = uint8_t(n * 3);
    }
    indexed.colors_used = 256;
    png24 = folder + "/picture24.png";
    png8 = folder + "/picture8.png";
    jpeg = folder + "/picture.jpg";
    // The kit's own save calls make the files; JPEG quality 90 matches direct_jpeg_save.
    savepng(png24.c_str(), &colour, 0);
    savepng(png8.c_str(), &indexed, 0);
    savejpg(jpeg.c_str(), &colour, 90);
  }
};

Pictures& pictures() {
  // Built on the first call as a function-local static; later calls reuse the same files.
  static Pictures made;
  return made;
}

// ---- direct decoding and encoding ----

bool direct_png_load(const std::string& path, std::vector<uint8_t>& buffer) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng jumps back here on an error, so ok stays false and the structures are still destroyed.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    // No transforms are set, so rows come out as stored: three bytes per pixel for RGB, one index
    // per pixel for the palette file.
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    buffer.resize(row_bytes * height);
    // Rows are read one at a time into a contiguous buffer of row_bytes * height.
    for (uint32_t y = 0; y < height; ++y) png_read_row(png, buffer.data() + y * row_bytes, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

bool direct_png_save(const std::string& path, const KitImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    // Eight bits means a palette image; anything else is written as RGB.
    const bool indexed = image.bits == 8;
    png_set_IHDR(png, info, kWidth, kHeight, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    if (indexed) {
      // png_color takes red, green, blue, so each kit palette entry is read in reverse order, [2],
      // [1], [0].
      for (int n = 0; n < 256; ++n) entries[n] = {image.palette[n][2], image.palette[n][1], image.palette[n][0]};
      png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    // Rows are written as the kit stores them, stepping by row_bytes.
    for (int y = 0; y < kHeight; ++y) png_write_row(png, image.pixels + size_t(y) * image.row_bytes);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ok;
}

bool direct_jpeg_load(const std::string& path, std::vector<uint8_t>& buffer) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr error{};
  // jpeg_std_error installs libjpeg's standard handler, whose error exit ends the process rather
  // than returning.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // Width times components, three for the colour file.
  const size_t row_bytes = size_t(cinfo.output_width) * cinfo.output_components;
  buffer.resize(row_bytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Points at the next row to be filled; one scanline is read per call.
    JSAMPROW row = buffer.data() + cinfo.output_scanline * row_bytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}

void direct_jpeg_save(const std::string& path, const KitImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  // Three components described as RGB; the kit's rows are passed as they are.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // libjpeg requires in_color_space to be set before jpeg_set_defaults, which bases its choices on
  // it.
  jpeg_set_defaults(&cinfo);
  // TRUE forces baseline-compatible quantisation tables.
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = image.pixels + size_t(cinfo.next_scanline) * image.row_bytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

// ---- loading ----

void KitLoad(benchmark::State& state, const std::string& (*path)(), int bits, int32_t (*loader)(const char*, KitImage*)) {
  // Allocated once outside the loop, so each iteration loads into the same image.
  KitImage image{};
  vidkit::stills::allocate_kit_image(&image, kWidth, kHeight, bits);
  const std::string& name = path();
  for (auto _ : state) {
    // Any status other than KIT_OK marks the run as failed.
    if (loader(name.c_str(), &image) != KIT_OK) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.pixels[0]);
  }
  vidkit::stills::free_kit_image(&image);
}

// Accessors passed to KitLoad as function pointers; the first call builds the files.
const std::string& png24() { return pictures().png24; }
const std::string& png8() { return pictures().png8; }
const std::string& jpeg() { return pictures().jpeg; }

void BM_LoadPng24_Kit(benchmark::State& state) { KitLoad(state, png24, 24, loadpng); }
void BM_LoadPng8_Kit(benchmark::State& state) { KitLoad(state, png8, 8, loadpng); }
void BM_LoadJpeg_Kit(benchmark::State& state) { KitLoad(state, jpeg, 24, loadjpg); }

void BM_LoadPng24_Direct(benchmark::State& state) {
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    if (!direct_png_load(png24(), buffer)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}
void BM_LoadPng8_Direct(benchmark::State& state) {
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    if (!direct_png_load(png8(), buffer)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}
void BM_LoadJpeg_Direct(benchmark::State& state) {
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    direct_jpeg_load(jpeg(), buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
}

// Information plus load, as the frame reader does it.
void BM_InfoAndLoadPng24_Kit(benchmark::State& state) {
  KitImage image{};
  vidkit::stills::allocate_kit_image(&image, kWidth, kHeight, 24);
  for (auto _ : state) {
    KitImageInfo info;
    // Each iteration opens the file twice, once for the information and once for the pixels.
    pnginfo(png24().c_str(), &info);
    loadpng(png24().c_str(), &image);
  }
  vidkit::stills::free_kit_image(&image);
}

// ---- saving ----

void BM_SavePng24_Kit(benchmark::State& state) {
  const std::string out = pictures().folder + "/out24.png";
  // Each save overwrites the same file in the temporary folder.
  for (auto _ : state) savepng(out.c_str(), &pictures().colour, 0);
}
void BM_SavePng24_Direct(benchmark::State& state) {
  const std::string out = pictures().folder + "/direct24.png";
  for (auto _ : state) direct_png_save(out, pictures().colour);
}
void BM_SavePng8_Kit(benchmark::State& state) {
  const std::string out = pictures().folder + "/out8.png";
  for (auto _ : state) savepng(out.c_str(), &pictures().indexed, 0);
}
void BM_SavePng8_Direct(benchmark::State& state) {
  const std::string out = pictures().folder + "/direct8.png";
  for (auto _ : state) direct_png_save(out, pictures().indexed);
}
void BM_SaveJpeg_Kit(benchmark::State& state) {
  const std::string out = pictures().folder + "/out.jpg";
  for (auto _ : state) savejpg(out.c_str(), &pictures().colour, 90);
}
void BM_SaveJpeg_Direct(benchmark::State& state) {
  const std::string out = pictures().folder + "/direct.jpg";
  for (auto _ : state) direct_jpeg_save(out, pictures().colour);
}

// Registered in pairs so each kit run sits next to its direct counterpart.
BENCHMARK(BM_LoadPng24_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng24_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng8_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng8_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoAndLoadPng24_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng24_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng24_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng8_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng8_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg_Direct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
