// The AVI layer: uncompressed 640 x 480 24-bit frames read through the layer against reading the
// same bytes with plain file reads (goal: at least 90 %), from a file in the page cache; and
// RLE8 frames decoded per second, through the layer and by the decoder alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/vidkit_avi/avi_test_support.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/avi/frame_pixels.h"
#include "vidkit/util/file_ops.h"

namespace {

using namespace vidkit::avi;

// One frame is 640 * 3 bytes per row times 480 rows, which is 921600 bytes.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kFrames = 48;
constexpr size_t kFrameBytes = size_t(kWidth) * 3 * kHeight;

std::string bench_path(const char* name) {
  // Uses /dev/shm when it is writable, so the file lives in memory, and /tmp otherwise. The
  // process id in the name keeps parallel runs apart.
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/zerva-" + std::to_string(getpid()) + "-" + name;
}

struct UncompressedFile {
  std::string path;
  std::vector<uint64_t> offsets;  // of each frame's bytes
};

const UncompressedFile& uncompressed_file() {
  static const UncompressedFile file = [] {
    UncompressedFile made;
    made.path = bench_path("frames.avi");
    const vidkit::FileOps& ops = vidkit::platform_file_ops();
    std::unique_ptr<AviWriter> writer;
    if (AviWriter::create(ops, made.path.c_str(), {}, {}, &writer) != AviStatus::kOk) std::abort();
    VideoStreamSettings video;
    video.format = avi_test::make_format(kWidth, kHeight, 24);
    if (writer->add_video_stream(video) != AviStatus::kOk) std::abort();
    std::vector<uint8_t> frame(kFrameBytes);
    for (int i = 0; i < kFrames; ++i) {
      // Fills the frame with a byte pattern shifted by i * 977 for each frame.
      for (size_t b = 0; b < frame.size(); ++b) frame[b] = uint8_t((b + size_t(i) * 977) * 2654435761u >> 11);
      // Every frame is written as a key frame, with no extra data.
      if (writer->write_frame(frame.data(), frame.size(), true, nullptr, 0) != AviStatus::kOk) std::abort();
    }
    if (writer->close() != AviStatus::kOk) std::abort();
    // The lambda captures nothing, so the path is rebuilt; the same process id gives the same
    // name.
    std::atexit([] { std::remove(bench_path("frames.avi").c_str()); });
    // The frames' places, from the stream's own index through raw reads would use the layer;
    // they are found here from the file's bytes instead: chunks follow one another in 'movi'.
    FILE* in = std::fopen(made.path.c_str(), "rb");
    // Only the first 64 KiB are read, which is enough when the first '00db' chunk starts within
    // them.
    std::vector<uint8_t> head(1 << 16);
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::fclose(in);
    size_t first = avi_test::find_id(head, "00db");
    // Each chunk is an 8-byte header followed by 921600 data bytes. The size is even, so RIFF adds
    // no pad byte, and frame i's data begins at first + 8 + i * 921608.
    for (int i = 0; i < kFrames; ++i) made.offsets.push_back(first + 8 + uint64_t(i) * (kFrameBytes + 8));
    return made;
  }();
  return file;
}

void BM_Uncompressed640x480_PlainReads(benchmark::State& state) {
  const UncompressedFile& file = uncompressed_file();
  const vidkit::FileOps& ops = vidkit::platform_file_ops();
  vidkit::FileHandle handle = ops.open(ops.context, file.path.c_str(), vidkit::FileOpenKind::kReadOnly);
  std::vector<uint8_t> buffer(kFrameBytes);
  size_t frame = 0;
  for (auto _ : state) {
    // Seeks and reads a whole frame, cycling through the 48 frames; a short read reports an error.
    ops.seek(handle, file.offsets[frame]);
    if (ops.read(handle, buffer.data(), uint32_t(kFrameBytes)) != kFrameBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
    frame = (frame + 1) % kFrames;
  }
  ops.close(handle);
  // Items are frames and bytes are whole frames, the same figures the layer benchmark reports, so
  // the two rates compare directly.
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_Uncompressed640x480_PlainReads);

void BM_Uncompressed640x480_AviLayer(benchmark::State& state) {
  const UncompressedFile& file = uncompressed_file();
  std::unique_ptr<AviStream> stream;
  if (open_avi_stream(vidkit::platform_file_ops(), file.path.c_str(), kStreamTypeVideo, 0, &stream) != AviStatus::kOk)
    std::abort();
  std::unique_ptr<AviFrameReader> reader;
  // The reader is given the built-in codecs; for these uncompressed frames it hands back their
  // packed pixels.
  if (AviFrameReader::open(*stream, builtin_frame_codecs(), &reader) != AviStatus::kOk) std::abort();
  int64_t frame = 0;
  for (auto _ : state) {
    const uint8_t* packed;
    size_t size;
    // frame() returns a pointer to frame i's pixels and their size; only the pointer is kept from
    // the optimiser.
    if (reader->frame(frame, &packed, &size) != AviStatus::kOk) state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(packed);
    frame = (frame + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_Uncompressed640x480_AviLayer);

// RLE8 640 x 480: an animation-like picture (bands, a moving block, noise patches); every
// eighth frame a key frame, the others delta frames.
struct RleMovie {
  // RLE-coded frames, with keys telling for each one whether it is a key frame.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
};

const RleMovie& rle_movie() {
  static const RleMovie movie = [] {
    RleMovie made;
    std::mt19937 random(5);
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight), previous;
    for (int i = 0; i < kFrames; ++i) {
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          // Bands of values 0..31 that change every 12 rows and every 40 columns.
          uint8_t value = uint8_t((y / 12 + x / 40) % 32);
          // An 80 x 80 block of value 200 in rows 200..279 whose left edge is at column i * 10, so
          // it moves 10 pixels a frame; at frame 47 it spans 470..549.
          if (x >= i * 10 && x < i * 10 + 80 && y >= 200 && y < 280) value = 200;
          // Pixels where (x * 7 + y * 3) % 97 equals i % 97 get random values, a set that shifts
          // each frame.
          if ((x * 7 + y * 3) % 97 == i % 97) value = uint8_t(random());
          picture[size_t(y) * kWidth + x] = value;
        }
      // Frames 0, 8, ..., 40 are key frames, six of the 48.
      bool key = i % 8 == 0;
      // Delta frames are coded against the previous picture; key frames get nullptr.
      made.frames.push_back(avi_test::encode_rle8(picture.data(), kWidth, kHeight, kWidth, key ? nullptr : previous.data()));
      made.keys.push_back(key);
      previous = picture;
    }
    return made;
  }();
  return movie;
}

void BM_Rle8_640x480_AviLayer(benchmark::State& state) {
  const RleMovie& movie = rle_movie();
  // The movie is written to in-memory files before the timed loop, so the loop measures the layer
  // and RLE decoding, not file access.
  vidkit::MemoryFiles files;
  std::unique_ptr<AviWriter> writer;
  AviWriter::create(files.ops(), "rle.avi", {}, {}, &writer);
  VideoStreamSettings video;
  // Eight-bit RLE with 256 palette entries, all alike.
  video.format = avi_test::make_format(kWidth, kHeight, 8, kBiRle8, std::vector<uint32_t>(256, 0x808080));
  writer->add_video_stream(video);
  for (size_t i = 0; i < movie.frames.size(); ++i)
    writer->write_frame(movie.frames[i].data(), movie.frames[i].size(), movie.keys[i], nullptr, 0);
  if (writer->close() != AviStatus::kOk) std::abort();
  std::unique_ptr<AviStream> stream;
  std::unique_ptr<AviFrameReader> reader;
  if (open_avi_stream(files.ops(), "rle.avi", kStreamTypeVideo, 0, &stream) != AviStatus::kOk ||
      AviFrameReader::open(*stream, builtin_frame_codecs(), &reader) != AviStatus::kOk)
    std::abort();
  int64_t frame = 0;
  for (auto _ : state) {
    const uint8_t* packed;
    size_t size;
    // Frames are asked for in order, so each delta frame follows the frame it is coded against;
    // after frame 47 the index wraps to frame 0, a key frame.
    if (reader->frame(frame, &packed, &size) != AviStatus::kOk) state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(packed);
    frame = (frame + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rle8_640x480_AviLayer);

void BM_Rle8_640x480_KeyFrameDecoderAlone(benchmark::State& state) {
  // Frame 0 is a key frame, coded without a previous picture.
  const std::vector<uint8_t>& codes = rle_movie().frames[0];
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
  for (auto _ : state) {
    // Decodes the whole picture into the same buffer each time, with a row stride of kWidth.
    decode_rle8(codes.data(), codes.size(), pixels.data(), kWidth, kHeight, kWidth);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  // The compressed size of that frame, shown beside the rate.
  state.counters["code bytes"] = double(codes.size());
}
BENCHMARK(BM_Rle8_640x480_KeyFrameDecoderAlone);

}  // namespace

BENCHMARK_MAIN();
