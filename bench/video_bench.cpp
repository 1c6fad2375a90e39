// The block kernels, plain and vector; frame decoding of a construct-mode stream with a realistic
// block mix at 640 x 480 with each kernel table; and frame decoding of the encoder's test
// sequence at 640 x 480 and 1280 x 720 at the default quality, beside libtheora decoding the
// same frames encoded by its own encoder at the same bitrate (when libtheora is installed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/video/frame_decoder.h"
#include "decoder/video/video_format.h"
#include "tools/common/decoded_picture.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"

#ifdef ZERVA_HAVE_LIBTHEORA
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#endif

namespace {

using namespace zerva::video;
namespace blocks = zrvenc::blocks;

// The plain table, or the best this processor has (SSE2, and AVX2 for the transforms).
VideoKernels kernels_for(bool vector) {
  // Starts with the plain table; when vector is false that table is returned as it is, otherwise
  // the table chosen from the detected processor features is returned instead.
  VideoKernels k;
  plain_video_kernels(&k);
  return vector ? select_video_kernels(zerva::detected_cpu_features()) : k;
}

// Fixed inputs for one kernel call. A 64 x 64 plane is filled with 90, and kernels both write into
// it and read their reference from it. Blocks of coefficients, residue and pixels come from a
// generator seeded with 1, so every run and both tables see the same data.
struct KernelInputs {
  std::vector<uint8_t> plane = std::vector<uint8_t>(64 * 64, 90);
  // Aligned to 16 bytes, the width of an SSE2 register, so the vector table is handed blocks on
  // that boundary.
  alignas(16) int16_t coefficients[64] = {};
  alignas(16) int8_t residue[64] = {};
  alignas(16) uint8_t pixels[64] = {};
  uint8_t patterns[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KernelInputs() {
    std::mt19937 rng(1);
    for (int i = 0; i < 64; ++i) {
      // Only the first ten coefficients get values, each in -32..31 (rng() % 64 minus 32); the
      // other 54 stay zero, as in a sparse quantised block.
      coefficients[i] = static_cast<int16_t>(i < 10 ? static_cast<int>(rng() % 64) - 32 : 0);
      residue[i] = static_cast<int8_t>(rng());
      pixels[i] = static_cast<uint8_t>(rng());
    }
    // Set after the loop, so the first coefficient is always 700 whatever the generator drew for
    // it.
    coefficients[0] = 700;
  }
};

// Values of the benchmark's first argument, chosen between in BM_Kernel's switch.
enum KernelId { kIdctPut, kIdctAdd, kIdctPutDoubled, kCopy, kResidue, kPattern, kPutDoubled };

void BM_Kernel(benchmark::State& state) {
  // range(1) is the vector argument: 0 times the plain table, 1 the processor's best.
  const VideoKernels k = kernels_for(state.range(1) != 0);
  KernelInputs in;
  // Factors from the intra table at index 4, passed to each of the three IDCT kernels.
  const int32_t* f = quantiser_tables().intra[4].data();
  // The destination starts at row 8, column 8 and the reference at row 24, column 24, both with a
  // stride of 64. The two 8 x 8 areas therefore never overlap and stay inside the 4096-byte plane.
  uint8_t* d = in.plane.data() + 64 * 8 + 8;
  const uint8_t* r = in.plane.data() + 64 * 24 + 24;
  // Each iteration writes the same destination area again, so later calls start from what earlier
  // ones left there.
  for (auto _ : state) {
    switch (state.range(0)) {
      case kIdctPut: k.idct_put(in.coefficients, f, d, 64); break;
      case kIdctAdd: k.idct_add(in.coefficients, f, d, 64, r, 64); break;
      case kIdctPutDoubled: k.idct_put_doubled(in.coefficients, f, d, 64); break;
      case kCopy: k.copy_block(d, 64, r, 64); break;
      case kResidue: k.residue_add(d, 64, r, 64, in.residue); break;
      case kPattern: k.pattern_block(d, 64, 3, 4, in.patterns); break;
      case kPutDoubled: k.put_doubled(d, 64, in.pixels); break;
    }
    // Makes the writes to the plane count as observed, so the compiler cannot drop a kernel call
    // whose output nothing reads.
    benchmark::ClobberMemory();
  }
}
// ArgsProduct registers every pairing: seven kernels times two tables gives fourteen runs.
BENCHMARK(BM_Kernel)
    ->ArgNames({"kernel", "vector"})
    ->ArgsProduct({{kIdctPut, kIdctAdd, kIdctPutDoubled, kCopy, kResidue, kPattern, kPutDoubled}, {0, 1}});

// A plane of random blocks in proportions like those of camera material: mostly skips, motion
// and inter blocks, some intra, a few palette and residue blocks.
zrvenc::PlaneSpec realistic_plane(std::mt19937& rng, uint32_t width, uint32_t height, bool key) {
  // One block is appended per 8 x 8 area, left to right and then top to bottom, so the block order
  // follows the plane's raster order.
  zrvenc::PlaneSpec plane;
  // percent picks the block kind, offset a motion vector component in -6..6, small a coefficient
  // or adjustment in -12..12, and colour a value in 1..255.
  std::uniform_int_distribution<int> percent(0, 99), offset(-6, 6), small(-12, 12), colour(1, 255);
  auto coefficients = [&](int count) {
    std::array<int16_t, 64> c{};
    // Each of count values lands at a random position. The first four go within 1..9 and the rest
    // anywhere in 1..63; position 0 is never set. Collisions overwrite, and a draw of 0 writes
    // zero, so fewer than count entries may end up nonzero.
    for (int n = 0; n < count; ++n) c[1 + rng() % (n < 4 ? 9 : 63)] = static_cast<int16_t>(small(rng));
    return c;
  };
  for (uint32_t y = 0; y < height; y += 8)
    for (uint32_t x = 0; x < width; x += 8) {
      int dx = offset(rng), dy = offset(rng);
      // A vector whose displaced block would leave the plane is dropped. For example, at x = 632
      // in a 640-wide plane, dx = 3 gives 632 + 3 + 8 = 643 > 640, so dx becomes 0.
      if (int(x) + dx < 0 || x + dx + 8 > width) dx = 0;
      if (int(y) + dy < 0 || y + dy + 8 > height) dy = 0;
      int p = percent(rng);
      // Key planes squeeze p into 60..99, which rules out skip and motion blocks (the only kinds
      // below 48). Inter blocks can still appear: p = 10 becomes 60 + 400/100 = 64. Another
      // example: p = 50 becomes 80, an intra block.
      if (key) p = 60 + p * 40 / 100;
      // For non-key planes the cumulative thresholds give 30 % skip, 18 % motion, 20 % inter, 18 %
      // intra, 5 % fill, 3 % pattern, 2 % residue and 4 % raw.
      if (p < 30) plane.blocks.push_back(blocks::skip());
      else if (p < 48) plane.blocks.push_back(blocks::motion(dx, dy));
      else if (p < 68) plane.blocks.push_back(blocks::inter(dx, dy, static_cast<int16_t>(small(rng) * 4), coefficients(6), 3));
      else if (p < 86) plane.blocks.push_back(blocks::intra(static_cast<uint16_t>(800 + small(rng) * 20), coefficients(10), 3));
      else if (p < 91) plane.blocks.push_back(blocks::fill(static_cast<uint8_t>(colour(rng))));
      else if (p < 94) plane.blocks.push_back(blocks::pattern(20, 200, {1, 3, 7, 15, 31, 63, 127, 255}));
      else if (p < 96) plane.blocks.push_back(blocks::residue(dx, dy, {}));
      else {
        // Sixty-four values, one per pixel of the 8 x 8 block, each in 1..255.
        std::vector<uint8_t> raw(64);
        for (auto& v : raw) v = static_cast<uint8_t>(colour(rng));
        plane.blocks.push_back(blocks::raw(raw));
      }
    }
  return plane;
}

// Thirty packets and their total size in bytes; the total feeds the per-frame bitrate counter.
struct Sequence {
  std::vector<std::vector<uint8_t>> packets;
  size_t bytes = 0;
};

const Sequence& sequence() {
  // Built on first use as a function-local static, so the building stays outside every timed loop.
  // The generator seeded with 640 makes the packets the same in every run.
  static const Sequence s = [] {
    Sequence seq;
    std::mt19937 rng(640);
    for (int frame = 0; frame < 30; ++frame) {
      zrvenc::VideoPacketSpec recipe;
      recipe.width = 640;
      recipe.height = 480;
      // Only frame 0 draws key-plane mixes. The two colour planes are half size each way, 320 x
      // 240.
      recipe.luma = realistic_plane(rng, 640, 480, frame == 0);
      recipe.colour1 = realistic_plane(rng, 320, 240, frame == 0);
      recipe.colour2 = realistic_plane(rng, 320, 240, frame == 0);
      std::vector<uint8_t> packet;
      std::string error = zrvenc::write_video_packet(recipe, &packet);
      // A failed write is reported on stderr without stopping; the packet is still stored and
      // counted.
      if (!error.empty()) std::fprintf(stderr, "video_bench: %s\n", error.c_str());
      seq.bytes += packet.size();
      seq.packets.push_back(std::move(packet));
    }
    return seq;
  }();
  return s;
}

void BM_Decode640x480(benchmark::State& state) {
  const VideoKernels k = kernels_for(state.range(0) != 0);
  const Sequence& seq = sequence();
  tools::DecodedPicture picture(640, 480, true, false);
  size_t frame = 0;
  for (auto _ : state) {
    // Cycles through the 30 packets in order; after the last one it wraps to frame 0, which was
    // built with key-plane mixes.
    const auto& packet = seq.packets[frame++ % seq.packets.size()];
    // The block map is zeroed before each frame. This fill sits inside the timed loop, so its cost
    // is part of every measured decode.
    std::fill(picture.block_map(), picture.block_map() + picture.map().size(), 0);
    benchmark::DoNotOptimize(decode_frame_video_with(k, picture.buffers(), picture.block_map(), picture.map_row_length(),
                                                     packet.data(), static_cast<uint32_t>(packet.size()), 0, 0,
                                                     picture.streams()));
  }
  // kIsRate divides the iteration count by the elapsed time, giving frames decoded per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Mean packet size in kilobits: total bytes times 8, divided by 1000, divided by 30 packets. For
  // example, 300000 bytes give 80.
  state.counters["kbit_per_frame"] = static_cast<double>(seq.bytes) * 8 / 1000 / static_cast<double>(seq.packets.size());
}
BENCHMARK(BM_Decode640x480)->ArgNames({"vector"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The test sequence at the default quality: two seconds, so two key frames with the default
// key-frame interval. Encoded once per size, outside the timed loops.
constexpr uint32_t kSequenceFrames = 60;

// One encoded run of the test sequence: the packets, each frame's converted planes kept for
// libtheora, the encoder's movie flags that the decoder is given, and the total packet bytes.
struct EncodedSequence {
  uint32_t width = 0, height = 0;
  std::vector<zrvenc::PlaneSet> sources;  // the frames as planes, for the other codec
  std::vector<std::vector<uint8_t>> packets;
  uint32_t movie_flags = 0;
  size_t bytes = 0;

  double bits_per_second() const {
    // Mean bytes per frame, times 8, times the frame rate. For example, 60 packets totalling
    // 600000 bytes at a rate of 30 give 600000 * 8 * 30 / 60 = 2.4 Mbit/s.
    return static_cast<double>(bytes) * 8 * zrvenc::kTestSequenceRate / static_cast<double>(packets.size());
  }
};

const EncodedSequence& test_sequence(uint32_t width, uint32_t height) {
  // Kept per width and height for the whole process. operator[] creates an empty entry on the
  // first request, and an entry that already has packets returns at once. std::map keeps
  // references to entries valid when other sizes are added later.
  static std::map<std::pair<uint32_t, uint32_t>, EncodedSequence> encoded;
  EncodedSequence& seq = encoded[{width, height}];
  if (!seq.packets.empty()) return seq;
  zrvenc::EncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.rate_numerator = zrvenc::kTestSequenceRate;
  zrvenc::VideoEncoder encoder(settings);
  seq.width = width;
  seq.height = height;
  // Stored for decode_frame_video_with, which BM_DecodeTestSequence passes these flags to where
  // the construct stream passes 0.
  seq.movie_flags = encoder.movie_flags();
  for (uint32_t n = 0; n < kSequenceFrames; ++n) {
    // Each frame is generated as BGRA, converted to planes with the encoder's settings, then
    // encoded; the row stride is four bytes per pixel.
    zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n, width, height);
    zrvenc::PlaneSet planes;
    zrvenc::convert_bgra(picture.bytes.data(), size_t{width} * 4, settings, &planes);
    zrvenc::FrameSpec frame;
    std::string error = encoder.encode_planes(planes, &frame);
    if (!error.empty()) std::fprintf(stderr, "video_bench: %s\n", error.c_str());
    seq.bytes += frame.video.size();
    seq.packets.push_back(std::move(frame.video));
    seq.sources.push_back(std::move(planes));
  }
  return seq;
}

// Decodes the sequence in order, over and over; the first frame is a key frame, so each pass
// starts afresh.
void BM_DecodeTestSequence(benchmark::State& state) {
  // range(0) and range(1) are width and height, range(2) the vector flag.
  const VideoKernels k = kernels_for(state.range(2) != 0);
  const EncodedSequence& seq =
      test_sequence(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  tools::DecodedPicture picture(seq.width, seq.height, true, false);
  size_t frame = 0;
  for (auto _ : state) {
    // Wraps from frame 59 back to frame 0, the key frame the comment above relies on.
    const auto& packet = seq.packets[frame++ % seq.packets.size()];
    std::fill(picture.block_map(), picture.block_map() + picture.map().size(), 0);
    benchmark::DoNotOptimize(decode_frame_video_with(k, picture.buffers(), picture.block_map(), picture.map_row_length(),
                                                     packet.data(), static_cast<uint32_t>(packet.size()), 0,
                                                     seq.movie_flags, picture.streams()));
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Fixed for the size, computed from the cached packets, not from the timing.
  state.counters["kbit_per_s"] = seq.bits_per_second() / 1000;
}
BENCHMARK(BM_DecodeTestSequence)
    ->ArgNames({"w", "h", "vector"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMicrosecond);

#ifdef ZERVA_HAVE_LIBTHEORA
// The same frames through libtheora's encoder, asked for our bitrate, with our key-frame interval.
// Its rate control overshoots a short sequence, so the request is corrected until the bitrate it
// delivers is within 2 % of ours.
struct TheoraSequence {
  // Header packets from th_encode_flushheader, then every packet th_encode_packetout hands out.
  // Their bytes are copied into storage because libtheora's packets point into the encoder, which
  // th_encode_free releases.
  std::vector<ogg_packet> headers;
  std::vector<ogg_packet> frames;
  std::vector<std::vector<unsigned char>> storage;
  size_t bytes = 0;
};

ogg_packet keep_packet(const ogg_packet& in, TheoraSequence* seq) {
  // Copies the packet's bytes, then returns a copy of the packet whose data pointer is redirected
  // to those bytes.
  seq->storage.emplace_back(in.packet, in.packet + in.bytes);
  ogg_packet out = in;
  out.packet = seq->storage.back().data();
  return out;
}

double bits_per_second(const TheoraSequence& seq) {
  // Same formula as EncodedSequence::bits_per_second, so the two bitrates compare directly.
  return static_cast<double>(seq.bytes) * 8 * zrvenc::kTestSequenceRate / static_cast<double>(seq.frames.size());
}

void theora_encode(const EncodedSequence& ours, int target_bitrate, TheoraSequence* out) {
  TheoraSequence& seq = *out;
  // Resets the output, so each retry from theora_sequence starts with no headers, frames or bytes.
  seq = {};
  // Room for twice the frame count plus 8 kept packets.
  seq.storage.reserve(ours.packets.size() * 2 + 8);
  th_info info;
  th_info_init(&info);
  // Theora's frame size must be a multiple of 16, and (n + 15) & ~15 rounds up to one: 480 and 720
  // stay as they are, while 1080 would become 1088. The picture size keeps the true size.
  info.frame_width = (ours.width + 15) & ~15u;
  info.frame_height = (ours.height + 15) & ~15u;
  info.pic_width = ours.width;
  info.pic_height = ours.height;
  info.fps_numerator = zrvenc::kTestSequenceRate;
  info.fps_denominator = 1;
  info.pixel_fmt = TH_PF_420;
  info.colorspace = TH_CS_ITU_REC_470BG;
  info.target_bitrate = target_bitrate;
  info.quality = 0;
  // Six granule bits for frames since the last key frame allow key frames up to 64 frames apart.
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  int key_interval = static_cast<int>(zrvenc::kDefaultKeyInterval);
  // Forces libtheora to use the same key-frame interval as our encoder's default.
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &key_interval, sizeof key_interval);
  th_comment comment;
  th_comment_init(&comment);
  // th_encode_flushheader returns a positive value while header packets remain, and each one is
  // kept.
  ogg_packet packet;
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) seq.headers.push_back(keep_packet(packet, &seq));
  for (size_t n = 0; n < ours.sources.size(); ++n) {
    // Our planes: luma, Cr, Cb; libtheora's buffer: Y, Cb, Cr.
    const zrvenc::PlaneSet& planes = ours.sources[n];
    // Source plane for each of libtheora's three slots; the comment above gives the two orders.
    const int order[3] = {zerva::kPlaneLuma, zerva::kPlaneColour2, zerva::kPlaneColour1};
    th_ycbcr_buffer buffer;
    for (int p = 0; p < 3; ++p) {
      const zrvenc::EncoderPlane& plane = planes[static_cast<size_t>(order[p])];
      buffer[p].width = static_cast<int>(plane.width);
      buffer[p].height = static_cast<int>(plane.height);
      // The stride equals the width, treating each plane's pixels as rows with no padding.
      buffer[p].stride = static_cast<int>(plane.width);
      buffer[p].data = const_cast<unsigned char*>(plane.pixels.data());
    }
    th_encode_ycbcr_in(encoder, buffer);
    // The second argument flags the final frame so the encoder can finish the stream. Packets are
    // drained in a loop, since one input need not give exactly one packet.
    while (th_encode_packetout(encoder, n + 1 == ours.sources.size(), &packet) > 0) {
      seq.bytes += static_cast<size_t>(packet.bytes);
      seq.frames.push_back(keep_packet(packet, &seq));
    }
  }
  th_encode_free(encoder);
  th_comment_clear(&comment);
  th_info_clear(&info);
}

const TheoraSequence& theora_sequence(const EncodedSequence& ours) {
  static std::map<std::pair<uint32_t, uint32_t>, TheoraSequence> encoded;
  TheoraSequence& seq = encoded[{ours.width, ours.height}];
  if (!seq.frames.empty()) return seq;
  // Up to six encodes, each scaling the request by wanted / delivered. For example, wanting 1000
  // kbit/s, a request of 1000 that delivers 1250 leads to a next request of 1000 * 1000 / 1250 =
  // 800. After six tries the last encode is kept, whatever its rate.
  const double wanted = ours.bits_per_second();
  double target = wanted;
  for (int attempt = 0; attempt < 6; ++attempt) {
    theora_encode(ours, static_cast<int>(target), &seq);
    const double delivered = bits_per_second(seq);
    if (std::abs(delivered - wanted) <= 0.02 * wanted) break;
    target *= wanted / delivered;
  }
  return seq;
}

void BM_TheoraDecodeTestSequence(benchmark::State& state) {
  const EncodedSequence& ours =
      test_sequence(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  const TheoraSequence& seq = theora_sequence(ours);
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_info_init(&info);
  th_comment_init(&comment);
  // Headers are fed in order; the last ones fill setup, which th_decode_alloc needs.
  for (ogg_packet header : seq.headers) th_decode_headerin(&info, &comment, &setup, &header);
  th_dec_ctx* decoder = th_decode_alloc(&info, setup);
  // libtheora allows the setup to be freed once the decoder has been allocated.
  th_setup_free(setup);
  size_t frame = 0;
  for (auto _ : state) {
    // A copy, because th_decode_packetin takes a non-const packet. The index wraps to frame 0, a
    // key frame.
    ogg_packet packet = seq.frames[frame++ % seq.frames.size()];
    ogg_int64_t granule;
    th_decode_packetin(decoder, &packet, &granule);
    th_ycbcr_buffer buffer;
    // Only the luma pointer is kept afterwards; the pixels are not read.
    th_decode_ycbcr_out(decoder, buffer);
    benchmark::DoNotOptimize(buffer[0].data);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbit_per_s"] = bits_per_second(seq) / 1000;
  // Frames libtheora's rate control dropped (empty packets: the previous picture again).
  state.counters["dropped"] = static_cast<double>(
      std::count_if(seq.frames.begin(), seq.frames.end(), [](const ogg_packet& p) { return p.bytes == 0; }));
  th_decode_free(decoder);
  th_comment_clear(&comment);
  th_info_clear(&info);
}
// Same two sizes as BM_DecodeTestSequence, sharing its cached encodes through test_sequence.
BENCHMARK(BM_TheoraDecodeTestSequence)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
