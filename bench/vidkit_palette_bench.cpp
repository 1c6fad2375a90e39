// Palette analysis of one 640 x 480 true-colour frame (analysis, then mapping with a cold cache)
// beside libimagequant at its default speed and at speed 10 (quantise, then remap without
// dithering), with the mean squared error of each mapped picture; and the true-colour mapping of
// a frame with a warm cache.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vidkit/input/palette/best_palette.h"
#include "vidkit/input/palette/true_colour_lookup.h"

#if ZERVA_HAVE_LIBIMAGEQUANT
#include <libimagequant.h>
#endif

namespace {

using namespace vidkit::palette;

constexpr int kWidth = 640, kHeight = 480;

// A picture with what film frames have: smooth gradients, flat shapes with edges, fine noise.
std::vector<uint8_t> make_frame_bgra() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  // The fixed seed makes every run measure the same picture. It is stored B, G, R, A with alpha
  // 255.
  std::mt19937 random(11);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double r = 128 + 100 * std::sin(x * 0.013 + y * 0.004), g = 110 + 90 * std::cos(y * 0.011 - x * 0.003),
             b = 90 + 80 * std::sin((x + y) * 0.007);
      const int dx = x - 400, dy = y - 220;
      // A disc of radius 110 centred at (400, 220) replaces the gradients, which gives a shape
      // with hard edges.
      if (dx * dx + dy * dy < 110 * 110) r = 230 - dy * 0.3, g = 180 + dx * 0.2, b = 40;
      // A rectangle over 60 < x < 220 and 300 < y < 440 with its own ramps.
      if (x > 60 && x < 220 && y > 300 && y < 440) r = 30 + (y - 300) * 0.4, g = 60, b = 160 + (x - 60) * 0.3;
      // random() % 9 gives 0 to 8, so the noise is -4 to 4. The same noise is added to all three
      // channels of a pixel.
      const double noise = int(random() % 9) - 4;
      uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
      p[0] = uint8_t(std::clamp(b + noise, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(g + noise, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(r + noise, 0.0, 255.0));
      p[3] = 255;
    }
  return pixels;
}

const std::vector<uint8_t>& frame_bgra() {
  // Built on first use and kept, so every benchmark and OneFrameSource see the same bytes. The
  // build is never timed twice.
  static const std::vector<uint8_t> pixels = make_frame_bgra();
  return pixels;
}

// Hands out the shared frame once. read_ahead succeeds until take_frame sets used, and from then
// on at_end reports true. A spent source cannot be reused, so a new one is needed for each pass.
class OneFrameSource : public FrameSource {
 public:
  PaletteOptions options;
  bool used = false;
  bool read_ahead(const PictureArguments&) override { return !used; }
  // A view of the shared frame with a row step of kWidth * 4, 32 bits a pixel and no palette.
  PictureView frame() const override { return {frame_bgra().data(), kWidth * 4, kWidth, kHeight, 32, nullptr}; }
  bool frame_brings_new_palette() const override { return false; }
  void take_frame() override { used = true; }
  bool at_end() const override { return used; }
  FramePlacement placement() const override { return {kWidth, kHeight, 0, 0, 0, 0}; }
  int32_t source_bits() const override { return 32; }
  PaletteOptions palette_options() const override { return options; }
  VidkitMessageCallback callback() const override { return nullptr; }
  const char* status_prefix() const override { return ""; }
  int32_t current_frame_number() const override { return 1; }
  int32_t last_frame_number() const override { return 1; }
};

// Mean squared error per channel between the frame and its indices through the palette.
double mean_squared_error(const uint8_t* indices, const uint8_t* palette_rgb) {
  const std::vector<uint8_t>& pixels = frame_bgra();
  double sum = 0;
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
    // Each index picks a 3-byte RGB palette entry. Channel c of the entry is set against BGRA byte
    // 2 - c, so palette red (c = 0) meets byte 2.
    const uint8_t* entry = palette_rgb + indices[i] * 3;
    for (int c = 0; c < 3; ++c) {
      const double d = double(pixels[i * 4 + size_t(2 - c)]) - entry[c];
      sum += d * d;
    }
  }
  // The sum is over every pixel and three channels: 640 * 480 * 3 = 921,600 terms.
  return sum / (double(kWidth) * kHeight * 3);
}

// reserve: 0 keeps the 20 static colours (236 computed), 2 computes all 256.
void BM_AnalysisAndMapping(benchmark::State& state) {
  const int32_t reserve_mode = int32_t(state.range(0));
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  uint8_t palette[768] = {};
  for (auto _ : state) {
    // A new source each iteration, because the previous one is already spent.
    OneFrameSource source;
    source.options.reserve_mode = reserve_mode;
    // Each iteration starts from the same zeroed palette rather than the last one's result.
    std::memset(palette, 0, sizeof palette);
    benchmark::DoNotOptimize(best_palette(source, palette, {0, 256}, nullptr, {}));
    // The lookup is made inside the loop, so the mapping starts with a cold cache every time.
    TrueColourLookup lookup;
    lookup.set_palette(palette, {0, 256});
    lookup.map_picture(source.frame(), indices.data(), kWidth);
  }
  // Measured on the indices and palette left by the last iteration.
  state.counters["mse"] = mean_squared_error(indices.data(), palette);
}
BENCHMARK(BM_AnalysisAndMapping)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_AnalysisOnly(benchmark::State& state) {
  uint8_t palette[768] = {};
  for (auto _ : state) {
    OneFrameSource source;
    source.options.reserve_mode = kReserveNothing;
    benchmark::DoNotOptimize(best_palette(source, palette, {0, 256}, nullptr, {}));
  }
}
BENCHMARK(BM_AnalysisOnly)->Unit(benchmark::kMillisecond);

void BM_TrueColourMappingWarmCache(benchmark::State& state) {
  OneFrameSource source;
  source.options.reserve_mode = kReserveNothing;
  uint8_t palette[768] = {};
  // Analysis and one mapping happen before timing, so the loop measures only mapping with a warm
  // cache.
  best_palette(source, palette, {0, 256}, nullptr, {});
  TrueColourLookup lookup;
  lookup.set_palette(palette, {0, 256});
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  lookup.map_picture(source.frame(), indices.data(), kWidth);
  for (auto _ : state) {
    lookup.map_picture(source.frame(), indices.data(), kWidth);
    benchmark::DoNotOptimize(indices.data());
  }
  // A rate counter, so iterations are divided by elapsed time to give frames a second.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrueColourMappingWarmCache)->Unit(benchmark::kMillisecond);

#if ZERVA_HAVE_LIBIMAGEQUANT
// speed 0: libimagequant's default.
void BM_LibImageQuant(benchmark::State& state) {
  // libimagequant takes RGBA, so bytes 0 and 2 of each pixel are swapped and alpha is set to 255.
  std::vector<uint8_t> rgba(frame_bgra().size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = frame_bgra()[i + 2];
    rgba[i + 1] = frame_bgra()[i + 1];
    rgba[i + 2] = frame_bgra()[i];
    rgba[i + 3] = 255;
  }
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  uint8_t palette[768] = {};
  for (auto _ : state) {
    // Attributes, image and result are made and destroyed inside the loop, so their setup is timed
    // with the quantisation.
    liq_attr* attributes = liq_attr_create();
    // Argument 0 leaves the library's own speed; any other value sets it.
    if (state.range(0) != 0) liq_set_speed(attributes, int(state.range(0)));
    liq_set_max_colors(attributes, 256);
    liq_image* image = liq_image_create_rgba(attributes, rgba.data(), kWidth, kHeight, 0);
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attributes, &result) != LIQ_OK) {
      state.SkipWithError("libimagequant failed");
      break;
    }
    // Dithering is off so the indices are a plain nearest mapping, like the kit's.
    liq_set_dithering_level(result, 0);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    const liq_palette* colours = liq_get_palette(result);
    // Entries past colours->count stay zero.
    std::memset(palette, 0, sizeof palette);
    for (unsigned i = 0; i < colours->count; ++i) {
      palette[i * 3] = colours->entries[i].r;
      palette[i * 3 + 1] = colours->entries[i].g;
      palette[i * 3 + 2] = colours->entries[i].b;
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attributes);
  }
  state.counters["mse"] = mean_squared_error(indices.data(), palette);
}
BENCHMARK(BM_LibImageQuant)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
