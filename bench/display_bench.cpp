// Frame copy: milliseconds per frame into 32-bit, 16-bit, packed and planar YUV, with the plain
// and the vector converters, and libyuv's converters on the same planes for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/display/frame_copy.h"

#if ZERVA_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

using namespace zerva;

// The buffers hold raw pointers into planes, so a copied Picture's buffers would still point at
// the original's planes.
struct Picture {
  uint32_t width, height;
  std::vector<uint8_t> planes[3];
  ZervaFrameBuffers buffers{};

  Picture(uint32_t w, uint32_t h) : width(w), height(h) {
    buffers.set_count = 1;
    buffers.luma_width = luma_plane_size(w);
    buffers.luma_height = luma_plane_size(h);
    buffers.colour_width = colour_plane_size(w);
    buffers.colour_height = colour_plane_size(h);
    // The fixed seed gives every run and both benchmarks identical pixels.
    std::mt19937 rng(42);
    for (int i = 0; i < 3; ++i) {
      const uint32_t pw = i ? buffers.colour_width : buffers.luma_width;
      const uint32_t ph = i ? buffers.colour_height : buffers.luma_height;
      planes[i].resize(static_cast<size_t>(pw) * ph);
      // Values lie from 16 to 235 (16 plus 0 to 219).
      for (auto& b : planes[i]) b = static_cast<uint8_t>(16 + rng() % 220);
      // The last field is the plane width pw, the same value BM_Libyuv passes as stride.
      buffers.sets[0][i] = ZervaPlane{1, planes[i].data(), static_cast<int32_t>(pw)};
    }
  }
};

// YV12 and any unlisted format give 1, the luma plane's bytes per pixel.
int bytes_per_pixel(int format) {
  switch (format) {
    case kFormatBgr0: return 4;
    case kFormat565:
    case kFormatYuy2: return 2;
    default: return 1;
  }
}

// Arguments: width, height, pixel format, vector (1) or plain (0).
void BM_FrameCopy(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  const int format = static_cast<int>(state.range(2));
  const bool vector = state.range(3) != 0;
  Picture pic(width, height);
  // For example, BGR0 at 640 wide gives 640 × 4 = 2560 bytes per row.
  const int32_t pitch = static_cast<int32_t>(width) * bytes_per_pixel(format);
  // The same destination as libyuv's below; YV12 adds its two colour planes.
  const size_t plane = static_cast<size_t>(pitch) * height;
  // YV12 at 640 x 480: 307200 + 153600 = 460800 bytes.
  std::vector<uint8_t> destination(format == kFormatYv12 ? plane + plane / 2 : plane);
  FrameCopy copy{};
  copy.buffers = &pic.buffers;
  copy.destination = destination.data();
  copy.pitch = pitch;
  copy.destination_height = height;
  copy.source_width = width;
  copy.source_height = height;
  copy.copy_flags = static_cast<uint32_t>(format);
  // With vector off, kCpuDetected replaces the detected set; the label is built from the same
  // flags and features.
  copy.cpu_features = vector ? detected_cpu_features() : kCpuDetected;
  state.SetLabel(converter_name(copy.copy_flags, false, copy.cpu_features));
  for (auto _ : state) {
    copy_whole_rectangle(copy);
    benchmark::DoNotOptimize(destination.data());
    // Forces the writes into destination to count as observable, so the copy stays in the loop.
    benchmark::ClobberMemory();
  }
}

// 2 sizes × 4 formats × 2 converter choices gives 16 runs.
void frame_arguments(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{640, 480}, std::pair{1280, 720}})
    for (int format : {kFormatBgr0, kFormat565, kFormatYuy2, kFormatYv12})
      for (int vector : {0, 1}) b->Args({size.first, size.second, format, vector});
}
BENCHMARK(BM_FrameCopy)->Apply(frame_arguments)->Unit(benchmark::kMillisecond);

#if ZERVA_HAVE_LIBYUV
// Arguments: width, height, output (3 ARGB, 10 RGB565, 13 YUY2).
void BM_Libyuv(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  const int format = static_cast<int>(state.range(2));
  Picture pic(width, height);
  const int stride = static_cast<int>(pic.buffers.luma_width);
  const int colour_stride = static_cast<int>(pic.buffers.colour_width);
  const int pitch = width * bytes_per_pixel(format);
  // No YV12 case here, so a single plane of pitch × height is enough.
  std::vector<uint8_t> destination(static_cast<size_t>(pitch) * height);
  const uint8_t* y = pic.planes[0].data();
  const uint8_t* v = pic.planes[1].data();  // colour 1 is Cr
  // Plane 2 goes in libyuv's U position and plane 1 in its V position.
  const uint8_t* u = pic.planes[2].data();
  const char* names[] = {"I420ToARGB", "I420ToRGB565", "I420ToYUY2"};
  // Any format other than BGR0 and 565 is labelled I420ToYUY2, matching the final else branch.
  state.SetLabel(names[format == kFormatBgr0 ? 0 : format == kFormat565 ? 1 : 2]);
  for (auto _ : state) {
    if (format == kFormatBgr0)
      libyuv::I420ToARGB(y, stride, u, colour_stride, v, colour_stride, destination.data(), pitch,
                         width, height);
    else if (format == kFormat565)
      libyuv::I420ToRGB565(y, stride, u, colour_stride, v, colour_stride, destination.data(),
                           pitch, width, height);
    else
      libyuv::I420ToYUY2(y, stride, u, colour_stride, v, colour_stride, destination.data(), pitch,
                         width, height);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}

// 2 sizes × 3 outputs gives 6 runs, with no YV12.
void libyuv_arguments(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{640, 480}, std::pair{1280, 720}})
    for (int format : {kFormatBgr0, kFormat565, kFormatYuy2}) b->Args({size.first, size.second, format});
}
BENCHMARK(BM_Libyuv)->Apply(libyuv_arguments)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
