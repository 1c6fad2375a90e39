// Decoder core: the cost of a timer reading and of frame reads through the read-ahead ring.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "decoder/core/reader.h"
#include "decoder/core/timer.h"
#include "tools/common/movie_probe.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

void BM_TimerRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QELTimerRead());
}
BENCHMARK(BM_TimerRead);

// 600 frames of 8000 bytes (about 2 Mbit/s at 30 frames per second), read in order through a
// 1 MB ring that the caller tops up between frames, as the reading thread would.
void BM_StreamingFrameReads(benchmark::State& state) {
  zrvenc::MovieSpec recipe;
  recipe.width = 640;
  recipe.height = 480;
  for (int n = 0; n < 600; ++n) {
    zrvenc::FrameSpec frame;
    frame.video.assign(8000, static_cast<uint8_t>(n));
    recipe.frames.push_back(std::move(frame));
  }
  std::string path = (std::filesystem::temp_directory_path() / "zerva-bench.zrv").string();
  zrvenc::write_file(path, zrvenc::write_movie(recipe));

  std::vector<uint8_t> ring(1 << 20), frame(8000);
  int64_t bytes = 0;
  for (auto _ : state) {
    auto reader = std::make_unique<zerva::ZervaReader>();
    zerva::file_reader_open(reader.get(), path.c_str(), 0);
    tools::MovieProbe probe;
    tools::probe_movie(reader.get(), &probe);
    reader->ops.set_buffer(reader.get(), ring.data(), static_cast<uint32_t>(ring.size()),
                           static_cast<uint32_t>(probe.header.movie_length()), 0);
    for (uint32_t n = 1; n <= probe.header.frame_count; ++n) {
      if (n % 8 == 1) reader->ops.service(reader.get());
      reader->ops.read_frame(reader.get(), n - 1, probe.view.frame_start(n), frame.data(),
                             probe.view.frame_size(n));
      bytes += probe.view.frame_size(n);
    }
    reader->ops.close(reader.get());
  }
  state.SetBytesProcessed(bytes);
  state.counters["frames/s"] = benchmark::Counter(600.0 * state.iterations(), benchmark::Counter::kIsRate);
  std::remove(path.c_str());
}
BENCHMARK(BM_StreamingFrameReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
