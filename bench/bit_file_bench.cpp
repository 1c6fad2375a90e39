// The bit file against stdio on a 256 MB file in the page cache: bulk transfers in 64 KB pieces,
// byte loops, and calls per second of the bit readers and writers for every width.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace {

// Every bulk and byte benchmark moves exactly this many bytes per iteration, and finish reports
// that figure as the bytes processed.
constexpr uint64_t kFileBytes = 256ull << 20;
constexpr uint32_t kPiece = 64 << 10;
// Passed to every QELFileOpen and QELFileCreate, so all bit file runs use the same buffer size as
// the stdio pieces.
constexpr int32_t kBufferBytes = 64 << 10;  // the bit file's own buffer

// In memory-backed storage when the machine has it, so the figures are the page cache's.
std::string bench_path(const char* name) {
  // access with W_OK checks that the folder exists and is writable; otherwise the files go to
  // /tmp.
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  // The process id keeps concurrent runs from sharing or deleting each other's files; for example,
  // pid 4321 and "put.bin" give /dev/shm/zerva-4321-put.bin.
  return std::string(folder) + "/zerva-" + std::to_string(getpid()) + "-" + name;
}

const std::string& source_file() {
  // Built once, on the first call, by the static initialiser; the benchmark that first calls it
  // also pays for writing the whole file.
  static const std::string path = [] {
    std::string at = bench_path("source.bin");
    FILE* out = std::fopen(at.c_str(), "wb");
    std::vector<uint8_t> piece(kPiece);
    // kFileBytes is exactly 4096 pieces of kPiece, so the loop writes 256 MB with no partial piece
    // at the end.
    for (uint64_t done = 0; done < kFileBytes; done += kPiece) {
      // Each byte is computed from its absolute offset done + i, so no two pieces hold the same
      // bytes.
      for (uint32_t i = 0; i < kPiece; ++i) piece[i] = static_cast<uint8_t>((done + i) * 2654435761u >> 13);
      std::fwrite(piece.data(), 1, kPiece, out);
    }
    std::fclose(out);
    // The path is rebuilt from the same pid and name, so it matches the one above; removal runs
    // only on normal exit.
    std::atexit([] { std::remove(bench_path("source.bin").c_str()); });
    return at;
  }();
  return path;
}

// DoNotOptimize keeps the reads feeding checksum from being dropped; write benchmarks pass 0 and
// still report the full file per iteration.
void finish(benchmark::State& state, uint64_t checksum) {
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// The loop ends at the first short read, which is the end of the file, since the file is a whole
// number of pieces; piece[77] cheaply touches each piece.
void BM_ReadPieces_QELFileGet(benchmark::State& state) {
  std::vector<uint8_t> piece(kPiece);
  uint64_t checksum = 0;
  for (auto _ : state) {
    // Reopened on each iteration, so each pass starts at offset 0 and includes the cost of opening
    // and closing.
    QELFile* file = QELFileOpen(kBufferBytes, source_file().c_str(), QELFILE_READ_ONLY);
    while (QELFileGet(file, piece.data(), kPiece) == kPiece) checksum += piece[77];
    QELFileClose(file);
  }
  finish(state, checksum);
}

// The stdio counterpart, with the same piece size and the same stopping rule.
void BM_ReadPieces_fread(benchmark::State& state) {
  std::vector<uint8_t> piece(kPiece);
  uint64_t checksum = 0;
  for (auto _ : state) {
    FILE* file = std::fopen(source_file().c_str(), "rb");
    while (std::fread(piece.data(), 1, kPiece, file) == kPiece) checksum += piece[77];
    std::fclose(file);
  }
  finish(state, checksum);
}

void BM_ReadBytes_QELFileGet8(benchmark::State& state) {
  uint64_t checksum = 0;
  for (auto _ : state) {
    QELFile* file = QELFileOpen(kBufferBytes, source_file().c_str(), QELFILE_READ_ONLY);
    // Counts exactly kFileBytes calls, so it never reads past the end.
    for (uint64_t i = 0; i < kFileBytes; ++i) checksum += QELFileGet8(file);
    QELFileClose(file);
  }
  finish(state, checksum);
}

// The same fast path inline, as the library's own readers use it.
void BM_ReadBytes_inline_get8(benchmark::State& state) {
  uint64_t checksum = 0;
  for (auto _ : state) {
    QELFile* file = QELFileOpen(kBufferBytes, source_file().c_str(), QELFILE_READ_ONLY);
    for (uint64_t i = 0; i < kFileBytes; ++i) checksum += vidkit::get8(file);
    QELFileClose(file);
  }
  finish(state, checksum);
}

// getc_unlocked skips stdio's per-call locking, which makes it the byte loop closest to the bit
// file's.
void BM_ReadBytes_getc_unlocked(benchmark::State& state) {
  uint64_t checksum = 0;
  for (auto _ : state) {
    FILE* file = std::fopen(source_file().c_str(), "rb");
    for (uint64_t i = 0; i < kFileBytes; ++i) checksum += getc_unlocked(file);
    std::fclose(file);
  }
  finish(state, checksum);
}

// Writes constant pieces into a file that is recreated on each iteration; the file is deleted
// after the last pass.
void BM_WritePieces_QELFilePut(benchmark::State& state) {
  std::vector<uint8_t> piece(kPiece, 0x5A);
  std::string path = bench_path("put.bin");
  for (auto _ : state) {
    QELFile* file = QELFileCreate(kBufferBytes, path.c_str());
    for (uint64_t done = 0; done < kFileBytes; done += kPiece) QELFilePut(file, piece.data(), kPiece);
    QELFileClose(file);
  }
  std::remove(path.c_str());
  finish(state, 0);
}

void BM_WritePieces_fwrite(benchmark::State& state) {
  std::vector<uint8_t> piece(kPiece, 0x5A);
  std::string path = bench_path("fwrite.bin");
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    for (uint64_t done = 0; done < kFileBytes; done += kPiece) std::fwrite(piece.data(), 1, kPiece, file);
    std::fclose(file);
  }
  std::remove(path.c_str());
  finish(state, 0);
}

void BM_WriteBytes_QELFilePut8(benchmark::State& state) {
  std::string path = bench_path("put8.bin");
  for (auto _ : state) {
    QELFile* file = QELFileCreate(kBufferBytes, path.c_str());
    for (uint64_t i = 0; i < kFileBytes; ++i) QELFilePut8(file, static_cast<uint32_t>(i));
    QELFileClose(file);
  }
  std::remove(path.c_str());
  finish(state, 0);
}

void BM_WriteBytes_inline_put8(benchmark::State& state) {
  std::string path = bench_path("inline8.bin");
  for (auto _ : state) {
    QELFile* file = QELFileCreate(kBufferBytes, path.c_str());
    for (uint64_t i = 0; i < kFileBytes; ++i) vidkit::put8(file, static_cast<uint32_t>(i));
    QELFileClose(file);
  }
  std::remove(path.c_str());
  finish(state, 0);
}

void BM_WriteBytes_putc_unlocked(benchmark::State& state) {
  std::string path = bench_path("putc.bin");
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // i & 0xFF turns the counter into a byte value from 0 to 255 for putc.
    for (uint64_t i = 0; i < kFileBytes; ++i) putc_unlocked(static_cast<int>(i & 0xFF), file);
    std::fclose(file);
  }
  std::remove(path.c_str());
  finish(state, 0);
}

BENCHMARK(BM_ReadPieces_QELFileGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPieces_fread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes_QELFileGet8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes_inline_get8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes_getc_unlocked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePieces_QELFilePut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePieces_fwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytes_QELFilePut8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytes_inline_put8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBytes_putc_unlocked)->Unit(benchmark::kMillisecond);

// Calls per second of the bit reader for one width, in a loop that starts over at the end.
void BM_GetBits(benchmark::State& state) {
  // The width comes from DenseRange, from 1 to 32, one run per width.
  uint32_t bits = static_cast<uint32_t>(state.range(0));
  QELFile* file = QELFileOpen(kBufferBytes, source_file().c_str(), QELFILE_READ_ONLY);
  // For example, at 3 bits this gives 536870912 / 3 = 178956970 calls, which is about 64 MB of
  // reads.
  uint64_t calls_per_pass = (kFileBytes / 4) * 8 / bits;  // the first quarter of the file
  uint64_t left = calls_per_pass;
  uint32_t checksum = 0;
  for (auto _ : state) {
    checksum += QELFileGetBits(file, bits);
    // Rewinding to 0 after each pass keeps reads inside the file however many iterations the
    // framework picks.
    if (--left == 0) {
      QELFileSetPos(file, 0);
      left = calls_per_pass;
    }
  }
  benchmark::DoNotOptimize(checksum);
  QELFileClose(file);
  // One iteration is one call, so the items are calls.
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GetBits)->DenseRange(1, 32);

void BM_PutBits(benchmark::State& state) {
  uint32_t bits = static_cast<uint32_t>(state.range(0));
  std::string path = bench_path("bits.bin");
  QELFile* file = QELFileCreate(kBufferBytes, path.c_str());
  // At 32 bits this gives 16777216 calls, and at 5 bits 107374182 calls; either way, about 64 MB
  // per pass.
  uint64_t calls_per_pass = (64ull << 20) * 8 / bits;  // 64 MB, then over again
  uint64_t left = calls_per_pass;
  // A multiply-add step changes value after each call, so the written bits are not constant.
  uint32_t value = 0x9E3779B9u;
  for (auto _ : state) {
    QELFilePutBits(file, value, bits);
    value = value * 1664525u + 1013904223u;
    // Rewinding keeps the file at about 64 MB no matter how long the run lasts.
    if (--left == 0) {
      QELFileSetPos(file, 0);
      left = calls_per_pass;
    }
  }
  QELFileClose(file);
  std::remove(path.c_str());
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PutBits)->DenseRange(1, 32);

}  // namespace

BENCHMARK_MAIN();
