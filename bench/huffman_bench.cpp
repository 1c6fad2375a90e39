// Huffman byte encoding of 1 MB of sound deltas (statistics, tree, codes, into a bit file in
// memory) beside zlib's Huffman-only deflate of the same bytes. Both report their output size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

#ifdef ZERVA_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

constexpr size_t kDeltaBytes = 1 << 20;

// 8-bit sound of a few tones with noise, as the byte deltas the sound writer codes.
const std::vector<uint8_t>& sound_deltas() {
  static const std::vector<uint8_t> deltas = [] {
    std::vector<uint8_t> out(kDeltaBytes);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 2.0f);
    int previous = 128;
    for (size_t i = 0; i < kDeltaBytes; ++i) {
      float t = static_cast<float>(i) / 22050.0f;
      float s = 40.0f * std::sin(2 * 3.14159265f * 220.0f * t) + 25.0f * std::sin(2 * 3.14159265f * 331.0f * t) +
                10.0f * std::sin(2 * 3.14159265f * 1250.0f * t) + noise(random);
      int sample = 128 + static_cast<int>(std::lround(s));
      out[i] = static_cast<uint8_t>(sample - previous);
      previous = sample;
    }
    return out;
  }();
  return deltas;
}

void BM_HuffmanByteEncoder(benchmark::State& state) {
  const std::vector<uint8_t>& deltas = sound_deltas();
  uint64_t bytes_out = 0;
  for (auto _ : state) {
    vidkit::MemoryFiles files;
    // A buffer that holds the whole output, as zlib writes into one block.
    QELFile* file = vidkit::bit_file_create(files.ops(), 1 << 20, "deltas", false);
    HuffEncoder* encoder = HuffOpen(1);
    HuffSetOutput(encoder, file);
    HuffInitStats(encoder);
    for (uint8_t d : deltas) HuffAddStat(encoder, d);
    HuffStartEncode(encoder);
    for (uint8_t d : deltas) HuffEncode(encoder, d);
    HuffClose(encoder);
    QELFileFlush(file, 0);
    bytes_out = QELFileGetPos(file);
    QELFileClose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDeltaBytes));
  state.counters["out_bytes"] = static_cast<double>(bytes_out);
}
BENCHMARK(BM_HuffmanByteEncoder)->Unit(benchmark::kMillisecond);

#ifdef ZERVA_BENCH_ZLIB
void BM_ZlibHuffmanOnly(benchmark::State& state) {
  const std::vector<uint8_t>& deltas = sound_deltas();
  std::vector<uint8_t> out(compressBound(kDeltaBytes));
  uint64_t bytes_out = 0;
  for (auto _ : state) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY);
    stream.next_in = const_cast<Bytef*>(deltas.data());
    stream.avail_in = static_cast<uInt>(deltas.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    bytes_out = stream.total_out;
    deflateEnd(&stream);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDeltaBytes));
  state.counters["out_bytes"] = static_cast<double>(bytes_out);
}
BENCHMARK(BM_ZlibHuffmanOnly)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
