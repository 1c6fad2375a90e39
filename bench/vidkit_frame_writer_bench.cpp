// The frame writer's cost over what it drives: 640 x 480 frames written through OGFilePut as
// PNG and JPEG sequences against the kit's own saves of the same pictures, and as uncompressed
// AVI against plain writes of the same bytes. Files go to the temporary folder (page cache).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vidkit/vidkit.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 16;

// The folder is created on every call; create_directories does nothing if it already exists.
std::string scratch(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / "vidkit_frame_writer_bench";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// A picture with gradients and grain, as a frame of 32-bit pixels.
std::vector<uint8_t> make_frame(int frame) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  // A linear congruential generator (multiply by 1664525, add 1013904223, modulo 2^32) is seeded
  // with 1 + frame. Its top two bits, from 0 to 3, add grain to bytes 0 and 1. Byte 2 is a pure
  // diagonal gradient, reaching (639 + 479) / 5 = 223 at most, and byte 3 stays 0.
  uint32_t noise = 1u + uint32_t(frame);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
      p[0] = uint8_t(x / 3 + frame + (noise >> 30));
      p[1] = uint8_t(y / 2 + (noise >> 30));
      p[2] = uint8_t((x + y) / 5);
      p[3] = 0;
    }
  return pixels;
}

void write_sequence(benchmark::State& state, const char* extension) {
  std::vector<uint8_t> frame = make_frame(0);
  for (auto _ : state) {
    // Creating and closing the file both sit inside the timed loop, so setup and finishing are
    // counted along with the 16 puts. Only the extension differs between the PNG and JPEG runs.
    OGFile* file = OGFileCreate(nullptr, scratch(std::string("seq") + extension).c_str(), kFrames, 15, 1, kWidth,
                                kHeight, kWidth, nullptr, OGFILE_NEVER_ASK, 0);
    for (uint32_t f = 0; f < kFrames; ++f) OGFilePut(file, frame.data(), nullptr);
    benchmark::DoNotOptimize(OGFileClose(file));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void save_directly(benchmark::State& state, bool jpeg) {
  std::vector<uint8_t> frame = make_frame(0);
  KitImage image{};
  // The 24-bit image is filled once, outside the timed loop. Frame row y goes to image row kHeight
  // - 1 - y, and only the first three bytes of each pixel are copied.
  allocimage(&image, kWidth, kHeight, 24);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        image.pixels[size_t(kHeight - 1 - y) * image.row_bytes + 3 * x + c] = frame[(size_t(y) * kWidth + x) * 4 + c];
  const std::string name = scratch(jpeg ? "direct.jpg" : "direct.png");
  for (auto _ : state) {
    // All 16 saves in an iteration overwrite the same file name.
    for (uint32_t f = 0; f < kFrames; ++f) benchmark::DoNotOptimize(jpeg ? savejpg(name.c_str(), &image, 100) : savepng(name.c_str(), &image, 0));
  }
  freeimage(&image);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_PngSequence_OGFilePut(benchmark::State& state) { write_sequence(state, ".png"); }
void BM_PngSequence_KitSave(benchmark::State& state) { save_directly(state, false); }
void BM_JpegSequence_OGFilePut(benchmark::State& state) { write_sequence(state, ".jpg"); }
void BM_JpegSequence_KitSave(benchmark::State& state) { save_directly(state, true); }
BENCHMARK(BM_PngSequence_OGFilePut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSequence_KitSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSequence_OGFilePut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSequence_KitSave)->Unit(benchmark::kMillisecond);

// At 3 bytes per pixel, a frame is 640 * 3 * 480 = 921,600 bytes.
constexpr size_t kAviFrameBytes = size_t(kWidth) * 3 * kHeight;

void BM_UncompressedAvi_OGFilePut(benchmark::State& state) {
  std::vector<uint8_t> frame = make_frame(0);
  // This is set once, before any file in the loop is created, so every iteration writes with the
  // same setting.
  OGFileSetCompressor(0, -1, 0);
  for (auto _ : state) {
    OGFile* file = OGFileCreate(nullptr, scratch("bench.avi").c_str(), kFrames, 15, 1, kWidth, kHeight, kWidth,
                                nullptr, OGFILE_NEVER_ASK, 0);
    for (uint32_t f = 0; f < kFrames; ++f) OGFilePut(file, frame.data(), nullptr);
    benchmark::DoNotOptimize(OGFileClose(file));
  }
  // Only the frame bytes are counted, 16 * 921,600 = 14,745,600 per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * int64_t(kAviFrameBytes));
}
BENCHMARK(BM_UncompressedAvi_OGFilePut)->Unit(benchmark::kMillisecond);

void BM_UncompressedAvi_PlainWrites(benchmark::State& state) {
  // Each write is 8 bytes longer than the frame size counted in SetBytesProcessed.
  std::vector<uint8_t> bytes(kAviFrameBytes + 8, 0x5A);
  for (auto _ : state) {
    FILE* file = std::fopen(scratch("plain.bin").c_str(), "wb");
    for (uint32_t f = 0; f < kFrames; ++f) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * int64_t(kAviFrameBytes));
}
BENCHMARK(BM_UncompressedAvi_PlainWrites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
