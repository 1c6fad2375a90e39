// Encoder mode on the 640 x 480 test sequence at 30 frames per second: encoding speed and, per
// quality setting, the bitrate and the luma PSNR of the encoder's picture (which the decoder
// reproduces exactly) against the source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"

namespace {

// Ninety frames, three seconds at the sequence's 30 frames a second.
constexpr uint32_t kFrames = 90;

const std::vector<zrvenc::BgraPicture>& sequence() {
  // Built once on first call and shared by every quality setting, so making the frames is never
  // timed.
  static const std::vector<zrvenc::BgraPicture> frames = [] {
    std::vector<zrvenc::BgraPicture> f;
    for (uint32_t n = 0; n < kFrames; ++n)
      f.push_back(zrvenc::test_sequence_frame(n, zrvenc::kTestSequenceWidth, zrvenc::kTestSequenceHeight));
    return f;
  }();
  return frames;
}

void BM_EncodeTestSequence(benchmark::State& state) {
  zrvenc::EncoderSettings settings;
  settings.width = zrvenc::kTestSequenceWidth;
  settings.height = zrvenc::kTestSequenceHeight;
  settings.rate_numerator = zrvenc::kTestSequenceRate;
  settings.quality = static_cast<int>(state.range(0));
  const auto& frames = sequence();
  uint64_t bytes = 0;
  double error = 0;
  uint64_t pixels = 0;
  for (auto _ : state) {
    // A new encoder each iteration, so no state carries over from an earlier pass.
    zrvenc::VideoEncoder encoder(settings);
    bytes = 0;
    error = 0;
    pixels = 0;
    for (const zrvenc::BgraPicture& picture : frames) {
      zrvenc::FrameSpec frame;
      encoder.encode(picture.bytes.data(), size_t{picture.width} * 4, &frame);
      bytes += frame.video.size();
      // The error measurement is left out of the timing; only encode calls count toward fps.
      state.PauseTiming();
      zrvenc::PlaneSet source;
      // The source goes through the same conversion with the same settings, so plane 0 is luma to
      // compare with the reconstruction.
      zrvenc::convert_bgra(picture.bytes.data(), size_t{picture.width} * 4, settings, &source);
      const zrvenc::EncoderPlane& luma = encoder.reconstruction()[0];
      for (uint32_t y = 0; y < settings.height; ++y)
        for (uint32_t x = 0; x < settings.width; ++x) {
          double d = luma.pixels[size_t{y} * luma.width + x] - source[0].pixels[size_t{y} * luma.width + x];
          error += d * d;
        }
      pixels += size_t{settings.width} * settings.height;
      state.ResumeTiming();
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  // Bits divided by the sequence's length in seconds (kFrames / kTestSequenceRate), then by 1000.
  state.counters["kbit_s"] = static_cast<double>(bytes) * 8 / (static_cast<double>(kFrames) / zrvenc::kTestSequenceRate) / 1000;
  // PSNR is 10 log10(255² × pixels / summed squared error). A mean error of 10 gives about 38.1
  // dB. max(error, 1.0) keeps identical pictures from dividing by zero.
  state.counters["luma_psnr_db"] = 10 * std::log10(255.0 * 255.0 * static_cast<double>(pixels) / std::max(error, 1.0));
}
// One iteration per quality, since each pass encodes the whole sequence and measures it.
BENCHMARK(BM_EncodeTestSequence)->Arg(25)->Arg(50)->Arg(zrvenc::kDefaultQuality)->Arg(90)->Arg(100)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
