// Lossless Skarn sound packets of music-like 16-bit stereo sound (mixed sines under an envelope,
// a little noise; 10 seconds at 44100 Hz), one packet per frame at 15 frames per second, beside
// zlib level 6 on the same PCM (whole, and in the same per-frame pieces). Counters: output bytes
// and output / input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/vidkit_compressed_sound/test_sound.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/output/compressed_sound/skarn_sound_stream.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

#if ZERVA_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

namespace cs = vidkit::compressed_sound;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = kRate * 4 / 15;  // one movie frame of sound at 15 frames a second

const std::vector<uint8_t>& music() {
  static const std::vector<uint8_t> pcm = test_sound::music(kRate * 10, kRate, 16, 2, 5);
  return pcm;
}

void report(benchmark::State& state, uint64_t out_bytes) {
  const std::vector<uint8_t>& pcm = music();
  state.SetBytesProcessed(int64_t(state.iterations() * pcm.size()));
  state.counters["out_bytes"] = double(out_bytes);
  state.counters["ratio"] = double(out_bytes) / double(pcm.size());
}

void BM_SkarnLosslessPackets(benchmark::State& state) {
  const std::vector<uint8_t>& pcm = music();
  HuffEncoder* encoders[4];
  for (auto& e : encoders) e = HuffOpen(1);
  uint64_t out_bytes = 0;
  for (auto _ : state) {
    vidkit::MemoryFiles files;
    QELFile* out = vidkit::bit_file_create(files.ops(), 1 << 20, "out", false);
    for (size_t at = 0; at < pcm.size(); at += kFrameBytes) {
      const uint32_t bytes = uint32_t(std::min<size_t>(kFrameBytes, pcm.size() - at));
      QELFilePut32(out, 0);  // the packet's size and sound bytes, as the writer puts them
      QELFilePut32(out, bytes);
      cs::write_skarn_sound(pcm.data() + at, bytes, {16, 2}, cs::delta_quantiser(0, 16), encoders, out);
      while (QELFileGetPos(out) % 4) QELFilePut8(out, 0);
    }
    out_bytes = QELFileGetPos(out);
    QELFileClose(out);
  }
  for (auto* e : encoders) HuffClose(e);
  report(state, out_bytes);
}
BENCHMARK(BM_SkarnLosslessPackets)->Unit(benchmark::kMillisecond);

#if ZERVA_BENCH_ZLIB
void zlib_pieces(benchmark::State& state, size_t piece) {
  const std::vector<uint8_t>& pcm = music();
  std::vector<uint8_t> out(compressBound(uLong(pcm.size())));
  uint64_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = 0;
    for (size_t at = 0; at < pcm.size(); at += piece) {
      uLongf length = uLongf(out.size());
      compress2(out.data(), &length, pcm.data() + at, uLong(std::min(piece, pcm.size() - at)), 6);
      out_bytes += length;
    }
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out_bytes);
}
void BM_Zlib6Whole(benchmark::State& state) { zlib_pieces(state, music().size()); }
void BM_Zlib6PerFrame(benchmark::State& state) { zlib_pieces(state, kFrameBytes); }
BENCHMARK(BM_Zlib6Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib6PerFrame)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
