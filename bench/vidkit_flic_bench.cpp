// FLIC writing and reading (frames per second, bytes per frame) of 8-bit test animations at
// 640 x 480 (word deltas) and 320 x 200 (byte deltas), in memory files; beside them zlib level 1
// compressing and inflating the same frames' differences (each frame XOR the previous one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/flic/flic_reader.h"
#include "vidkit/output/flic/flic_writer.h"

#ifdef ZERVA_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

// The per-frame counters below all divide by this count.
constexpr uint32_t kFrames = 60;

// A cartoon-like animation: a gradient background, three moving blocks, a palette cycle.
struct Animation {
  uint32_t width, height;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> palette;
};

// The animation is built once for each width and height, then kept in a static list. Later calls
// find it there by a linear search.
const Animation& animation(uint32_t width, uint32_t height) {
  static std::vector<Animation> made;
  for (const Animation& a : made)
    if (a.width == width && a.height == height) return a;
  Animation a{width, height, {}, std::vector<uint8_t>(768)};
  // The 768 bytes hold 256 entries of 3 bytes each. Byte i gets i / 3, so entry k is (k, k, k);
  // for example, entry 10 is 10, 10, 10.
  for (uint32_t i = 0; i < 768; ++i) a.palette[i] = uint8_t(i / 3);
  for (uint32_t n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> p(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) p[size_t{y} * width + x] = uint8_t(16 + (x / 16 + y / 12) % 32);
    for (uint32_t b = 0; b < 3; ++b) {
      // Each block is width / 8 square. It starts at b * width / 3 and b * height / 4 and moves 3
      // + 2b and 2 + b pixels per frame. The offsets wrap modulo (width - size) and (height -
      // size), so the block stays inside the picture. For example, at 640 x 480 with b = 1 and n =
      // 10: x0 = (50 + 213) % 560 = 263 and y0 = (30 + 120) % 400 = 150.
      const uint32_t size = width / 8, x0 = (n * (3 + b * 2) + b * width / 3) % (width - size),
                     y0 = (n * (2 + b) + b * height / 4) % (height - size);
      for (uint32_t y = y0; y < y0 + size; ++y)
        for (uint32_t x = x0; x < x0 + size; ++x) p[size_t{y} * width + x] = uint8_t(100 + b * 20 + (x - x0) / 4);
    }
    a.frames.push_back(std::move(p));
  }
  made.push_back(std::move(a));
  return made.back();
}

std::vector<uint8_t> write_file(vidkit::MemoryFiles& files, const Animation& a) {
  // Every frame is written with the same palette. The file is closed before its bytes are read
  // back from the memory files.
  QELOFlic* writer = vidkit::flic::flic_create(files.ops(), "b.flc", a.width, a.height, -4000);
  for (const auto& f : a.frames) vidkit::flic::flic_put_next(writer, f.data(), a.palette.data());
  vidkit::flic::flic_close_writer(writer);
  return files.bytes("b.flc");
}

void FlicWrite(benchmark::State& state) {
  const Animation& a = animation(uint32_t(state.range(0)), uint32_t(state.range(1)));
  vidkit::MemoryFiles files;
  size_t bytes = 0;
  // Each iteration rewrites the same name in the same memory files, and the counter keeps the size
  // from the last pass.
  for (auto _ : state) bytes = write_file(files, a).size();
  state.counters["frames/s"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/frame"] = double(bytes) / kFrames;
}

void FlicRead(benchmark::State& state) {
  const Animation& a = animation(uint32_t(state.range(0)), uint32_t(state.range(1)));
  vidkit::MemoryFiles files;
  // The file is written once, outside the timed loop, and stored under a second name, so the
  // reading figures do not include writing.
  const std::vector<uint8_t> file = write_file(files, a);
  files.put("r.flc", file);
  QELFlic* flic = vidkit::flic::flic_open(files.ops(), "r.flc");
  // The reader's own row step and buffer height size the buffer, not the animation's width and
  // height.
  std::vector<uint8_t> buffer(size_t{flic->row_step} * flic->buffer_height);
  for (auto _ : state)
    for (uint32_t n = 0; n < kFrames; ++n) benchmark::DoNotOptimize(vidkit::flic::flic_get_next(flic, buffer.data()));
  vidkit::flic::flic_close(flic);
  state.counters["frames/s"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/frame"] = double(file.size()) / kFrames;
}

#ifdef ZERVA_BENCH_ZLIB
std::vector<std::vector<uint8_t>> differences(const Animation& a) {
  std::vector<std::vector<uint8_t>> out;
  // Starting from zeros makes the first difference equal to the first frame. Each later difference
  // is 0 wherever a pixel did not change.
  std::vector<uint8_t> previous(a.frames[0].size(), 0);
  for (const auto& f : a.frames) {
    std::vector<uint8_t> d(f.size());
    for (size_t i = 0; i < f.size(); ++i) d[i] = f[i] ^ previous[i];
    previous = f;
    out.push_back(std::move(d));
  }
  return out;
}

void ZlibDeflateDifferences(benchmark::State& state) {
  const auto diffs = differences(animation(uint32_t(state.range(0)), uint32_t(state.range(1))));
  // All frames have the same size, so one buffer bounded for the first frame fits every frame.
  std::vector<uint8_t> out(compressBound(uLong(diffs[0].size())));
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& d : diffs) {
      // The size is reset for each frame because compress2 replaces it with the compressed length.
      uLongf size = uLongf(out.size());
      compress2(out.data(), &size, d.data(), uLong(d.size()), 1);
      total += size;
    }
  }
  state.counters["frames/s"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/frame"] = double(total) / kFrames;
}

void ZlibInflateDifferences(benchmark::State& state) {
  const auto diffs = differences(animation(uint32_t(state.range(0)), uint32_t(state.range(1))));
  std::vector<std::vector<uint8_t>> packed;
  // Each difference is compressed once before timing and trimmed to its real length, so only
  // inflating is timed.
  for (const auto& d : diffs) {
    std::vector<uint8_t> out(compressBound(uLong(d.size())));
    uLongf size = uLongf(out.size());
    compress2(out.data(), &size, d.data(), uLong(d.size()), 1);
    out.resize(size);
    packed.push_back(std::move(out));
  }
  std::vector<uint8_t> picture(diffs[0].size());
  for (auto _ : state)
    for (const auto& p : packed) {
      uLongf size = uLongf(picture.size());
      uncompress(picture.data(), &size, p.data(), uLong(p.size()));
    }
  state.counters["frames/s"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
// Each pair gives range(0) as the width and range(1) as the height.
BENCHMARK(ZlibDeflateDifferences)->Args({640, 480})->Args({320, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflateDifferences)->Args({640, 480})->Args({320, 200})->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(FlicWrite)->Args({640, 480})->Args({320, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(FlicRead)->Args({640, 480})->Args({320, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
