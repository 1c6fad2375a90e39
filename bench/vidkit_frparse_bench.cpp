// The frame reader's own inputs from memory: a 1920 x 1080 RLA image with a matte decoded whole,
// and 640 x 480 raw frames read record by record. Bytes per second count the picture written.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/vidkit_raw/raw_builder.h"
#include "tests/vidkit_rla/rla_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/raw/raw_reader.h"
#include "vidkit/input/rla/rla_reader.h"

namespace {

// Builds a 1920 x 1080 image with red, green, blue and one matte channel per line, stores it as a
// memory file and opens it once. Each iteration then reads the line data again and decodes the
// whole picture, so both steps are timed.
void RlaDecode1080(benchmark::State& state) {
  constexpr int kWidth = 1920, kHeight = 1080;
  rla_test::RlaHeader header;
  // right and bottom are the last column and row, not counts, so 1920 columns give 1919.
  header.right = kWidth - 1;
  header.bottom = kHeight - 1;
  header.matte_channels = 1;
  std::vector<std::vector<uint8_t>> lines;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> red, green, blue, matte;
    for (int x = 0; x < kWidth; ++x) {
      // Gradients with grain, and flat stretches where runs pay.
      const bool flat = (x / 64 + y / 64) % 3 == 0;
      // The values stay below 256 before the cast. Red peaks at 1919 / 8 + 6 = 245, green at 1079
      // / 5 + 4 = 219, and blue at (1919 + 1079) / 12 = 249.
      red.push_back(flat ? 40 : uint8_t(x / 8 + (x * y % 7)));
      green.push_back(flat ? 40 : uint8_t(y / 5 + (x % 5)));
      blue.push_back(flat ? 90 : uint8_t((x + y) / 12));
      matte.push_back(flat ? 255 : uint8_t(x % 256));
    }
    lines.push_back(rla_test::colour_line(red, green, blue, matte));
  }
  vidkit::MemoryFiles files;
  files.put("b.rla", rla_test::build_rla(header, kHeight, lines));
  auto reader = vidkit::rla::RlaReader::open(files.ops(), "b.rla");
  if (!reader) {
    state.SkipWithError("the RLA image does not open");
    return;
  }
  // Four bytes a pixel with a row step of kWidth * 4 = 7680, so 8,294,400 bytes in all. The same
  // size is used for the byte count below.
  std::vector<uint8_t> picture(size_t(kWidth) * 4 * kHeight);
  // Allocated once outside the loop, so the timing leaves out allocation.
  std::vector<uint8_t> scratch(vidkit::rla::rla_scratch_bytes(reader->layout()));
  for (auto _ : state) {
    // A fresh RlaLineData each iteration, so reading the line data is part of every timed decode.
    vidkit::rla::RlaLineData data;
    reader->read_line_data(&data);
    vidkit::rla::decode_rla(reader->layout(), reader->offsets(), data.bytes.get(), data.size, picture.data(),
                            kWidth * 4, scratch.data());
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()));
}
BENCHMARK(RlaDecode1080)->Unit(benchmark::kMillisecond);

void RawFrames480(benchmark::State& state) {
  constexpr int kWidth = 638, kHeight = 480, kFrames = 30;
  // Thirty frames at 638 x 480. A new palette comes at frames 0, 10 and 20.
  raw_test::RawBuilder builder(kFrames, kWidth, kHeight, 4000);
  for (int f = 0; f < kFrames; ++f) {
    if (f % 10 == 0) builder.palette(raw_test::test_palette(uint8_t(f)));
    builder.pixels(raw_test::test_pixels(kWidth, kHeight, uint8_t(f)));
  }
  vidkit::MemoryFiles files;
  files.put("f.raw", builder.bytes());
  auto reader = vidkit::raw::RawReader::open(files.ops(), "f.raw");
  if (!reader) {
    state.SkipWithError("the raw file does not open");
    return;
  }
  // The row step is the width rounded up to a multiple of four: (638 + 3) & ~3 = 640.
  constexpr intptr_t kStep = (kWidth + 3) & ~3;
  std::vector<uint8_t> picture(size_t(kStep) * kHeight);
  uint8_t palette[768];
  for (auto _ : state) {
    // Rewinding makes each iteration read all thirty frames from the start again.
    reader->rewind();
    for (int f = 0; f < kFrames; ++f) reader->read_frame(picture.data(), kStep, palette);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  // The bytes count the visible pixels, not the padded step: 638 * 480 = 306,240 a frame.
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kWidth * kHeight);
}
BENCHMARK(RawFrames480)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
