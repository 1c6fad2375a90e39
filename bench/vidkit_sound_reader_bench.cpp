// The sound reader's rate conversion: 16-bit stereo sound from a wave file in memory, 44100 to
// 22050 Hz (averaging) and 22050 to 44100 Hz (interpolation), and the same rate as a baseline;
// counted in output sample frames per second. Beside it, on the same samples in memory,
// libsamplerate's SRC_LINEAR and speexdsp's resampler at quality 0 (goal: at least as fast as
// SRC_LINEAR, which also converts 16-bit samples to and from floats).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/sound/sfile_state.h"

#ifdef ZERVA_HAVE_RESAMPLER_PEERS
#include <samplerate.h>
#include <speex/speex_resampler.h>
#endif

namespace {

using namespace vidkit::sound;

// Builds a canonical wave file: a RIFF header, a 16-byte fmt chunk for 16-bit stereo PCM at the
// given rate, and a data chunk of pseudo-random bytes.
std::vector<uint8_t> wave_file(uint32_t rate, uint32_t frames) {
  std::vector<uint8_t> w;
  // Appends v as four little-endian bytes.
  auto put32 = [&w](uint32_t v) {
    for (int b = 0; b < 4; ++b) w.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  // Four bytes a sample frame: two channels of two bytes.
  const uint32_t bytes = frames * 4;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after this field. That is "WAVE" (4), the fmt chunk with its
  // header (24) and the data header (8), so 36 plus the data.
  put32(36 + bytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  // The low half is format tag 1 (PCM) and the high half is two channels.
  put32(1 | 2u << 16);
  put32(rate);
  put32(rate * 4);
  // Block align 4 in the low half and 16 bits a sample in the high half.
  put32(4 | 16u << 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(bytes);
  uint32_t seed = 1;
  for (uint32_t i = 0; i < bytes; ++i) {
    // A linear congruential step; its top byte becomes each data byte.
    seed = seed * 1664525u + 1013904223u;
    w.push_back(static_cast<uint8_t>(seed >> 24));
  }
  return w;
}

void convert(benchmark::State& state, uint32_t from, uint32_t to) {
  vidkit::MemoryFiles files;
  // from * 2 frames is two seconds of input at the source rate.
  files.put("in.wav", wave_file(from, from * 2));
  OpenArguments arguments;
  // The requested output rate; it differs from the file's rate in the converting cases.
  arguments.rate = to;
  SFile* file = open_sound(files.ops(), "in.wav", arguments);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  // 65,536 bytes, at most 16,384 stereo frames a call.
  std::vector<uint8_t> out(1 << 16);
  uint64_t frames = 0;
  for (auto _ : state) {
    uint32_t got = get_sound(file, out.data(), static_cast<uint32_t>(out.size()));
    // Once the input is used up, get_sound returns 0. The file is reset and read again so each
    // iteration produces output; the reset is timed too.
    if (got == 0) {
      reset_sound(file);
      got = get_sound(file, out.data(), static_cast<uint32_t>(out.size()));
    }
    // get_sound returns bytes, and four bytes make one frame.
    frames += got / 4;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  close_sound(file);
}

void BM_Sound44100To22050(benchmark::State& state) { convert(state, 44100, 22050); }
void BM_Sound22050To44100(benchmark::State& state) { convert(state, 22050, 44100); }
void BM_Sound44100Unchanged(benchmark::State& state) { convert(state, 44100, 44100); }
BENCHMARK(BM_Sound44100To22050);
BENCHMARK(BM_Sound22050To44100);
BENCHMARK(BM_Sound44100Unchanged);

#ifdef ZERVA_HAVE_RESAMPLER_PEERS
std::vector<int16_t> stereo_samples(uint32_t frames) {
  // Two interleaved samples a frame; the top 16 bits of each step become a signed sample.
  std::vector<int16_t> samples(size_t{frames} * 2);
  uint32_t seed = 1;
  for (int16_t& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<int16_t>(seed >> 16);
  }
  return samples;
}

// SRC_LINEAR through the full interface, with the 16-bit conversions a caller of short samples needs.
void samplerate_linear(benchmark::State& state, uint32_t from, uint32_t to) {
  // Sized so one call yields about 32,768 output frames. 44100 to 22050 reads 65,536 frames, and
  // 22050 to 44100 reads 16,384.
  const uint32_t in_frames = 32768 * from / to;
  std::vector<int16_t> in = stereo_samples(in_frames);
  // Room for 32,768 stereo output frames plus 32 frames to spare.
  std::vector<float> in_float(in.size()), out_float(size_t{32768} * 2 + 64);
  std::vector<int16_t> out(out_float.size());
  int error = 0;
  SRC_STATE* converter = src_new(SRC_LINEAR, 2, &error);
  uint64_t frames = 0;
  for (auto _ : state) {
    // The short-to-float conversion is inside the loop, so its cost is timed as a caller of 16-bit
    // samples would pay it.
    src_short_to_float_array(in.data(), in_float.data(), static_cast<int>(in.size()));
    SRC_DATA data{};
    data.data_in = in_float.data();
    data.input_frames = in_frames;
    data.data_out = out_float.data();
    // output_frames is in frames, so the float count is halved: 65,600 / 2 = 32,800.
    data.output_frames = static_cast<long>(out_float.size() / 2);
    data.src_ratio = double(to) / from;
    src_process(converter, &data);
    // Only the frames actually generated are converted back to shorts.
    src_float_to_short_array(out_float.data(), out.data(), static_cast<int>(data.output_frames_gen * 2));
    frames += static_cast<uint64_t>(data.output_frames_gen);
    benchmark::DoNotOptimize(out.data());
  }
  src_delete(converter);
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void speex_quality0(benchmark::State& state, uint32_t from, uint32_t to) {
  const uint32_t in_frames = 32768 * from / to;
  std::vector<int16_t> in = stereo_samples(in_frames);
  std::vector<int16_t> out(size_t{32768} * 2 + 64);
  int error = 0;
  SpeexResamplerState* resampler = speex_resampler_init(2, from, to, 0, &error);
  uint64_t frames = 0;
  for (auto _ : state) {
    // speex_resampler_process_interleaved_int overwrites both lengths with the frames used and
    // produced, so they are reset each iteration.
    spx_uint32_t in_length = in_frames;
    spx_uint32_t out_length = static_cast<spx_uint32_t>(out.size() / 2);
    speex_resampler_process_interleaved_int(resampler, in.data(), &in_length, out.data(), &out_length);
    frames += out_length;
    benchmark::DoNotOptimize(out.data());
  }
  speex_resampler_destroy(resampler);
  state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_SrcLinear44100To22050(benchmark::State& state) { samplerate_linear(state, 44100, 22050); }
void BM_SrcLinear22050To44100(benchmark::State& state) { samplerate_linear(state, 22050, 44100); }
void BM_SpeexQuality0_44100To22050(benchmark::State& state) { speex_quality0(state, 44100, 22050); }
void BM_SpeexQuality0_22050To44100(benchmark::State& state) { speex_quality0(state, 22050, 44100); }
BENCHMARK(BM_SrcLinear44100To22050);
BENCHMARK(BM_SrcLinear22050To44100);
BENCHMARK(BM_SpeexQuality0_44100To22050);
BENCHMARK(BM_SpeexQuality0_22050To44100);
#endif

}  // namespace

BENCHMARK_MAIN();
