// Frames per second through GFileGet on a 640 x 480 Zerva movie of the test sequence: 32-bit
// frames beside the decoder's own decode-and-copy loop on the same file, scaled to 320 x 240
// with the cubic filter, and 8-bit frames with a palette analysis every 30 frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/vidkit.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 60;

const std::string& movie_path() {
  static const std::string path = [] {
    const std::string name =
        (std::filesystem::temp_directory_path() / "vidkit_frame_reader_bench.zrv").string();
    zrvenc::EncoderSettings settings{.width = kWidth, .height = kHeight};
    zrvenc::VideoEncoder encoder(settings);
    zrvenc::MovieSpec movie = encoder.movie();
    for (uint32_t n = 0; n < kFrames; ++n) {
      zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n, kWidth, kHeight);
      zrvenc::FrameSpec frame;
      encoder.encode(picture.bytes.data(), size_t{kWidth} * 4, &frame);
      movie.frames.push_back(std::move(frame));
    }
    zrvenc::write_file(name, zrvenc::write_movie(movie));
    return name;
  }();
  return path;
}

void BM_DecoderLoop(benchmark::State& state) {
  ZervaMovie* movie = vidkit::open_zerva_movie(movie_path().c_str(), kZervaNoReadingThread | kZervaAlpha);
  if (movie == nullptr) {
    state.SkipWithError("the movie does not open");
    return;
  }
  std::vector<uint8_t> picture(size_t{kWidth} * kHeight * 4);
  bool whole = true;
  for (auto _ : state) {
    if (movie->current_frame > movie->frame_count) {
      ZervaGoto(movie, 1, 0);
      whole = true;
    }
    ZervaDecodeFrame(movie);
    vidkit::copy_zerva_frame(movie, picture.data(), int32_t(kWidth * 4), kHeight, 0, 0, 5 | (whole ? 0x80000000u : 0));
    whole = false;
    ZervaNextFrame(movie);
    benchmark::DoNotOptimize(picture.data());
  }
  ZervaClose(movie);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecoderLoop)->Unit(benchmark::kMillisecond);

enum Mode { kTrueColour, kScaledCubic, kEightBit };

void BM_GFileGet(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const int32_t width = mode == kScaledCubic ? 320 : 0, height = mode == kScaledCubic ? 240 : 0;
  GFile* file = GFileOpen(movie_path().c_str(), mode == kEightBit ? 1 : 0, 0, 0, 0, 0, width, height, 0, 0, 0, 0, 0,
                          0, 30, 0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
  if (file == nullptr) {
    state.SkipWithError("GFileOpen failed");
    return;
  }
  for (auto _ : state) {
    if (file->output_frames_delivered >= file->output_frame_count) GFileReset(file);
    GFileGet(file, 0, 0, 0, 100, 1.0f, 0);
    benchmark::DoNotOptimize(file->output_buffer);
  }
  GFileClose(file);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GFileGet)->ArgName("mode")->Arg(kTrueColour)->Arg(kScaledCubic)->Arg(kEightBit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
