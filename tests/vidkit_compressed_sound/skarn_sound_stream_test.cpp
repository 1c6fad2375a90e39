// The Skarn sound stream coder on its own: the quality tables, and streams written from PCM and
// read back with the Skarn sound decoder, lossless at step 0 and within the error limit otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "packet_reader.h"
#include "test_sound.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/skarn/sound_part.h"
#include "vidkit/output/compressed_sound/quality.h"
#include "vidkit/output/compressed_sound/skarn_sound_stream.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace {

namespace cs = vidkit::compressed_sound;

TEST(QualityTables, MasksAndInterpolatedLimits) {
  struct Case {
    uint32_t step, bits, mask, limit;
  } cases[] = {
      {0, 8, 0xFF, 0},        {4, 8, 0xFF, 0},        {9, 8, 0xFF, 0},  // 0 + (1 - 0) * 9 / 10
      {50, 8, 0xF8, 6},       {55, 8, 0xF8, 7},       {99, 8, 0xE0, 31},
      {0, 16, 0xFFFF, 0},     {15, 16, 0xFFFC, 6},    {47, 16, 0xFFC0, 108},
      {99, 16, 0xF800, 2969}, {104, 16, 0xFFFF, 1},  // the step is taken modulo 100
  };
  for (const Case& c : cases) {
    cs::DeltaQuantiser q = cs::delta_quantiser(c.step, c.bits);
    EXPECT_EQ(q.mask, c.mask) << c.step << " " << c.bits;
    EXPECT_EQ(q.limit, c.limit) << c.step << " " << c.bits;
  }
}

struct Stream {
  std::vector<uint8_t> bytes;
  bool written = false;
};

Stream encode(const std::vector<uint8_t>& pcm, cs::PcmFormat format, cs::DeltaQuantiser q) {
  vidkit::MemoryFiles files;
  QELFile* out = vidkit::bit_file_create(files.ops(), 4096, "s", false);
  HuffEncoder* encoders[4];
  for (auto& e : encoders) e = HuffOpen(1);
  Stream stream;
  stream.written = cs::write_skarn_sound(pcm.data(), uint32_t(pcm.size()), format, q, encoders, out);
  QELFileClose(out);
  for (auto* e : encoders) HuffClose(e);
  stream.bytes = files.bytes("s");
  return stream;
}

std::vector<uint8_t> decode(const Stream& stream, uint32_t unpacked, vidkit::skarn::SoundStreamFormat* format = nullptr) {
  std::vector<uint8_t> workspace(vidkit::skarn::kSoundWorkspaceBytes);
  std::vector<uint8_t> pcm(unpacked, 0xEE);
  auto result = vidkit::skarn::decode_sound_part(stream.bytes.data(), stream.bytes.size(), unpacked, workspace.data(),
                                                 pcm.data(), format);
  EXPECT_EQ(result, vidkit::skarn::SoundResult::kDecoded);
  return pcm;
}

std::string name_of(cs::PcmFormat f) { return std::to_string(f.bits) + "-bit " + (f.channels == 2 ? "stereo" : "mono"); }

// Every format, lossless and lossy steps, packets of one, two and many frames.
TEST(SkarnSoundStream, RoundTripsWithinTheErrorLimit) {
  const cs::PcmFormat formats[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}};
  const uint32_t steps[] = {0, 4, 37, 50, 99};
  const uint32_t frame_counts[] = {1, 2, 3000};
  for (cs::PcmFormat format : formats) {
    for (uint32_t step : steps) {
      for (uint32_t frames : frame_counts) {
        SCOPED_TRACE(name_of(format) + " step " + std::to_string(step) + " frames " + std::to_string(frames));
        std::vector<uint8_t> pcm = test_sound::music(frames, 22050, format.bits, format.channels, step + frames);
        cs::DeltaQuantiser q = cs::delta_quantiser(step, format.bits);
        Stream stream = encode(pcm, format, q);
        ASSERT_TRUE(stream.written);
        vidkit::skarn::SoundStreamFormat seen;
        std::vector<uint8_t> back = decode(stream, uint32_t(pcm.size()), &seen);
        EXPECT_TRUE(seen.has_data);
        EXPECT_EQ(seen.stereo, format.channels == 2);
        EXPECT_EQ(seen.sixteen_bit, format.bits == 16);
        if (q.limit == 0)
          EXPECT_EQ(back, pcm);
        else
          EXPECT_LE(test_sound::largest_error(pcm, back, format.bits), int32_t(q.limit));
        // The first sample frame is exact whatever the step.
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + format.frame_bytes(), back.begin()));
      }
    }
  }
}

// Samples that wrap: 8-bit deltas across 0/255 and 16-bit ones across -32768/32767, and noise
// covering the whole range, where masked deltas overshoot and must fall back to exact ones.
TEST(SkarnSoundStream, WrappingAndFullRangeSamplesStayWithinTheLimit) {
  std::mt19937 random(7);
  for (uint32_t bits : {8u, 16u}) {
    for (uint32_t step : {0u, 60u, 99u}) {
      std::vector<uint8_t> pcm;
      for (int i = 0; i < 4000; ++i) {
        uint32_t v = (i % 3 == 0) ? 0 : (i % 3 == 1) ? 0xFFFF : random();
        pcm.push_back(uint8_t(v));
        if (bits == 16) pcm.push_back(uint8_t(v >> 8 ^ (i % 5 == 0 ? 0x80 : 0)));
      }
      cs::PcmFormat format{bits, 2};
      cs::DeltaQuantiser q = cs::delta_quantiser(step, bits);
      Stream stream = encode(pcm, format, q);
      ASSERT_TRUE(stream.written);
      std::vector<uint8_t> back = decode(stream, uint32_t(pcm.size()));
      EXPECT_LE(test_sound::largest_error(pcm, back, bits), int32_t(q.limit)) << bits << " " << step;
      if (step == 0) EXPECT_EQ(back, pcm);
    }
  }
}

// A 16-bit mono packet of one frame: the header's 3 bits, two single-leaf trees of delta 0
// (presence, leaf, value, closing bit: 11 bits each), the sample high byte first: 41 bits.
TEST(SkarnSoundStream, OneFrameGivesSingleLeafTreesAndReversedBytes) {
  std::vector<uint8_t> pcm = {0x34, 0x12};
  Stream stream = encode(pcm, {16, 1}, cs::delta_quantiser(0, 16));
  ASSERT_TRUE(stream.written);
  ASSERT_EQ(stream.bytes.size(), 6u);
  EXPECT_EQ(stream.bytes[0] & 7, 5);  // data, mono, 16-bit
  // Bits 25-32 hold the high byte, 33-40 the low byte; the rest of the last byte is zero.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(stream.bytes[i]) << (8 * i);
  EXPECT_EQ((bits >> 25) & 0xFF, 0x12u);
  EXPECT_EQ((bits >> 33) & 0xFF, 0x34u);
  EXPECT_EQ(bits >> 41, 0u);
  EXPECT_EQ(decode(stream, 2), pcm);
  // The same frame repeated: U may be any number of frames, every delta 0.
  EXPECT_EQ(decode(stream, 8), std::vector<uint8_t>({0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12}));
}

TEST(SkarnSoundStream, HeaderBitsForEachFormat) {
  const struct {
    cs::PcmFormat format;
    uint32_t header;
  } cases[] = {{{8, 1}, 1}, {{8, 2}, 3}, {{16, 1}, 5}, {{16, 2}, 7}};
  for (const auto& c : cases) {
    std::vector<uint8_t> pcm = test_sound::music(10, 22050, c.format.bits, c.format.channels);
    Stream stream = encode(pcm, c.format, cs::delta_quantiser(0, c.format.bits));
    ASSERT_FALSE(stream.bytes.empty());
    EXPECT_EQ(stream.bytes[0] & 7u, c.header) << name_of(c.format);
  }
}

// Counts growing like the Fibonacci numbers make the deepest tree; past 30 bits the counts are
// halved until every code fits.
std::vector<uint32_t> fibonacci_counts(int n) {
  std::vector<uint32_t> counts(256, 0);
  uint32_t a = 1, b = 1;
  for (int i = 0; i < n; ++i) {
    counts[i] = a;
    uint32_t next = a + b;
    a = b;
    b = next;
  }
  return counts;
}

TEST(SkarnSoundStream, CodeLengthsAreLimitedToThirtyBits) {
  std::vector<uint32_t> counts = fibonacci_counts(34);
  EXPECT_GT(cs::longest_code(counts.data()), 30u);
  cs::limit_code_lengths(counts.data());
  EXPECT_LE(cs::longest_code(counts.data()), 30u);
  for (int i = 0; i < 34; ++i) EXPECT_GE(counts[i], 1u);  // no symbol loses its leaf

  std::vector<uint32_t> shallow = fibonacci_counts(20);
  std::vector<uint32_t> kept = shallow;
  cs::limit_code_lengths(kept.data());
  EXPECT_EQ(kept, shallow);  // counts that fit are left alone
}

// A whole stream whose deltas would need codes of more than 30 bits still decodes exactly.
TEST(SkarnSoundStream, DeepDeltaStatisticsStillRoundTrip) {
  std::vector<uint32_t> counts = fibonacci_counts(33);
  std::vector<uint8_t> pcm = {0};
  uint8_t sample = 0;
  for (int d = 32; d >= 0; --d)
    for (uint32_t n = 0; n < counts[d]; ++n) pcm.push_back(sample += uint8_t(d));
  Stream stream = encode(pcm, {8, 1}, cs::delta_quantiser(0, 8));
  ASSERT_TRUE(stream.written);
  EXPECT_EQ(decode(stream, uint32_t(pcm.size())), pcm);
}

}  // namespace
