// The frame reader's AVI kind against the AVI layer it reads through: 640 x 480 24-bit frames,
// uncompressed and from a file in the page cache. The kind adds the guard and one copy of the
// picture (kept as the replacement for a crash); "kind %" is its speed as a share of the
// layer's. Both readings in turns, timed by the thread's processor time, so that a busy machine
// slows both alike.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/vidkit_avi/avi_test_support.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace {

using namespace vidkit::avi;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFrames = 48;
constexpr size_t kFrameBytes = size_t(kWidth) * 3 * kHeight;

std::string bench_path() {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/zerva-" + std::to_string(getpid()) + "-kind.avi";
}

const std::string& movie() {
  static const std::string path = [] {
    std::string made = bench_path();
    std::unique_ptr<AviWriter> writer;
    if (AviWriter::create(vidkit::platform_file_ops(), made.c_str(), {}, {}, &writer) != AviStatus::kOk) std::abort();
    VideoStreamSettings video;
    video.format = avi_test::make_format(kWidth, kHeight, 24);
    if (writer->add_video_stream(video) != AviStatus::kOk) std::abort();
    std::vector<uint8_t> frame(kFrameBytes);
    for (int i = 0; i < kFrames; ++i) {
      for (size_t b = 0; b < frame.size(); ++b) frame[b] = uint8_t((b + size_t(i) * 977) * 2654435761u >> 11);
      if (writer->write_frame(frame.data(), frame.size(), true, nullptr, 0) != AviStatus::kOk) std::abort();
    }
    if (writer->close() != AviStatus::kOk) std::abort();
    std::atexit([] { std::remove(bench_path().c_str()); });
    return made;
  }();
  return path;
}

double thread_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class Quiet final : public vidkit::frames::SkipProgress {
 public:
  void skipping(uint32_t) override {}
  void crashed(const vidkit::frames::CrashReport&) override {}
};

void BM_AviKind_Uncompressed640x480_AgainstLayerInTurns(benchmark::State& state) {
  const std::string& path = movie();
  vidkit::frames::OpenRequest request;
  request.name = path;
  vidkit::frames::KindOpen opened = vidkit::frames::open_avi_kind(request);
  std::unique_ptr<AviStream> stream;
  std::unique_ptr<AviFrameReader> reader;
  if (!opened.reader || open_avi_stream(vidkit::platform_file_ops(), path.c_str(), kStreamTypeVideo, 0, &stream) != AviStatus::kOk ||
      AviFrameReader::open(*stream, builtin_frame_codecs(), &reader) != AviStatus::kOk)
    std::abort();
  Quiet quiet;
  double kind = 0, layer = 0;
  int64_t frame = 0;
  bool kind_first = true;
  // Different frames for the two, and the order swapped at every turn, so that neither finds
  // the other's bytes in the processor's caches.
  auto read_kind = [&] {
    double start = thread_seconds();
    if (frame == 0) opened.reader->start_at(0, quiet);
    vidkit::frames::SourceFrame got;
    opened.reader->read_frame(&got);
    benchmark::DoNotOptimize(got.picture.start);
    kind += thread_seconds() - start;
  };
  auto read_layer = [&] {
    double start = thread_seconds();
    const uint8_t* packed;
    size_t size;
    if (reader->frame((frame + kFrames / 2) % kFrames, &packed, &size) != AviStatus::kOk) state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(packed);
    layer += thread_seconds() - start;
  };
  for (auto _ : state) {
    if (kind_first) {
      read_kind();
      read_layer();
    } else {
      read_layer();
      read_kind();
    }
    kind_first = !kind_first;
    frame = (frame + 1) % kFrames;
  }
  state.counters["kind frames/s"] = double(state.iterations()) / kind;
  state.counters["layer frames/s"] = double(state.iterations()) / layer;
  state.counters["kind %"] = 100.0 * layer / kind;
}
BENCHMARK(BM_AviKind_Uncompressed640x480_AgainstLayerInTurns);

}  // namespace

BENCHMARK_MAIN();
