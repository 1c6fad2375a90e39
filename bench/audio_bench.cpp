// Audio: decoding and encoding speed as multiples of real time for 44100 Hz stereo, with both
// transforms, libvorbis decoding the same sound coded at a similar bit rate, and what stereo
// coding keeps of channels with different content, beside libvorbis at the same bit rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/audio/audio_decoder.h"
#include "tests/audio/stereo_measure.h"
#include "tests/audio/test_signals.h"
#include "tools/zrvenc/audio_track.h"
#include "vidkit/output/audio_encoder.h"

#if ZERVA_BENCH_VORBIS
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#endif

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kChannels = 2;
constexpr double kSeconds = 10;
constexpr int kQualityStep = 10;

// Speech over a chord, with the channels differing a little.
const std::vector<int16_t>& bench_sound() {
  static const std::vector<int16_t> sound = [] {
    using zerva::test::Signal;
    std::vector<int16_t> speech = zerva::test::make_signal(Signal::kSpeech, kRate, kChannels, kSeconds);
    std::vector<int16_t> chirp = zerva::test::make_signal(Signal::kChirp, kRate, kChannels, kSeconds);
    std::vector<int16_t> mixed(speech.size());
    for (size_t i = 0; i < mixed.size(); ++i) {
      double t = static_cast<double>(i / kChannels) / kRate;
      double chord = 2500 * (std::sin(2 * 3.14159265 * 220 * t) + std::sin(2 * 3.14159265 * 277.2 * t) +
                             std::sin(2 * 3.14159265 * (i % 2 ? 329.6 : 330.6) * t));
      mixed[i] = static_cast<int16_t>(std::clamp(speech[i] * 0.7 + chord + chirp[i] * 0.1, -32768.0, 32767.0));
    }
    return mixed;
  }();
  return sound;
}

const zrvenc::AudioTrack& bench_track(bool alternative) {
  static zrvenc::AudioTrack tracks[2];
  zrvenc::AudioTrack& track = tracks[alternative];
  if (track.packets.empty()) {
    zrvenc::AudioTrackOptions options;
    options.rate = kRate;
    options.channels = kChannels;
    options.alternative = alternative;
    options.quality_step = kQualityStep;
    const auto& sound = bench_sound();
    zrvenc::encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track);
  }
  return track;
}

size_t coded_bytes(const zrvenc::AudioTrack& track) {
  size_t bytes = 0;
  for (const auto& p : track.packets) bytes += p.data.size();
  return bytes;
}

void report(benchmark::State& state, double bytes_per_pass) {
  state.counters["realtime_x"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbit_s"] = bytes_per_pass * 8 / kSeconds / 1000;
}

void BM_ZervaDecode(benchmark::State& state) {
  bool alternative = state.range(0);
  const zrvenc::AudioTrack& track = bench_track(alternative);
  zerva::AudioDecoder* decoder = zerva::audio_decoder_create(kRate, kChannels, alternative);
  std::vector<uint8_t> out(kRate * kChannels * 2);
  for (auto _ : state) {
    for (const auto& packet : track.packets) {
      if (packet.empty) continue;
      zerva::audio_decode_into(decoder, packet.data.data(), packet.data.size(), packet.decoded_bytes, out.data(),
                               static_cast<uint32_t>(out.size()), false);
    }
    benchmark::DoNotOptimize(out.data());
  }
  zerva::audio_decoder_destroy(decoder);
  report(state, static_cast<double>(coded_bytes(track)));
}
BENCHMARK(BM_ZervaDecode)->ArgName("alternative")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZervaEncode(benchmark::State& state) {
  bool alternative = state.range(0);
  const auto& sound = bench_sound();
  size_t bytes = 0;
  for (auto _ : state) {
    zrvenc::AudioTrackOptions options;
    options.rate = kRate;
    options.channels = kChannels;
    options.alternative = alternative;
    options.quality_step = kQualityStep;
    zrvenc::AudioTrack track;
    zrvenc::encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track);
    bytes = coded_bytes(track);
  }
  report(state, static_cast<double>(bytes));
}
BENCHMARK(BM_ZervaEncode)->ArgName("alternative")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if ZERVA_BENCH_VORBIS

struct VorbisStream {
  std::vector<std::vector<uint8_t>> packets;  // three headers, then audio
  std::vector<ogg_int64_t> granules;
  size_t audio_bytes = 0;
};

// Interleaved sound coded by libvorbis in its average bit rate mode; below the lowest average
// rate libvorbis offers, at its lowest quality (the stream's own rate tells how far off that is).
VorbisStream vorbis_encode(const std::vector<int16_t>& sound, uint32_t rate, uint32_t channels, long bitrate) {
  VorbisStream s;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init(&info, static_cast<long>(channels), static_cast<long>(rate), -1, bitrate, -1) != 0) {
    vorbis_info_clear(&info);
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), -0.1f) != 0) {
      vorbis_info_clear(&info);
      return s;
    }
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_packet header[3];
  vorbis_analysis_headerout(&dsp, &comment, &header[0], &header[1], &header[2]);
  for (auto& h : header) {
    s.packets.emplace_back(h.packet, h.packet + h.bytes);
    s.granules.push_back(h.granulepos);
  }
  auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet p;
      while (vorbis_bitrate_flushpacket(&dsp, &p)) {
        s.packets.emplace_back(p.packet, p.packet + p.bytes);
        s.granules.push_back(p.granulepos);
        s.audio_bytes += static_cast<size_t>(p.bytes);
      }
    }
  };
  const size_t frames = sound.size() / channels;
  for (size_t at = 0; at < frames; at += 4096) {
    size_t n = std::min<size_t>(4096, frames - at);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
      for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = sound[(at + i) * channels + c] / 32768.0f;
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return s;
}

// The bench sound coded by libvorbis at the bit rate the Zerva track came out at.
const VorbisStream& vorbis_stream() {
  static const VorbisStream stream = vorbis_encode(
      bench_sound(), kRate, kChannels, static_cast<long>(coded_bytes(bench_track(false)) * 8 / kSeconds));
  return stream;
}

ogg_packet as_packet(const VorbisStream& s, size_t i) {
  ogg_packet p{};
  p.packet = const_cast<unsigned char*>(s.packets[i].data());
  p.bytes = static_cast<long>(s.packets[i].size());
  p.b_o_s = i == 0;
  p.e_o_s = i + 1 == s.packets.size();
  p.granulepos = s.granules[i];
  p.packetno = static_cast<ogg_int64_t>(i);
  return p;
}

// Decodes the whole stream, handing each run of decoded samples (per channel, n of them) to
// `deliver`.
template <class Deliver>
void vorbis_decode_each(const VorbisStream& s, Deliver deliver) {
  if (s.packets.size() < 3) return;
  vorbis_info info;
  vorbis_info_init(&info);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (size_t i = 0; i < 3; ++i) {
    ogg_packet p = as_packet(s, i);
    vorbis_synthesis_headerin(&info, &comment, &p);
  }
  vorbis_dsp_state dsp;
  vorbis_synthesis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  for (size_t i = 3; i < s.packets.size(); ++i) {
    ogg_packet p = as_packet(s, i);
    if (vorbis_synthesis(&block, &p) == 0) vorbis_synthesis_blockin(&dsp, &block);
    float** pcm;
    int n;
    while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
      n = deliver(pcm, n);
      vorbis_synthesis_read(&dsp, n);
    }
  }
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
}

int16_t vorbis_sample(float value) {
  return static_cast<int16_t>(std::clamp(std::nearbyint(value * 32768.0f), -32768.0f, 32767.0f));
}

// The whole stream decoded to 16-bit interleaved samples.
std::vector<int16_t> vorbis_decode(const VorbisStream& s, uint32_t channels) {
  std::vector<int16_t> out;
  vorbis_decode_each(s, [&](float** pcm, int n) {
    for (int k = 0; k < n; ++k)
      for (uint32_t c = 0; c < channels; ++c) out.push_back(vorbis_sample(pcm[c][k]));
    return n;
  });
  return out;
}

#endif

// Stereo sound with different content per channel at 44100 Hz: per quality step, the bit rate
// and each channel's signal-to-noise ratio with the standard transform (std_), with the
// alternative transform (alt_), with each channel coded alone as mono (mono_), and with libvorbis
// at the standard transform's bit rate (vorbis_). leak_db: the most of one channel that the coding
// error of the other follows, relative to that channel's own energy (for a silent channel, to the
// other's). A silent channel's SNR reads 200 when it stays silent, -200 when it does not.
void BM_StereoQuality(benchmark::State& state) {
  using zerva::test::StereoSignal;
  const auto kind = static_cast<StereoSignal>(state.range(0));
  const int step = static_cast<int>(state.range(1));
  constexpr double kStereoSeconds = 4;
  const std::vector<int16_t> sound = zerva::test::make_stereo_signal(kind, kRate, kStereoSeconds);
  const std::vector<int16_t> original[2] = {zerva::test::channel_of(sound, 0), zerva::test::channel_of(sound, 1)};
  zerva::test::CodedSound standard;
  for (auto _ : state) standard = zerva::test::code_and_decode(sound, kRate, 2, false, step);
  state.SetLabel(zerva::test::stereo_signal_name(kind));
  auto kbit_s = [&](uint64_t bytes) { return static_cast<double>(bytes) * 8 / kStereoSeconds / 1000; };
  auto per_channel = [&](const std::vector<int16_t>& decoded, const std::string& prefix) {
    double leak = -200;
    for (uint32_t c = 0; c < 2; ++c) {
      std::vector<int16_t> channel = zerva::test::channel_of(decoded, c);
      channel.resize(original[c].size());
      state.counters[prefix + (c ? "R_snr" : "L_snr")] = zerva::test::snr_db(original[c], channel);
      leak = std::max(leak, zerva::test::leak_db(channel, original[c], original[1 - c]));
    }
    state.counters[prefix + "leak_db"] = leak;
  };
  state.counters["std_kbit_s"] = kbit_s(standard.coded_bytes);
  per_channel(standard.decoded, "std_");
  zerva::test::CodedSound alternative = zerva::test::code_and_decode(sound, kRate, 2, true, step);
  state.counters["alt_kbit_s"] = kbit_s(alternative.coded_bytes);
  per_channel(alternative.decoded, "alt_");
  std::vector<int16_t> mono_pair(sound.size());
  uint64_t mono_bytes = 0;
  for (uint32_t c = 0; c < 2; ++c) {
    zerva::test::CodedSound mono = zerva::test::code_and_decode(original[c], kRate, 1, false, step);
    mono_bytes += mono.coded_bytes;
    for (size_t i = 0; i < mono.decoded.size(); ++i) mono_pair[2 * i + c] = mono.decoded[i];
  }
  state.counters["mono_kbit_s"] = kbit_s(mono_bytes);
  per_channel(mono_pair, "mono_");
#if ZERVA_BENCH_VORBIS
  VorbisStream vorbis = vorbis_encode(sound, kRate, 2, static_cast<long>(kbit_s(standard.coded_bytes) * 1000));
  state.counters["vorbis_kbit_s"] = kbit_s(vorbis.audio_bytes);
  per_channel(vorbis_decode(vorbis, 2), "vorbis_");
#endif
}
BENCHMARK(BM_StereoQuality)->ArgNames({"signal", "step"})->ArgsProduct({{0, 1, 2}, {0, 25, 50, 75}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

#if ZERVA_BENCH_VORBIS

// Decoding to 16-bit interleaved samples, as the Zerva decoder delivers them.
void BM_VorbisDecode(benchmark::State& state) {
  const VorbisStream& s = vorbis_stream();
  std::vector<int16_t> out(8192 * kChannels);
  for (auto _ : state) {
    vorbis_decode_each(s, [&](float** pcm, int n) {
      n = std::min(n, 8192);
      for (int k = 0; k < n; ++k)
        for (uint32_t c = 0; c < kChannels; ++c) out[k * kChannels + c] = vorbis_sample(pcm[c][k]);
      return n;
    });
    benchmark::DoNotOptimize(out.data());
  }
  report(state, static_cast<double>(s.audio_bytes));
}
BENCHMARK(BM_VorbisDecode)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
