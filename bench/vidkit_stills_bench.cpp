// Loading 1920 x 1080 BMP, PCX and TGA pictures with the kit: from bytes in memory (the parsers
// and row routines) and from files in the page cache (the exports' whole path). Bytes per second
// count the decoded picture (3 bytes a pixel for true colour, 1 for indices).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "vidkit/input/stills/bmp_reader.h"
#include "vidkit/input/stills/bmp_writer.h"
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/input/stills/pcx_reader.h"
#include "vidkit/input/stills/pcx_writer.h"
#include "vidkit/input/stills/tga_reader.h"
#include "vidkit/input/stills/tga_writer.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::stills;

constexpr int kWidth = 1920, kHeight = 1080;

// A photograph-like picture: smooth gradients with grain, and flat areas where run-length coding
// pays.
KitImage make_picture(int bits) {
  KitImage image;
  // Allocates the pixels; row_bytes is the step between rows.
  allocate_kit_image(&image, kWidth, kHeight, bits);
  uint32_t noise = 1;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = image.pixels + size_t(y) * image.row_bytes;
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // Blocks of 240 x 270 are flat when their block column plus block row is a multiple of
      // three. The block at x < 240, y < 270 is flat.
      const bool flat = (x / 240 + y / 270) % 3 == 0;
      // The top three bits of the generator give grain from 0 to 7.
      const int grain = flat ? 0 : int(noise >> 29);
      if (bits == 24) {
        // The largest 24-bit value is 1919 / 8 + 7 = 246, so it fits a byte.
        row[3 * x] = uint8_t(flat ? 40 : x / 8 + grain);
        row[3 * x + 1] = uint8_t(flat ? 90 : y / 5 + grain);
        row[3 * x + 2] = uint8_t(flat ? 200 : (x + y) / 12 + grain);
      } else {
        // The largest 8-bit index is (239 + 215) / 2 + 7 = 234.
        row[x] = uint8_t(flat ? 17 : (x / 8 + y / 5) / 2 + grain);
      }
    }
  }
  // A grey ramp: index i maps to (i, i, i).
  for (int i = 0; i < 256; ++i) image.palette[i][0] = image.palette[i][1] = image.palette[i][2] = uint8_t(i);
  return image;
}

// The order matches DenseRange(0, 4) and the ArgName used below.
enum Kind { kBmp8, kBmp24, kPcx8, kTga24, kTga24RunLength };

std::vector<uint8_t> make_file(Kind kind) {
  KitImage image = make_picture(kind == kBmp8 || kind == kPcx8 ? 8 : 24);
  VectorSink sink;
  if (kind == kBmp8 || kind == kBmp24) bmp_save(image, sink);
  if (kind == kPcx8) pcx_save(image, sink);
  if (kind == kTga24) tga_save(image, 1, sink);
  if (kind == kTga24RunLength) {
    // The kit writes plain TGA files; coded here as writers of type 10 do.
    std::vector<uint8_t> out(18, 0);
    // An 18-byte TGA header. Byte 2 is type 10, bytes 12 to 15 hold width and height low byte
    // first, and byte 16 is 24 bits. The zero bytes mean no ID field and no colour map.
    out[2] = 10, out[12] = kWidth & 255, out[13] = kWidth >> 8, out[14] = kHeight & 255, out[15] = kHeight >> 8, out[16] = 24;
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* row = image.pixels + size_t(y) * image.row_bytes;
      for (int x = 0; x < kWidth;) {
        // A packet holds count - 1 in seven bits, so runs are capped at 128 pixels.
        int run = 1;
        while (x + run < kWidth && run < 128 && std::equal(row + 3 * x, row + 3 * x + 3, row + 3 * (x + run))) ++run;
        if (run > 1) {
          // A run packet sets the high bit and is followed by one pixel.
          out.push_back(uint8_t(0x80 | (run - 1)));
          out.insert(out.end(), row + 3 * x, row + 3 * x + 3);
        } else {
          // A raw packet grows while each pixel differs from the one before it. A B C C gives a
          // raw A B C, and the second C starts the next packet.
          int raw = 1;
          while (x + raw < kWidth && raw < 128 && !std::equal(row + 3 * (x + raw - 1), row + 3 * (x + raw), row + 3 * (x + raw))) ++raw;
          out.push_back(uint8_t(raw - 1));
          out.insert(out.end(), row + 3 * x, row + 3 * (x + raw));
          // run becomes the raw length so x skips past the pixels just written.
          run = raw;
        }
        x += run;
      }
    }
    sink.bytes = out;
  }
  free_kit_image(&image);
  return sink.bytes;
}

// Any kind other than BMP or PCX, both TGA kinds, goes to tga_load.
int32_t load(Kind kind, ByteView file, KitImage* image) {
  switch (kind) {
    case kBmp8:
    case kBmp24: return bmp_load(file, image);
    case kPcx8: return pcx_load(file, image);
    default: return tga_load(file, image, nullptr);
  }
}

void BM_LoadFromMemory(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const std::vector<uint8_t> file = make_file(kind);
  const int bits = kind == kBmp8 || kind == kPcx8 ? 8 : 24;
  KitImage image;
  // One image, allocated once and filled again by every load.
  allocate_kit_image(&image, kWidth, kHeight, bits);
  for (auto _ : state) {
    // A failure marks the benchmark as errored, but the loop still runs on.
    if (load(kind, file, &image) != KIT_OK) state.SkipWithError("load failed");
    benchmark::ClobberMemory();
  }
  // Decoded picture size: 1920 * 1080 * 3 = 6,220,800 bytes for true colour and a third of that
  // for indices.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * (bits / 8));
  // The file size is reported beside the speed so the run-length versions can be compared.
  state.counters["file_bytes"] = double(file.size());
  free_kit_image(&image);
}
BENCHMARK(BM_LoadFromMemory)->ArgName("bmp8_bmp24_pcx8_tga24_tga24rle")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

std::string bench_path(const char* name) {
  // Uses /dev/shm when writable and /tmp otherwise. The process id keeps parallel runs from
  // sharing a file.
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/zerva-" + std::to_string(getpid()) + "-" + name;
}

// The exports: information, then the load, on a file in the page cache.
void BM_LoadFile(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const std::vector<uint8_t> bytes = make_file(kind);
  const std::string path = bench_path(kind == kPcx8 ? "p.pcx" : kind >= kTga24 ? "p.tga" : "p.bmp");
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  const int bits = kind == kBmp8 || kind == kPcx8 ? 8 : 24;
  for (auto _ : state) {
    KitImageInfo info;
    KitImage image;
    // Information first for size and depth, then allocation, then the load. Each step runs only
    // while the result is KIT_OK.
    int32_t result = kind == kPcx8 ? pcxinfo(path.c_str(), &info) : kind >= kTga24 ? tgainfo(path.c_str(), &info) : bmpinfo(path.c_str(), &info);
    if (result == KIT_OK) result = allocimage(&image, info.width + 1, info.height, info.bits);
    if (result == KIT_OK)
      result = kind == kPcx8 ? loadpcx(path.c_str(), &image) : kind >= kTga24 ? loadtga(path.c_str(), &image) : loadbmp(path.c_str(), &image);
    if (result != KIT_OK) state.SkipWithError("load failed");
    // Freed every iteration, so allocation and freeing are timed along with the load.
    freeimage(&image);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * (bits / 8));
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadFile)->ArgName("bmp8_bmp24_pcx8_tga24_tga24rle")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
