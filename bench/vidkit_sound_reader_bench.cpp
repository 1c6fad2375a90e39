// The sound reader's rate conversion: 16-bit stereo sound from a wave file in memory, 44100 to
// 22050 Hz (averaging) and 22050 to 44100 Hz (interpolation), and the same rate as a baseline;
// counted in output sample frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/sound/sfile_state.h"

namespace {

using namespace vidkit::sound;

std::vector<uint8_t> wave_file(uint32_t rate, uint32_t frames) {
  std::vector<uint8_t> w;
  auto put32 = [&w](uint32_t v) {
    for (int b = 0; b < 4; ++b) w.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  const uint32_t bytes = frames * 4;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  put32(36 + bytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put32(1 | 2u << 16);
  put32(rate);
  put32(rate * 4);
  put32(4 | 16u << 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(bytes);
  uint32_t seed = 1;
  for (uint32_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    w.push_back(static_cast<uint8_t>(seed >> 24));
  }
  return w;
}

void convert(benchmark::State& state, uint32_t from, uint32_t to) {
  vidkit::MemoryFiles files;
  files.put("in.wav", wave_file(from, from * 2));
  OpenArguments arguments;
  arguments.rate = to;
  SFile* file = open_sound(files.ops(), "in.wav", arguments);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<uint8_t> out(1 << 16);
  uint64_t frames = 0;
  for (auto _ : state) {
    uint32_t got = get_sound(file, out.data(), static_cast<uint32_t>(out.size()));
    if (got == 0) {
      reset_sound(file);
      got = get_sound(file, out.data(), static_cast<uint32_t>(out.size()));
    }
    frames += got / 4;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  close_sound(file);
}

void BM_Sound44100To22050(benchmark::State& state) { convert(state, 44100, 22050); }
void BM_Sound22050To44100(benchmark::State& state) { convert(state, 22050, 44100); }
void BM_Sound44100Unchanged(benchmark::State& state) { convert(state, 44100, 44100); }
BENCHMARK(BM_Sound44100To22050);
BENCHMARK(BM_Sound22050To44100);
BENCHMARK(BM_Sound44100Unchanged);

}  // namespace

BENCHMARK_MAIN();
