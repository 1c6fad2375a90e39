// The library's frame copy (code 5, 640 x 480, whole picture) against the player's build of the
// same converter set, and with MMX switched off (the plain routines).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/display/frame_copy.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/vidkit.h"

namespace {

// The size is fixed at 640 x 480. The copy buffer, its pitch and the copy rectangle are all
// derived from these two values.
constexpr uint32_t kWidth = 640, kHeight = 480;

// The one-frame movie is built on the first call only, because of the static lambda. Frame 12 of
// the test sequence is encoded with alpha and written out as complete movie bytes, so the encoding
// cost never falls inside a timed loop.
const std::vector<uint8_t>& movie_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    zrvenc::EncoderSettings settings{.width = kWidth, .height = kHeight, .alpha = true};
    zrvenc::VideoEncoder encoder(settings);
    zrvenc::MovieSpec movie = encoder.movie();
    zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(12, kWidth, kHeight);
    zrvenc::FrameSpec frame;
    encoder.encode(picture.bytes.data(), size_t{kWidth} * 4, &frame);
    movie.frames.push_back(std::move(frame));
    return zrvenc::write_movie(movie);
  }();
  return bytes;
}

enum Build { kPlayerBuild, kLibraryBuild, kLibraryWithoutMmx };

void BM_CopyCode5(benchmark::State& state) {
  // Each registered Arg is one Build value, turned back into the enum here.
  const auto build = static_cast<Build>(state.range(0));
  zerva::set_decoder_profile(build == kPlayerBuild ? zerva::DecoderProfile::kPlayer : zerva::DecoderProfile::kLibrary);
  // The second argument is VIDKIT_CPU_MMX only for kLibraryWithoutMmx and 0 for the other two
  // builds.
  ZervaControlPlatformFeatures(0xFFFFFFFFu, build == kLibraryWithoutMmx ? VIDKIT_CPU_MMX : 0);
  std::unique_ptr<ZervaMovie, void (*)(ZervaMovie*)> movie(
      ZervaOpen(reinterpret_cast<const char*>(movie_bytes().data()), kZervaInMemory | kZervaAlpha), ZervaClose);
  // One frame is decoded before the loop, so that every timed iteration measures copying alone.
  ZervaDecodeFrame(movie.get());
  std::vector<uint8_t> out(size_t{kWidth} * kHeight * 4);
  // Pixels are packed tightly at 4 bytes each: the pitch is 640 * 4 = 2560 bytes, and the buffer
  // is 2560 * 480 = 1,228,800 bytes.
  const int32_t pitch = int32_t(kWidth) * 4;
  for (auto _ : state) {
    // The player build takes explicit source and destination rectangles with the whole-rectangle
    // flag. Both library builds go through vidkit::copy_zerva_frame with the same BGRA format.
    if (build == kPlayerBuild)
      ZervaCopyFrame(movie.get(), out.data(), pitch, kHeight, 0, 0, 0, 0, kWidth, kHeight,
                     zerva::kFormatBgra | zerva::kCopyWholeRectangle);
    else
      vidkit::copy_zerva_frame(movie.get(), out.data(), pitch, kHeight, 0, 0, zerva::kFormatBgra);
    benchmark::DoNotOptimize(out.data());
  }
  // The label names the converter picked for BGRA under the features enabled at this point, so the
  // output shows which routine ran.
  state.SetLabel(zerva::converter_name(zerva::kFormatBgra, true, zerva::enabled_cpu_features()));
  state.SetItemsProcessed(state.iterations());
  // The 0 setting is put back after the run, so the next argument does not start with MMX switched
  // off.
  ZervaControlPlatformFeatures(0xFFFFFFFFu, 0);
}
BENCHMARK(BM_CopyCode5)->Arg(kPlayerBuild)->Arg(kLibraryBuild)->Arg(kLibraryWithoutMmx)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
