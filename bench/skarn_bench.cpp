// Skarn video decoding at 640 x 480: a generated stream of every block kind (random runs, common
// codes resolved by one lookup, rare codes longer than the lookup tables that walk the tree, one
// value in 5 or in 20), in version 2 and version 4, normal and line-doubled, and a stream that
// skips most blocks, at about the bitrate of the Zerva sequence; beside the Zerva decoder on the
// encoder's test sequence at the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/video/frame_decoder.h"
#include "tests/vidkit_skarn_decode/skarn_mixed_stream.h"
#include "tools/common/decoded_picture.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "vidkit/input/skarn/code_tables.h"
#include "vidkit/input/skarn/video_part.h"

namespace {

using namespace vidkit::skarn;

// All Skarn streams and the Zerva sequence use this one size.
constexpr uint32_t kWidth = 640, kHeight = 480;

struct SkarnStream {
  SkarnCodeTables* tables = nullptr;
  std::vector<std::vector<uint8_t>> parts;
  size_t bytes = 0;
};

const SkarnStream& skarn_stream(bool version4, bool doubled, uint32_t rare_percent, uint32_t long_skip_percent) {
  // Keyed by all four arguments, so each combination is built once and kept for the process;
  // references stay valid because std::map never moves its elements.
  static std::map<std::tuple<bool, bool, uint32_t, uint32_t>, SkarnStream> streams;
  SkarnStream& s = streams[{version4, doubled, rare_percent, long_skip_percent}];
  // A non-null tables pointer marks an entry that was already built.
  if (s.tables) return s;
  const skarn_test::MixedTrees trees;
  const std::vector<uint8_t> data = trees.set.data();
  const auto sizes = trees.set.header_sizes();
  s.tables = build_code_tables(data.data(), data.size(), sizes.data()).tables;
  // The failure is only logged; BM_SkarnDecode640x480 checks tables and skips the run.
  if (!s.tables) std::fprintf(stderr, "skarn_bench: the tree data was refused\n");
  // Seeded separately for each stream, so each combination gets the same content from run to run.
  std::mt19937 rng(640);
  // 160 × 480 / 4 = 19200 blocks, or 160 × 240 / 4 = 9600 when line-doubled.
  const uint64_t blocks = uint64_t{kWidth / 4} * (doubled ? kHeight / 2 : kHeight) / 4;
  // 30 parts, which the benchmark cycles through.
  for (int frame = 0; frame < 30; ++frame) {
    s.parts.push_back(skarn_test::mixed_video_part(blocks, version4, rng, rare_percent, long_skip_percent));
    s.bytes += s.parts.back().size();
  }
  return s;
}

void BM_SkarnDecode640x480(benchmark::State& state) {
  const bool version4 = state.range(0) != 0, doubled = state.range(1) != 0;
  const SkarnStream& s =
      skarn_stream(version4, doubled, static_cast<uint32_t>(state.range(2)), static_cast<uint32_t>(state.range(3)));
  if (!s.tables) {
    state.SkipWithError("no code tables");
    return;
  }
  std::vector<uint8_t> picture(size_t{kWidth} * kHeight);
  SkarnOutput output;
  // Line-doubled runs decode half the rows with the kLineDoubled layout into the same full-size
  // picture.
  make_skarn_output(picture.data(), kWidth, kHeight, 0, 0, kWidth, doubled ? kHeight / 2 : kHeight,
                    doubled ? SkarnLayout::kLineDoubled : SkarnLayout::kNormal, version4, &output);
  size_t frame = 0;
  for (auto _ : state) {
    // Each iteration decodes one part, cycling through all 30, so fps counts parts decoded per
    // second.
    const auto& part = s.parts[frame++ % s.parts.size()];
    decode_video_part(part.data(), part.size(), *s.tables, output);
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The average over all parts; for example, 30 parts totalling 150000 bytes give 40 kbit per
  // frame.
  state.counters["kbit_per_frame"] = static_cast<double>(s.bytes) * 8 / 1000 / static_cast<double>(s.parts.size());
}
// The product gives 8 runs without long skips, and the two Args add skip-heavy normal-layout
// streams in versions 2 and 4, for 10 runs in all.
BENCHMARK(BM_SkarnDecode640x480)
    ->ArgNames({"version4", "doubled", "rare_percent", "long_skip_percent"})
    ->ArgsProduct({{0, 1}, {0, 1}, {20, 5}, {0}})
    ->Args({0, 0, 5, 30})
    ->Args({1, 0, 5, 30})
    ->Unit(benchmark::kMicrosecond);

// The Zerva decoder with the best kernels this processor has, on the encoder's test sequence
// (two seconds at the default quality), as the project's video benchmark runs it.
struct ZervaSequence {
  std::vector<std::vector<uint8_t>> packets;
  uint32_t movie_flags = 0;
  size_t bytes = 0;
};

const ZervaSequence& zerva_sequence() {
  // Encoded once, on first use; later runs reuse the packets.
  static const ZervaSequence seq = [] {
    ZervaSequence s;
    zrvenc::EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    // Only the numerator is set; the rest of the rate stays at the settings' default.
    settings.rate_numerator = zrvenc::kTestSequenceRate;
    zrvenc::VideoEncoder encoder(settings);
    s.movie_flags = encoder.movie_flags();
    for (uint32_t n = 0; n < 60; ++n) {
      zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n, kWidth, kHeight);
      zrvenc::PlaneSet planes;
      zrvenc::convert_bgra(picture.bytes.data(), size_t{kWidth} * 4, settings, &planes);
      zrvenc::FrameSpec frame;
      std::string error = encoder.encode_planes(planes, &frame);
      // An error is only logged; the frame's video, whatever it holds, is still counted and
      // appended.
      if (!error.empty()) std::fprintf(stderr, "skarn_bench: %s\n", error.c_str());
      s.bytes += frame.video.size();
      s.packets.push_back(std::move(frame.video));
    }
    return s;
  }();
  return seq;
}

void BM_ZervaDecode640x480(benchmark::State& state) {
  using namespace zerva::video;
  // Kernels are chosen once, outside the timed loop.
  const VideoKernels k = select_video_kernels(zerva::detected_cpu_features());
  const ZervaSequence& seq = zerva_sequence();
  tools::DecodedPicture picture(kWidth, kHeight, true, false);
  size_t frame = 0;
  for (auto _ : state) {
    const auto& packet = seq.packets[frame++ % seq.packets.size()];
    // Zeroing the block map before each frame makes every decode start from the same map,
    // whichever frame came before.
    std::fill(picture.block_map(), picture.block_map() + picture.map().size(), 0);
    // DoNotOptimize on the result keeps the decode call from being discarded.
    benchmark::DoNotOptimize(decode_frame_video_with(k, picture.buffers(), picture.block_map(), picture.map_row_length(),
                                                     packet.data(), static_cast<uint32_t>(packet.size()), 0,
                                                     seq.movie_flags, picture.streams()));
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbit_per_frame"] = static_cast<double>(seq.bytes) * 8 / 1000 / static_cast<double>(seq.packets.size());
}
BENCHMARK(BM_ZervaDecode640x480)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
