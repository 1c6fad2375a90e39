// Frames per second through GFileGet:
// - a 640 x 480 Zerva movie to 32-bit frames, beside the decoder's own ZervaDecodeFrame plus
//   ZervaCopyFrame loop on the same file (goal: the reader at most 10 % slower). BM_ReaderOverhead
//   is the comparison that holds on a busy machine: it alternates one frame of each loop, times
//   each frame in CPU time of this thread, and reports both rates and the overhead as counters;
//   the separate BM_DecoderLoop and BM_GFileGet/mode:0 give the same figures when the machine is
//   quiet;
// - the same movie scaled to 320 x 240 with the cubic filter;
// - 8-bit frames with a palette analysis every 30 frames;
// - a numbered sequence of 640 x 480 PNG files through GFileGet, beside loading the same files
//   with libpng directly into 32-bit pictures (BM_PngSequenceOverhead alternates the two, as
//   BM_ReaderOverhead does).
// Every input is written in the setup, to the temporary folder, and read from the file cache.
#include <benchmark/benchmark.h>

#include <png.h>
#include <time.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/vidkit.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 60, kPngFiles = 30;

const std::string& movie_path() {
  static const std::string path = [] {
    const std::string name =
        (std::filesystem::temp_directory_path() / "vidkit_frame_reader_bench.zrv").string();
    zrvenc::EncoderSettings settings{.width = kWidth, .height = kHeight};
    zrvenc::VideoEncoder encoder(settings);
    zrvenc::MovieSpec movie = encoder.movie();
    for (uint32_t n = 0; n < kFrames; ++n) {
      zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n, kWidth, kHeight);
      zrvenc::FrameSpec frame;
      encoder.encode(picture.bytes.data(), size_t{kWidth} * 4, &frame);
      movie.frames.push_back(std::move(frame));
    }
    zrvenc::write_file(name, zrvenc::write_movie(movie));
    return name;
  }();
  return path;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The decoder's own loop: decode, copy to 32-bit (pixel format 5), next frame; the whole
// picture after each rewind, the changed blocks otherwise, as the frame reader copies.
class DecoderLoop {
 public:
  DecoderLoop() : movie_(vidkit::open_zerva_movie(movie_path().c_str(), kZervaNoReadingThread | kZervaAlpha)) {}
  ~DecoderLoop() { ZervaClose(movie_); }
  DecoderLoop(const DecoderLoop&) = delete;
  DecoderLoop& operator=(const DecoderLoop&) = delete;
  bool ok() const { return movie_ != nullptr; }

  void frame() {
    if (movie_->current_frame > movie_->frame_count) {
      ZervaGoto(movie_, 1, 0);
      whole_ = true;
    }
    ZervaDecodeFrame(movie_);
    vidkit::copy_zerva_frame(movie_, picture_.data(), int32_t(kWidth * 4), kHeight, 0, 0,
                             5 | (whole_ ? 0x80000000u : 0));
    whole_ = false;
    ZervaNextFrame(movie_);
    benchmark::DoNotOptimize(picture_.data());
  }

 private:
  ZervaMovie* movie_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
  bool whole_ = true;
};

// GFileGet with neutral picture settings, rewound at the end of the output.
class ReaderLoop {
 public:
  ReaderLoop(const std::string& name, uint32_t flags, int32_t width_code, int32_t height_code, int32_t analysed)
      : file_(GFileOpen(name.c_str(), flags, 0, 0, 0, 0, width_code, height_code, 0, 0, 0, 0, 0, 0, analysed, 0, 256,
                        0, 0, 0, nullptr, nullptr, nullptr)) {}
  ~ReaderLoop() { GFileClose(file_); }
  ReaderLoop(const ReaderLoop&) = delete;
  ReaderLoop& operator=(const ReaderLoop&) = delete;
  bool ok() const { return file_ != nullptr; }

  bool frame() {
    if (file_->output_frames_delivered >= file_->output_frame_count) GFileReset(file_);
    const bool delivered = GFileGet(file_, 0, 0, 0, 100, 1.0f, 0) != 0;
    benchmark::DoNotOptimize(file_->output_buffer);
    return delivered;
  }

 private:
  GFile* file_;
};

void BM_DecoderLoop(benchmark::State& state) {
  DecoderLoop loop;
  if (!loop.ok()) {
    state.SkipWithError("the movie does not open");
    return;
  }
  for (auto _ : state) loop.frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecoderLoop)->Unit(benchmark::kMillisecond);

enum Mode { kTrueColour, kScaledCubic, kEightBit };

void BM_GFileGet(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const int32_t width = mode == kScaledCubic ? 320 : 0, height = mode == kScaledCubic ? 240 : 0;
  // Flags 1: palette mode 0 (8-bit frames); the cubic filter is the default.
  ReaderLoop loop(movie_path(), mode == kEightBit ? 1 : 0, width, height, 30);
  if (!loop.ok()) {
    state.SkipWithError("GFileOpen failed");
    return;
  }
  for (auto _ : state)
    if (!loop.frame()) state.SkipWithError("GFileGet failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GFileGet)->ArgName("mode")->Arg(kTrueColour)->Arg(kScaledCubic)->Arg(kEightBit)->Unit(benchmark::kMillisecond);

// One frame of each loop per iteration, in alternating order so that neither always runs on the
// caches the other left; each frame timed in this thread's CPU time. The overhead of the second
// loop over the first is also given as the median over passes (`pass` frames each), which a burst
// of load on the machine moves less than the total.
template <typename First, typename Second>
void alternate(benchmark::State& state, uint32_t pass, const char* first_name, First&& first, const char* second_name,
               Second&& second) {
  for (uint32_t n = 0; n < pass; ++n) first(), second();  // files cached, buffers touched
  double first_total = 0, second_total = 0, first_pass = 0, second_pass = 0;
  std::vector<double> pass_ratios;
  uint64_t frames = 0;
  for (auto _ : state) {
    double first_time = 0, second_time = 0;
    const bool first_first = frames % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      const double start = thread_cpu_seconds();
      if ((k == 0) == first_first) {
        first();
        first_time = thread_cpu_seconds() - start;
      } else {
        second();
        second_time = thread_cpu_seconds() - start;
      }
    }
    first_total += first_time, second_total += second_time;
    first_pass += first_time, second_pass += second_time;
    if (++frames % pass == 0) {
      pass_ratios.push_back(second_pass / first_pass);
      first_pass = second_pass = 0;
    }
  }
  state.counters[first_name] = double(frames) / first_total;
  state.counters[second_name] = double(frames) / second_total;
  state.counters["overhead_pct"] = (second_total / first_total - 1) * 100;
  if (!pass_ratios.empty()) {
    std::nth_element(pass_ratios.begin(), pass_ratios.begin() + pass_ratios.size() / 2, pass_ratios.end());
    state.counters["median_pass_overhead_pct"] = (pass_ratios[pass_ratios.size() / 2] - 1) * 100;
  }
  state.SetItemsProcessed(state.iterations());
}

// Both loops read the same file.
void BM_ReaderOverhead(benchmark::State& state) {
  DecoderLoop decoder;
  ReaderLoop reader(movie_path(), 0, 0, 0, 30);
  if (!decoder.ok() || !reader.ok()) {
    state.SkipWithError("the movie does not open");
    return;
  }
  alternate(
      state, kFrames, "decoder_fps", [&] { decoder.frame(); }, "reader_fps", [&] { reader.frame(); });
}
BENCHMARK(BM_ReaderOverhead)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// ---- a numbered PNG sequence ----

std::string png_name(const std::string& folder, uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%04u.png", number);
  return folder + name;
}

bool write_png(const std::string& path, const zrvenc::BgraPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool written = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte of each BGRA pixel is dropped
    for (uint32_t y = 0; y < picture.height; ++y)
      png_write_row(png, picture.bytes.data() + size_t{y} * picture.width * 4);
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return written;
}

// Frames 1 to 30 of the test sequence as frame0001.png ... frame0030.png.
const std::string& png_folder() {
  static const std::string folder = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "vidkit_frame_reader_bench_png").string();
    std::filesystem::create_directories(path);
    for (uint32_t n = 1; n <= kPngFiles; ++n)
      if (!write_png(png_name(path, n), zrvenc::test_sequence_frame(n - 1, kWidth, kHeight))) return std::string();
    return path;
  }();
  return folder;
}

// The whole file into a 32-bit picture, blue first with a fourth byte of 0, as GFileGet
// delivers it.
bool load_png_directly(const std::string& path, std::vector<uint8_t>& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool loaded = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    picture.resize(row_bytes * height);
    for (uint32_t y = 0; y < height; ++y) png_read_row(png, picture.data() + y * row_bytes, nullptr);
    png_read_end(png, nullptr);
    loaded = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return loaded;
}

void BM_PngSequenceGFileGet(benchmark::State& state) {
  if (png_folder().empty()) {
    state.SkipWithError("the PNG files were not written");
    return;
  }
  ReaderLoop loop(png_folder() + "/frame????.png*1-30", 0, 0, 0, 30);
  if (!loop.ok()) {
    state.SkipWithError("GFileOpen failed");
    return;
  }
  for (auto _ : state)
    if (!loop.frame()) state.SkipWithError("GFileGet failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PngSequenceGFileGet)->Unit(benchmark::kMillisecond);

void BM_PngSequenceLibpng(benchmark::State& state) {
  if (png_folder().empty()) {
    state.SkipWithError("the PNG files were not written");
    return;
  }
  std::vector<uint8_t> picture;
  uint32_t number = 0;
  for (auto _ : state) {
    if (!load_png_directly(png_name(png_folder(), number % kPngFiles + 1), picture)) state.SkipWithError("load failed");
    ++number;
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PngSequenceLibpng)->Unit(benchmark::kMillisecond);

// The two above in alternating frames: libpng first, the reader's overhead second.
void BM_PngSequenceOverhead(benchmark::State& state) {
  if (png_folder().empty()) {
    state.SkipWithError("the PNG files were not written");
    return;
  }
  ReaderLoop reader(png_folder() + "/frame????.png*1-30", 0, 0, 0, 30);
  if (!reader.ok()) {
    state.SkipWithError("GFileOpen failed");
    return;
  }
  std::vector<uint8_t> picture;
  uint32_t number = 0;
  alternate(
      state, kPngFiles, "libpng_fps",
      [&] {
        load_png_directly(png_name(png_folder(), number++ % kPngFiles + 1), picture);
        benchmark::DoNotOptimize(picture.data());
      },
      "reader_fps", [&] { reader.frame(); });
}
BENCHMARK(BM_PngSequenceOverhead)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
