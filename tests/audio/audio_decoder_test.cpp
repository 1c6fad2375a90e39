// The audio decoder on blocks written field by field: layout per rate and transform, the
// coefficient runs and band quantisers, float fields, channel order, the cross-fade, packets and
// 8-bit output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "decoder/audio/audio_decoder.h"
#include "decoder/core/movie_format.h"
#include "vidkit/output/audio_bit_writer.h"

namespace zerva {
namespace {

// A block written field by field.
class Block {
 public:
  // A 64 KiB buffer is enough for every block these tests write. The alternative transform's block
  // begins with two extra bits.
  explicit Block(bool alternative) : bytes_(1 << 16), bits_(bytes_.data(), bytes_.size()) {
    if (alternative) bits_.write(3, 2);  // ignored by the decoder, whatever it holds
  }
  Block& float_field(uint32_t power, uint32_t mantissa, bool negative = false) {
    // 29 bits: the power in bits 0 to 4, the 23-bit mantissa above it and the sign in bit 28,
    // worth m × 2^(p − 23).
    bits_.write(power | mantissa << 5 | (negative ? 1u << 28 : 0u), 29);
    return *this;
  }
  // A value that the field holds exactly: |v| < 2^15, whole.
  Block& whole(int32_t v) {
    // p is the bit count of |v|. For 32000, p = 15 and the mantissa is 32000 << 8, so m × 2^(15 −
    // 23) gives back 32000. For 0 both fields are 0.
    uint32_t m = static_cast<uint32_t>(std::abs(v)), p = 0;
    while ((1u << p) <= m) ++p;
    return float_field(p, m << (23 - p), v < 0);
  }
  Block& indexes(const std::vector<uint32_t>& index) {
    // One 8-bit quantiser index per band, in band order.
    for (uint32_t i : index) bits_.write(i, 8);
    return *this;
  }
  // Run flag 1, a 4-bit position in the decoder's run-length table, then four zero bits.
  Block& zero_run(uint32_t length_position) {  // length from the run table
    bits_.write(1, 1);
    bits_.write(length_position, 4);
    bits_.write(0, 4);
    return *this;
  }
  // Flag 0 with width 0: eight zero coefficients and no value bits.
  Block& zero_group() {
    bits_.write(0, 1);
    bits_.write(0, 4);
    return *this;
  }
  Block& group(int width, const std::vector<int>& values) {  // one group of 8
    bits_.write(0, 1);
    bits_.write(static_cast<uint32_t>(width), 4);
    for (int v : values) {
      // Each magnitude takes width bits, and only a nonzero value is followed by its sign bit.
      bits_.write(static_cast<uint32_t>(std::abs(v)), width);
      if (v) bits_.write(v < 0, 1);
    }
    return *this;
  }
  // Zero runs up to coefficient n.
  Block& zeros_to_end(uint32_t from, uint32_t n) {
    // Each run at table position 15 is counted here as 512 coefficients. From 2 up to 1024 that
    // takes two runs.
    for (uint32_t j = from; j < n; j += 512) zero_run(15);
    return *this;
  }
  std::vector<uint8_t> bytes() {
    // Flushes the pending bits; the result is the block's length in bytes.
    size_t size = bits_.finish();
    return {bytes_.begin(), bytes_.begin() + static_cast<long>(size)};
  }

 private:
  std::vector<uint8_t> bytes_;
  AudioBitWriter bits_;
};

std::vector<int16_t> decode(AudioDecoder* d, const std::vector<uint8_t>& block) {
  AudioBlockOutput out = audio_decode_block(d, block.data(), block.size());
  // A well-formed block must be used up exactly. The sample count is half the byte count.
  EXPECT_EQ(out.consumed, block.size());
  return {out.samples, out.samples + out.bytes / 2};
}

struct LayoutCase {
  uint32_t rate, channels;
  bool alternative;
  uint32_t n, block_bytes, bands;
};

TEST(AudioLayoutTest, BlockSizesAndBandCountsFollowRateChannelsAndTransform) {
  const LayoutCase cases[] = {
      {44100, 2, false, 4096, 8192, 25}, {44100, 1, true, 2048, 4096, 25}, {44100, 2, true, 2048, 8192, 25},
      {22050, 1, false, 1024, 2048, 23}, {22050, 2, false, 2048, 4096, 25}, {22050, 1, true, 1024, 2048, 23},
      {21999, 1, false, 512, 1024, 23},  {8000, 1, false, 512, 1024, 18},   {48000, 2, false, 4096, 8192, 25},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, alternative " << c.alternative);
    AudioLayout l = audio_layout(c.rate, c.channels, c.alternative);
    EXPECT_EQ(l.transform_size, c.n);
    EXPECT_EQ(l.block_bytes, c.block_bytes);
    // Each case's overlap is a sixteenth of the block. For 44100 Hz stereo that is 512 of 8192
    // bytes, leaving the 7680 delivered bytes checked below.
    EXPECT_EQ(l.overlap_bytes, c.block_bytes / 16);
    EXPECT_EQ(l.band_count, c.bands);
    EXPECT_EQ(l.band_start[l.band_count], c.n / 2);
    AudioDecoder* d = audio_decoder_create(c.rate, c.channels, c.alternative);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->band_boundaries[0], 1u) << "coefficients 0 and 1 belong to no band";
    EXPECT_EQ(d->band_count, c.bands);
    audio_decoder_destroy(d);
  }
  EXPECT_EQ(audio_layout(44100, 2, false).delivered_bytes(), 7680u);
}

TEST(AudioLayoutTest, QuantiserSteps) {
  const float* q = audio_quantisers();
  EXPECT_EQ(q[0], 1.0f);
  EXPECT_EQ(q[1], 1.1651987f);
  EXPECT_EQ(q[95], 2032357.0f);
}

// 22050 Hz mono, standard transform: N = 1024, output scale 1/16, 64 overlap samples.
constexpr uint32_t kRate = 22050;
constexpr uint32_t kN = 1024;
// 23 bands at 22050 Hz, all at index 0, whose step q[0] is 1.0.
const std::vector<uint32_t> kZeroIndexes(23, 0);

// A block whose only nonzero coefficients are c0 and c1; everything from coefficient 2 on is zero
// runs.
std::vector<uint8_t> dc_block(int32_t c0, int32_t c1 = 0) {
  return Block(false).whole(c0).whole(c1).indexes(kZeroIndexes).zeros_to_end(2, kN).bytes();
}

TEST(AudioDecoderTest, ConstantBlocksAndTheCrossFade) {
  AudioDecoder* d = audio_decoder_create(kRate, 1, false);
  // s[t] = c0 / 2, times 2 / sqrt(1024): 32000 gives 1000.
  std::vector<int16_t> first = decode(d, dc_block(32000));
  // (2048 − 128) / 2 = 960 samples: the block minus the overlap held back for the next block.
  ASSERT_EQ(first.size(), 960u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], 1000) << "the first block is not blended, " << i;
  std::vector<int16_t> second = decode(d, dc_block(-32000));
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(second[i], static_cast<int16_t>(std::floor((1000.0 * (64 - i) - 1000.0 * i) / 64))) << i;
  for (size_t i = 64; i < second.size(); ++i) ASSERT_EQ(second[i], -1000) << i;
  // A tail of -1 fading into 0 stays at -1: the blend rounds toward minus infinity.
  decode(d, dc_block(-32));
  std::vector<int16_t> faded = decode(d, dc_block(0));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(faded[i], -1) << i;
  EXPECT_EQ(faded[64], 0);
  audio_decoder_destroy(d);
}

TEST(AudioDecoderTest, ChannelOrderOfBothTransforms) {
  // Standard stereo: one spectrum of the interleaved samples; c1 alternates the sign.
  AudioDecoder* standard = audio_decoder_create(kRate, 2, false);  // N = 2048, scale 2/sqrt(2048)
  std::vector<uint8_t> block = Block(false).whole(20000).whole(-12000).indexes(std::vector<uint32_t>(25, 0))
                                   .zeros_to_end(2, 2048).bytes();
  std::vector<int16_t> out = decode(standard, block);
  double scale = 2 / std::sqrt(2048.0);
  // Even samples get (c0 + c1) / 2 = (20000 − 12000) / 2 = 4000 and odd ones (c0 − c1) / 2 =
  // 16000. Scaled by 2 / sqrt(2048), about 0.0442, they give 177 and 707.
  EXPECT_EQ(out[0], std::lrint(4000 * scale));
  EXPECT_EQ(out[1], std::lrint(16000 * scale));
  // The pattern repeats for the whole block, so index 1000 is a left sample again.
  EXPECT_EQ(out[1000], out[0]);
  EXPECT_EQ(out[1001], out[1]);
  audio_decoder_destroy(standard);

  // Alternative stereo: one cosine transform per channel, left then right, interleaved.
  AudioDecoder* alternative = audio_decoder_create(kRate, 2, true);  // N = 1024 per channel
  Block b(true);
  b.whole(16000).whole(0).indexes(kZeroIndexes).zeros_to_end(2, kN);
  b.whole(-8000).whole(0).indexes(kZeroIndexes).zeros_to_end(2, kN);
  out = decode(alternative, b.bytes());
  ASSERT_EQ(out.size(), 2u * 960);
  for (size_t i = 0; i < out.size(); i += 2) {
    // Each channel's transform scales by 1/16: 16000 / 16 = 1000 and −8000 / 16 = −500.
    ASSERT_EQ(out[i], 1000) << i;
    ASSERT_EQ(out[i + 1], -500) << i;
  }
  audio_decoder_destroy(alternative);
}

TEST(AudioDecoderTest, FloatFieldsWithLargePowersScaleTheSameWay) {
  AudioDecoder* d = audio_decoder_create(kRate, 1, false);
  // m x 2^(p - 23) = 8192 x 2 = 16384, which comes out as 16384 / 2 / 16 = 512.
  std::vector<uint8_t> block =
      Block(false).float_field(24, 8192).whole(0).indexes(kZeroIndexes).zeros_to_end(2, kN).bytes();
  // The output is constant, so any sample can stand for the block.
  EXPECT_EQ(decode(d, block)[5], 512);
  audio_decoder_destroy(d);
}

// Band k starts at coefficient 2 x (edge_k x 512 / 11025): band 3 at 26, band 4 at 36.
std::vector<uint8_t> band_block(uint32_t band3_index) {
  std::vector<uint32_t> index(23);
  // Band k gets index 2k + 1, so band 4 uses q[9] while band 3's index comes from the argument.
  for (uint32_t k = 0; k < 23; ++k) index[k] = 2 * k + 1;
  index[3] = band3_index;
  Block b(false);
  b.whole(0).whole(0).indexes(index);
  b.zero_run(0);     // 2 .. 17, through the starts of bands 1 and 2
  b.zero_group();    // 18 .. 25
  b.group(3, {1, -2, 3, 0, -4, 5, 6, -7});  // 26 .. 33: band 3
  b.group(4, {9, -1, 2, 3, 0, 15, -8, 4});  // 34 .. 41: 34, 35 in band 3, the rest in band 4
  b.zeros_to_end(42, kN);
  return b.bytes();
}

TEST(AudioDecoderTest, CoefficientsTakeTheStepOfTheirBandAcrossZeroRuns) {
  const float* q = audio_quantisers();
  std::vector<double> c(kN, 0.0);
  const int band3[] = {1, -2, 3, 0, -4, 5, 6, -7, 9, -1};
  const int band4[] = {2, 3, 0, 15, -8, 4};
  // The expected spectrum: each coefficient times the step of its band's index.
  for (int i = 0; i < 10; ++i) c[26 + i] = band3[i] * static_cast<double>(q[7]);
  for (int i = 0; i < 6; ++i) c[36 + i] = band4[i] * static_cast<double>(q[9]);
  AudioDecoder* d = audio_decoder_create(kRate, 1, false);
  std::vector<int16_t> out = decode(d, band_block(7));
  const double pi = 3.14159265358979323846;
  for (uint32_t t = 0; t < out.size(); t += 7) {
    double s = 0;
    for (uint32_t k = 1; k < kN / 2; ++k)
      s += c[2 * k] * std::cos(2 * pi * k * t / kN) + c[2 * k + 1] * std::sin(2 * pi * k * t / kN);
    ASSERT_NEAR(out[t], s / 16, 1.0) << t;
  }
  audio_decoder_destroy(d);

  // Indexes of 96 and more mean 95.
  AudioDecoder* high = audio_decoder_create(kRate, 1, false);
  AudioDecoder* top = audio_decoder_create(kRate, 1, false);
  // Two fresh decoders, so neither has a tail to blend from.
  EXPECT_EQ(decode(high, band_block(200)), decode(top, band_block(95)));
  audio_decoder_destroy(high);
  audio_decoder_destroy(top);
}

struct Collected {
  std::vector<uint8_t> bytes;
  int calls = 0;
};

// A sink for audio_decode_blocks: it appends each delivered piece and counts the calls.
void collect(void* context, const uint8_t* bytes, uint32_t count) {
  auto* c = static_cast<Collected*>(context);
  c->bytes.insert(c->bytes.end(), bytes, bytes + count);
  ++c->calls;
}

TEST(AudioDecoderTest, PacketsStopAtTheirDecodedByteCount) {
  std::vector<uint8_t> blocks = dc_block(32000);
  std::vector<uint8_t> more = dc_block(-32000);
  blocks.insert(blocks.end(), more.begin(), more.end());

  // A count of 0 decodes nothing and leaves the decoder as it was: the next block is still
  // the first and is not blended.
  AudioDecoder* d = audio_decoder_create(kRate, 1, false);
  Collected none;
  EXPECT_EQ(audio_decode_blocks(d, blocks.data(), blocks.size(), 0, collect, &none), 0u);
  EXPECT_EQ(none.calls, 0);
  Collected got;
  // The first block delivers 1920 bytes and the second is cut after 100, giving two calls and 2020
  // bytes.
  EXPECT_EQ(audio_decode_blocks(d, blocks.data(), blocks.size(), 1920 + 100, collect, &got), 2020u);
  ASSERT_EQ(got.calls, 2);
  ASSERT_EQ(got.bytes.size(), 2020u);
  int16_t first, cut;
  std::memcpy(&first, got.bytes.data(), 2);
  std::memcpy(&cut, got.bytes.data() + 1920, 2);
  EXPECT_EQ(first, 1000);
  // Byte 1920 is the second block's first sample. At fade position 0 it still equals the first
  // block's tail of 1000.
  EXPECT_EQ(cut, 1000) << "the second block starts from the first block's tail";

  // A count beyond the packet's blocks stops when the blocks run out.
  Collected short_packet;
  // A count of 2^30 asks for more than the packet holds, and the result stays at 3840, two blocks
  // of 1920 bytes.
  EXPECT_EQ(audio_decode_blocks(d, blocks.data(), blocks.size() - 4, 1u << 30, collect, &short_packet), 3840u);
  audio_decoder_destroy(d);
}

TEST(AudioDecoderTest, LinearOutputIn16And8Bits) {
  // −8000 / 2 / 16 = −250, stored little-endian as 0x06, 0xFF.
  std::vector<uint8_t> block = dc_block(-8000);  // -250 = 0xFF06
  AudioDecoder* d16 = audio_decoder_create(kRate, 1, false);
  AudioDecoder* d8 = audio_decoder_create(kRate, 1, false);
  std::vector<uint8_t> out(4000, 0xAA);
  // The 1000-byte capacity stops the output halfway through the block.
  EXPECT_EQ(audio_decode_into(d16, block.data(), block.size(), 1920, out.data(), 1000, false), 1000u);
  EXPECT_EQ(out[0], 0x06);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[1000], 0xAA) << "nothing beyond the capacity";
  std::fill(out.begin(), out.end(), 0xAA);
  EXPECT_EQ(audio_decode_into(d8, block.data(), block.size(), 1920, out.data(), 4000, true), 960u);
  EXPECT_EQ(out[0], (0xFF + 128) & 0xFF) << "high byte + 128";
  // Each 8-bit sample is one byte, so 960 samples fill 960 bytes. 0xFF + 128 wraps to 127.
  EXPECT_EQ(out[959], 127);
  EXPECT_EQ(out[960], 0xAA);
  audio_decoder_destroy(d16);
  audio_decoder_destroy(d8);
}

TEST(AudioPacketTest, LengthWordsInAFramePacket) {
  // Track 0 silent this frame, track 1 with 12 bytes, then a broken third packet.
  std::vector<uint8_t> frame(4 + 4 + 12 + 4);
  store_le32(frame.data(), 0);
  store_le32(frame.data() + 4, 12);
  store_le32(frame.data() + 8, 1920);
  store_le32(frame.data() + 20, 3);
  const uint8_t* end = frame.data() + frame.size();
  AudioPacket p;
  ASSERT_TRUE(read_audio_packet(frame.data(), end, &p));
  EXPECT_TRUE(p.empty);
  ASSERT_TRUE(read_audio_packet(p.next, end, &p));
  EXPECT_FALSE(p.empty);
  EXPECT_EQ(p.decoded_bytes, 1920u);
  EXPECT_EQ(p.blocks, frame.data() + 12);
  EXPECT_EQ(p.blocks_size, 8u);
  EXPECT_EQ(p.next, frame.data() + 20);
  // The word at 20 holds 3.
  EXPECT_FALSE(read_audio_packet(p.next, end, &p)) << "a length below 4 leaves no room for the count";
  store_le32(frame.data() + 20, 0);
  EXPECT_TRUE(read_audio_packet(frame.data() + 20, end, &p));
  // 4 + 4 + 17 = 25 bytes would pass the 24-byte frame's end.
  store_le32(frame.data() + 4, 17);
  EXPECT_FALSE(read_audio_packet(frame.data() + 4, end, &p)) << "longer than the frame";
}

}  // namespace
}  // namespace zerva
