// The block kernels, plain and SSE2, and frame decoding of a construct-mode stream with a
// realistic block mix at 640 x 480 with each kernel table.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "decoder/core/cpu_features.h"
#include "decoder/video/frame_decoder.h"
#include "decoder/video/video_format.h"
#include "tools/common/decoded_picture.h"
#include "tools/zrvenc/construct.h"

namespace {

using namespace zerva::video;
namespace blocks = zrvenc::blocks;

VideoKernels kernels_for(bool sse2) {
  VideoKernels k;
  plain_video_kernels(&k);
  if (sse2 && (zerva::detected_cpu_features() & zerva::kCpuSse2)) sse2_video_kernels(&k);
  return k;
}

struct KernelInputs {
  std::vector<uint8_t> plane = std::vector<uint8_t>(64 * 64, 90);
  alignas(16) int16_t coefficients[64] = {};
  alignas(16) int8_t residue[64] = {};
  alignas(16) uint8_t pixels[64] = {};
  uint8_t patterns[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KernelInputs() {
    std::mt19937 rng(1);
    for (int i = 0; i < 64; ++i) {
      coefficients[i] = static_cast<int16_t>(i < 10 ? static_cast<int>(rng() % 64) - 32 : 0);
      residue[i] = static_cast<int8_t>(rng());
      pixels[i] = static_cast<uint8_t>(rng());
    }
    coefficients[0] = 700;
  }
};

enum KernelId { kIdctPut, kIdctAdd, kIdctPutDoubled, kCopy, kResidue, kPattern, kPutDoubled };

void BM_Kernel(benchmark::State& state) {
  const VideoKernels k = kernels_for(state.range(1) != 0);
  KernelInputs in;
  const int32_t* f = quantiser_tables().intra[4].data();
  uint8_t* d = in.plane.data() + 64 * 8 + 8;
  const uint8_t* r = in.plane.data() + 64 * 24 + 24;
  for (auto _ : state) {
    switch (state.range(0)) {
      case kIdctPut: k.idct_put(in.coefficients, f, d, 64); break;
      case kIdctAdd: k.idct_add(in.coefficients, f, d, 64, r, 64); break;
      case kIdctPutDoubled: k.idct_put_doubled(in.coefficients, f, d, 64); break;
      case kCopy: k.copy_block(d, 64, r, 64); break;
      case kResidue: k.residue_add(d, 64, r, 64, in.residue); break;
      case kPattern: k.pattern_block(d, 64, 3, 4, in.patterns); break;
      case kPutDoubled: k.put_doubled(d, 64, in.pixels); break;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Kernel)
    ->ArgNames({"kernel", "sse2"})
    ->ArgsProduct({{kIdctPut, kIdctAdd, kIdctPutDoubled, kCopy, kResidue, kPattern, kPutDoubled}, {0, 1}});

// A plane of random blocks in proportions like those of camera material: mostly skips, motion
// and inter blocks, some intra, a few palette and residue blocks.
zrvenc::PlaneSpec realistic_plane(std::mt19937& rng, uint32_t width, uint32_t height, bool key) {
  zrvenc::PlaneSpec plane;
  std::uniform_int_distribution<int> percent(0, 99), offset(-6, 6), small(-12, 12), colour(1, 255);
  auto coefficients = [&](int count) {
    std::array<int16_t, 64> c{};
    for (int n = 0; n < count; ++n) c[1 + rng() % (n < 4 ? 9 : 63)] = static_cast<int16_t>(small(rng));
    return c;
  };
  for (uint32_t y = 0; y < height; y += 8)
    for (uint32_t x = 0; x < width; x += 8) {
      int dx = offset(rng), dy = offset(rng);
      if (int(x) + dx < 0 || x + dx + 8 > width) dx = 0;
      if (int(y) + dy < 0 || y + dy + 8 > height) dy = 0;
      int p = percent(rng);
      if (key) p = 60 + p * 40 / 100;
      if (p < 30) plane.blocks.push_back(blocks::skip());
      else if (p < 48) plane.blocks.push_back(blocks::motion(dx, dy));
      else if (p < 68) plane.blocks.push_back(blocks::inter(dx, dy, static_cast<int16_t>(small(rng) * 4), coefficients(6), 3));
      else if (p < 86) plane.blocks.push_back(blocks::intra(static_cast<uint16_t>(800 + small(rng) * 20), coefficients(10), 3));
      else if (p < 91) plane.blocks.push_back(blocks::fill(static_cast<uint8_t>(colour(rng))));
      else if (p < 94) plane.blocks.push_back(blocks::pattern(20, 200, {1, 3, 7, 15, 31, 63, 127, 255}));
      else if (p < 96) plane.blocks.push_back(blocks::residue(dx, dy, {}));
      else {
        std::vector<uint8_t> raw(64);
        for (auto& v : raw) v = static_cast<uint8_t>(colour(rng));
        plane.blocks.push_back(blocks::raw(raw));
      }
    }
  return plane;
}

struct Sequence {
  std::vector<std::vector<uint8_t>> packets;
  size_t bytes = 0;
};

const Sequence& sequence() {
  static const Sequence s = [] {
    Sequence seq;
    std::mt19937 rng(640);
    for (int frame = 0; frame < 30; ++frame) {
      zrvenc::VideoPacketSpec recipe;
      recipe.width = 640;
      recipe.height = 480;
      recipe.luma = realistic_plane(rng, 640, 480, frame == 0);
      recipe.colour1 = realistic_plane(rng, 320, 240, frame == 0);
      recipe.colour2 = realistic_plane(rng, 320, 240, frame == 0);
      std::vector<uint8_t> packet;
      std::string error = zrvenc::write_video_packet(recipe, &packet);
      if (!error.empty()) std::fprintf(stderr, "video_bench: %s\n", error.c_str());
      seq.bytes += packet.size();
      seq.packets.push_back(std::move(packet));
    }
    return seq;
  }();
  return s;
}

void BM_Decode640x480(benchmark::State& state) {
  const VideoKernels k = kernels_for(state.range(0) != 0);
  const Sequence& seq = sequence();
  tools::DecodedPicture picture(640, 480, true, false);
  size_t frame = 0;
  for (auto _ : state) {
    const auto& packet = seq.packets[frame++ % seq.packets.size()];
    std::fill(picture.block_map(), picture.block_map() + picture.map().size(), 0);
    benchmark::DoNotOptimize(decode_frame_video_with(k, picture.buffers(), picture.block_map(), picture.map_row_length(),
                                                     packet.data(), static_cast<uint32_t>(packet.size()), 0, 0,
                                                     picture.streams()));
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbit_per_frame"] = static_cast<double>(seq.bytes) * 8 / 1000 / static_cast<double>(seq.packets.size());
}
BENCHMARK(BM_Decode640x480)->ArgNames({"sse2"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
