// The picture chain's resampler on 32-bit pictures with each of its three kernels, the plain
// row routines beside the vector ones, and libyuv's ARGBScale (box and bilinear) on the same
// sizes for comparison. Also the colour filters and the pack-mode repack of one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "vidkit/input/picture/pack_repack.h"
#include "vidkit/input/picture/picture_chain.h"
#include "vidkit/input/picture/picture_steps.h"
#include "vidkit/input/picture/resampler.h"

#if ZERVA_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

using namespace vidkit::picture;

struct Sizes {
  int in_w, in_h, out_w, out_h;
};
const Sizes kSizes[] = {{640, 480, 320, 240}, {320, 240, 640, 480}, {720, 576, 640, 480}};

std::vector<uint8_t> random_pixels(int w, int h) {
  std::vector<uint8_t> v(size_t(w) * h * 4);
  std::mt19937 rng(1);
  // A smooth picture with some noise, as frames are.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        v[(size_t(y) * w + x) * 4 + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 3 + rng() % 16);
  return v;
}

void set_label(benchmark::State& state, const Sizes& s, const char* what) {
  state.SetLabel(std::to_string(s.in_w) + "x" + std::to_string(s.in_h) + "->" +
                 std::to_string(s.out_w) + "x" + std::to_string(s.out_h) + " " + what);
}

// Arguments: size index, kernel (0 cubic, 1 triangle, 2 box), vector routines (0 plain, 1 best).
void BM_Resample(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  const int kind = int(state.range(1));
  const bool vector = state.range(2) != 0;
  if (!vector) zerva::control_cpu_features(0, ~0u);
  const std::vector<uint8_t> src = random_pixels(s.in_w, s.in_h);
  std::vector<uint8_t> dst(size_t(s.out_w) * s.out_h * 4);
  Resampler* r = create_resampler(kind, s.in_w, s.in_h, s.out_w, s.out_h);
  const PictureView view{src.data(), intptr_t(s.in_w) * 4, 32, nullptr, s.in_w, s.in_h};
  for (auto _ : state) {
    apply_resampler(r, view, dst.data(), intptr_t(s.out_w) * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  destroy_resampler(r);
  static const char* const names[] = {"cubic", "triangle", "box"};
  set_label(state, s, (std::string(names[kind]) + (vector ? "" : ", plain")).c_str());
  zerva::control_cpu_features(~0u, 0);
}
BENCHMARK(BM_Resample)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

#if ZERVA_HAVE_LIBYUV
// Arguments: size index, 0 kFilterBox, 1 kFilterBilinear.
void BM_LibyuvARGBScale(benchmark::State& state) {
  const Sizes& s = kSizes[state.range(0)];
  const bool bilinear = state.range(1) != 0;
  const std::vector<uint8_t> src = random_pixels(s.in_w, s.in_h);
  std::vector<uint8_t> dst(size_t(s.out_w) * s.out_h * 4);
  for (auto _ : state) {
    libyuv::ARGBScale(src.data(), s.in_w * 4, s.in_w, s.in_h, dst.data(), s.out_w * 4, s.out_w,
                      s.out_h, bilinear ? libyuv::kFilterBilinear : libyuv::kFilterBox);
    benchmark::DoNotOptimize(dst.data());
  }
  set_label(state, s, bilinear ? "libyuv bilinear" : "libyuv box");
}
BENCHMARK(BM_LibyuvARGBScale)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
#endif

// The colour filters and the median of one 640 x 480 frame through the chain.
void BM_ColourFilters(benchmark::State& state) {
  const std::vector<uint8_t> src = random_pixels(640, 480);
  const PictureView view{src.data(), 640 * 4, 32, nullptr, 640, 480};
  ChainOptions options;
  options.gamma = 1.2f;
  options.threshold = 10;
  options.contrast = 8;
  options.brightness = 110;
  options.median = state.range(0);
  PictureChain chain;
  PictureView result;
  for (auto _ : state) {
    run_picture_chain(&chain, view, 640, 480, options, &result);
    benchmark::DoNotOptimize(result.start);
  }
  destroy_picture_chain(&chain);
  state.SetLabel(state.range(0) ? "four filters and median, 640x480" : "four filters, 640x480");
}
BENCHMARK(BM_ColourFilters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The median of one 640 x 480 frame: 0 the plain row, 1 the best vector row.
void BM_Median(benchmark::State& state) {
  const std::vector<uint8_t> src = random_pixels(640, 480);
  const PictureView view{src.data(), 640 * 4, 32, nullptr, 640, 480};
  std::vector<uint8_t> dst(640 * 480 * 4);
  std::vector<uint32_t> scratch(640 * kStepScratchRows);
  const MedianRow row = state.range(0) ? median_row_for(zerva::detected_cpu_features()) : median_row;
  for (auto _ : state) {
    apply_median(view, dst.data(), scratch.data(), row);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetLabel(state.range(0) ? "640x480, vector" : "640x480, plain");
}
BENCHMARK(BM_Median)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PackRepack(benchmark::State& state) {
  const std::vector<uint8_t> src = random_pixels(640, 480);
  const PictureView view{src.data(), 640 * 4, 32, nullptr, 640, 480};
  PictureChain chain;
  PictureView result;
  for (auto _ : state) {
    repack_visible(&chain, view, &result);
    benchmark::DoNotOptimize(result.start);
  }
  destroy_picture_chain(&chain);
  state.SetLabel("640x480 32-bit");
}
BENCHMARK(BM_PackRepack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
