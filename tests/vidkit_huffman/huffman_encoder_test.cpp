// The Huffman encoder through its exports: trees written bit for bit, codes, escapes, failures,
// and round trips read back with a plain reading of the tree format.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reference_reader.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace {

using reference::BitReader;

// Exercises the Huffman encoder through its exported calls. HuffInitStats and HuffAddStat gather
// counts, HuffStartEncode builds and writes the tree and returns a size or -1, HuffEncode writes
// codes, and HuffInitLasts resets the recent-value slots at each frame. Output wraps a bit file
// over in-memory files so that tests can read bit positions and the final bytes, and EncoderCase
// opens encoders onto it and closes them after each test. Tests inspect encoder fields directly,
// where codes holds counts before a tree and code values after it, and they decode the bytes with
// the reference reader to check round trips.
struct Output {
  vidkit::MemoryFiles files;
  QELFile* file = vidkit::bit_file_create(files.ops(), 4096, "out", false);
  ~Output() {
    if (file) QELFileClose(file);
  }
  // Bits written so far: whole bytes times 8, plus the bit position in the current byte.
  uint64_t bits() { return QELFileGetPos(file) * 8 + QELFileBitPos(file); }
  std::vector<uint8_t> bytes() {
    // Closing flushes the last partial byte into the memory file. The pointer is then cleared so
    // that the destructor does not close the file a second time.
    QELFileClose(file);
    file = nullptr;
    return files.bytes("out");
  }
};

struct EncoderCase : ::testing::Test {
  Output out;
  // Every encoder opened here writes to the same out.file, so bits from several encoders in one
  // test follow each other in a single stream.
  HuffEncoder* open(bool byte_mode) {
    HuffEncoder* encoder = HuffOpen(byte_mode ? 1 : 0);
    EXPECT_NE(encoder, nullptr);
    HuffInitStats(encoder);
    HuffSetOutput(encoder, out.file);
    encoders.push_back(encoder);
    return encoder;
  }
  void TearDown() override {
    for (HuffEncoder* e : encoders) HuffClose(e);
  }
  std::vector<HuffEncoder*> encoders;
};

// A word stream in frames: statistics, tree, codes, each frame starting with HuffInitLasts.
int32_t encode_frames(HuffEncoder* encoder, const std::vector<std::vector<uint32_t>>& frames) {
  // Makes two passes over the same frames: counts first, then codes. Calling HuffInitLasts at each
  // frame in both passes keeps the recent-value slots identical while counting and while encoding,
  // so the escape uses that are counted match the ones that are coded. A negative size means no
  // tree was built, and nothing is encoded.
  HuffInitStats(encoder);
  for (const auto& frame : frames) {
    HuffInitLasts(encoder);
    for (uint32_t v : frame) HuffAddStat(encoder, v);
  }
  int32_t size = HuffStartEncode(encoder);
  if (size < 0) return size;
  for (const auto& frame : frames) {
    HuffInitLasts(encoder);
    for (uint32_t v : frame) HuffEncode(encoder, v);
  }
  return size;
}

std::vector<std::vector<uint32_t>> decode_frames(const std::vector<uint8_t>& bytes,
                                                 const std::vector<std::vector<uint32_t>>& shape,
                                                 reference::BigTree* tree_out = nullptr) {
  // Reads the tree written by HuffStartEncode, then decodes as many values per frame as shape
  // holds, resetting the recent slots at each frame as HuffInitLasts does.
  BitReader in(bytes);
  reference::BigTreeReader reader;
  reference::BigTree tree = reader.read(in);
  std::vector<std::vector<uint32_t>> frames;
  for (const auto& frame : shape) {
    tree.reset_recent();
    frames.emplace_back();
    for (size_t i = 0; i < frame.size(); ++i) frames.back().push_back(tree.decode(in));
  }
  if (tree_out) *tree_out = std::move(tree);
  return frames;
}

// Both modes write into the same output, each adding a single 0 bit, so the two bits make the byte
// 0x00. The returned size is 12 either way.
TEST_F(EncoderCase, WithoutStatisticsTheTreeIsTheSingleBitZero) {
  for (bool byte_mode : {true, false}) {
    HuffEncoder* encoder = open(byte_mode);
    uint64_t before = out.bits();
    EXPECT_EQ(HuffStartEncode(encoder), 12) << byte_mode;
    EXPECT_EQ(out.bits() - before, 1u) << byte_mode;
  }
  EXPECT_EQ(out.bytes(), std::vector<uint8_t>{0x00});
}

TEST_F(EncoderCase, SingleLeafByteTreeIsCodedWithNoBitsAndResetsTheCounters) {
  HuffEncoder* encoder = open(true);
  for (int i = 0; i < 5; ++i) HuffAddStat(encoder, 0xA5);
  EXPECT_EQ(HuffStartEncode(encoder), 20);
  EXPECT_EQ(out.bits(), 11u) << "1, 0, the value in 8 bits, 0";
  for (int i = 0; i < 5; ++i) HuffEncode(encoder, 0xA5);
  EXPECT_EQ(out.bits(), 11u);
  // Each HuffEncode of the single leaf counts a symbol but writes no bits.
  EXPECT_EQ(encoder->symbols_written, 5u);
  EXPECT_EQ(encoder->bits_written, 0u);
  EXPECT_EQ(encoder->lengths[0xA5], 0u);

  // A second tree on the same encoder starts its counters again.
  HuffInitStats(encoder);
  HuffAddStat(encoder, 1);
  EXPECT_EQ(HuffStartEncode(encoder), 20);
  EXPECT_EQ(encoder->symbols_written, 0u) << "every tree resets the counters";

  std::vector<uint8_t> bytes = out.bytes();
  // 1, 0, 0xA5 from its lowest bit, 0: 0b1001_0100_1 -> bytes 0x95, 0x02 (low bits first).
  EXPECT_EQ(bytes[0], 0x95);
  EXPECT_EQ(bytes[1] & 0x07, 0x02);
}

TEST_F(EncoderCase, EqualCountsGiveTheSmallerValueTheZeroBranch) {
  HuffEncoder* encoder = open(true);
  for (uint32_t v : {9u, 4u, 9u, 4u}) HuffAddStat(encoder, v);
  EXPECT_EQ(HuffStartEncode(encoder), 24);  // 8 x 2 leaves + 8
  // After HuffStartEncode the codes array holds code values. With equal counts of 2 and 2, the
  // smaller value 4 gets code 0.
  EXPECT_EQ(encoder->codes[4], 0u);
  EXPECT_EQ(encoder->codes[9], 1u);
  EXPECT_EQ(encoder->lengths[4], 1u);
  EXPECT_EQ(encoder->lengths[9], 1u);
  EXPECT_EQ(encoder->lengths[5], 255u) << "a value without a leaf has no code";
  std::vector<uint8_t> bytes = out.bytes();
  BitReader in(bytes);
  // Tree layout: a presence bit, a node bit, then each leaf as a 0 followed by its 8-bit value,
  // then a closing 0.
  EXPECT_EQ(in.bit(), 1u);
  EXPECT_EQ(in.bit(), 1u) << "root node";
  EXPECT_EQ(in.bit(), 0u) << "leaf";
  EXPECT_EQ(in.bits(8), 4u);
  EXPECT_EQ(in.bit(), 0u);
  EXPECT_EQ(in.bits(8), 9u);
  EXPECT_EQ(in.bit(), 0u) << "closing bit";
}

TEST_F(EncoderCase, CodesAreWrittenFirstBranchFirst) {
  HuffEncoder* encoder = open(true);
  for (uint32_t v : {1u, 2u, 3u}) HuffAddStat(encoder, v);
  // Three leaves at 8 bits each, plus 8, make 32.
  ASSERT_EQ(HuffStartEncode(encoder), 32);
  // Symbol 3 lies under the root's 0-branch, then the 1-branch.
  EXPECT_EQ(encoder->codes[3], 2u);
  EXPECT_EQ(encoder->lengths[3], 2u);
  uint64_t tree_bits = out.bits();
  HuffEncode(encoder, 3);
  // bits_written counts the two bits of symbol 3's code.
  EXPECT_EQ(encoder->bits_written, 2u);
  std::vector<uint8_t> bytes = out.bytes();
  BitReader in(bytes);
  // Skips the tree, then reads the code. Code value 2 is binary 10, and it comes out low bit
  // first: 0, then 1.
  in.bits(static_cast<uint32_t>(tree_bits));
  EXPECT_EQ(in.bit(), 0u);
  EXPECT_EQ(in.bit(), 1u);
}

TEST_F(EncoderCase, StatisticsCountRecentValueHitsAsEscapeUses) {
  HuffEncoder* encoder = open(false);
  // 0 is recent from the start; 5 then hits slot 0; 6 pushes it to slot 1; 5 hits slot 1.
  for (uint32_t v : {0u, 5u, 5u, 6u, 5u, 0x10005u}) HuffAddStat(encoder, v);
  // Without HuffStartEncode, codes and escapes still hold counts: literal counts, and hits per
  // recent slot.
  EXPECT_EQ(encoder->codes[0], 1u);
  EXPECT_EQ(encoder->codes[5], 1u) << "hits keep a leaf of weight 1";
  EXPECT_EQ(encoder->codes[6], 1u);
  EXPECT_EQ(encoder->escapes[0], 3u) << "0, 5 and the last symbol (low 16 bits: 5)";
  EXPECT_EQ(encoder->escapes[1], 1u);
  EXPECT_EQ(encoder->escapes[2], 0u);
  // After the last hit the slots hold 5, 6, 5. The hit value is shifted in again like a literal,
  // so one value can sit in two slots.
  EXPECT_EQ(encoder->recent[0], 5u);
  EXPECT_EQ(encoder->recent[1], 6u);
  EXPECT_EQ(encoder->recent[2], 5u) << "a plain shift, not move-to-front";
}

TEST_F(EncoderCase, EscapesTakeTheSmallestFreeValuesAndEarnLeavesAtThirtyTwoHits) {
  HuffEncoder* encoder = open(false);
  // Frames of: 0, 1, 2, 4 as literals, then 40 repeats of the value two back (slot 1).
  std::vector<std::vector<uint32_t>> frames;
  // Each frame starts 7, 1, 2, 4 and then repeats the value two back 20 times. Every repeat is a
  // hit on slot 1, giving 60 hits over three frames.
  for (int f = 0; f < 3; ++f) {
    std::vector<uint32_t> frame = {7, 1, 2, 4};
    for (int i = 0; i < 20; ++i) {
      frame.push_back(frame[frame.size() - 2]);
    }
    frames.push_back(frame);
  }
  ASSERT_GT(encode_frames(encoder, frames), 20);
  // After HuffStartEncode, escapes holds escape values, taken from the smallest values with no
  // count: 0, then 3 and 5, skipping 1, 2, 4 and 7.
  EXPECT_EQ(encoder->escapes[0], 0u) << "smallest value without a count";
  EXPECT_EQ(encoder->escapes[1], 3u);
  EXPECT_EQ(encoder->escapes[2], 5u);
  EXPECT_NE(encoder->lengths[3], 255u) << "slot 1 was hit 60 times: its escape has a leaf";
  EXPECT_EQ(encoder->lengths[0], 255u) << "slot 0 was never hit";
  EXPECT_EQ(encoder->lengths[5], 255u);
  reference::BigTree tree;
  EXPECT_EQ(decode_frames(out.bytes(), frames, &tree), frames);
  EXPECT_EQ(tree.escapes[0], 0u) << "the escape values are written with the tree, used or not";
  EXPECT_EQ(tree.escapes[1], 3u);
  EXPECT_EQ(tree.escapes[2], 5u);
}

TEST_F(EncoderCase, EscapeShorterThanTheLiteralIsCodedInItsPlace) {
  HuffEncoder* encoder = open(false);
  // 100 and 200 alternate: after the first two, every value is slot 1's.
  std::vector<uint32_t> frame;
  // Alternating 100 and 200 makes every value from the third on equal to the one two back, which
  // is a slot 1 hit; 50 values seen once follow.
  for (int i = 0; i < 200; ++i) frame.push_back(i % 2 ? 200 : 100);
  for (int i = 0; i < 50; ++i) frame.push_back(300 + i);
  ASSERT_GT(encode_frames(encoder, {frame}), 0);
  // 100 is counted as a literal only once, because its later uses are slot 1 hits.
  ASSERT_LT(encoder->lengths[encoder->escapes[1]], encoder->lengths[100]);
  EXPECT_EQ(decode_frames(out.bytes(), {frame}), std::vector<std::vector<uint32_t>>{frame});
}

TEST_F(EncoderCase, NoFreeEscapeValueFailsWithoutWritingAnything) {
  struct Case {
    const char* what;
    uint32_t first_used, last_used;  // every value in between is a symbol
    bool top_used;                   // 65535 too
    int32_t result;
  };
  // Three escape values must be free below 65536. The first row leaves only 65534 and 65535 free,
  // the second only 0 and 1, and the third leaves 0, 1, 2 and 65535.
  const Case cases[] = {
      {"65534 and 65535 free: the third escape finds nothing", 0, 65533, false, -1},
      {"only 65535 and two below free, 65535 a symbol", 2, 65534, true, -1},
      {"three values free", 3, 65534, false, 0},
  };
  for (const Case& c : cases) {
    // Each row writes into its own Output and closes its own encoder, outside the fixture.
    Output local;
    HuffEncoder* encoder = HuffOpen(0);
    HuffSetOutput(encoder, local.file);
    HuffInitStats(encoder);
    for (uint32_t v = c.first_used; v <= c.last_used; ++v) HuffAddStat(encoder, v);
    if (c.top_used) HuffAddStat(encoder, 65535);
    int32_t result = HuffStartEncode(encoder);
    if (c.result < 0) {
      EXPECT_EQ(result, -1) << c.what;
      // This failure happens before the presence bit is written, so the output stays empty.
      EXPECT_EQ(local.bits(), 0u) << c.what;
    } else {
      EXPECT_GT(result, 0) << c.what;
      EXPECT_NE(encoder->escapes[1], encoder->escapes[2]) << c.what;
    }
    HuffClose(encoder);
  }
}

TEST_F(EncoderCase, SymbolWithoutACodeWritesNothingAndRaisesTheFlag) {
  for (bool byte_mode : {true, false}) {
    HuffEncoder* encoder = open(byte_mode);
    for (uint32_t v : {10u, 11u, 12u}) HuffAddStat(encoder, v);
    ASSERT_GT(HuffStartEncode(encoder), 0);
    uint64_t before = out.bits();
    // 13 has no code in this tree, so no bits are written and uncoded_symbol is set.
    HuffEncode(encoder, 13);
    EXPECT_EQ(out.bits(), before) << byte_mode;
    EXPECT_EQ(encoder->uncoded_symbol, 1u) << byte_mode;
    HuffEncode(encoder, 10);
    EXPECT_EQ(encoder->uncoded_symbol, 1u) << "it stays until the next tree";
    HuffInitStats(encoder);
    HuffAddStat(encoder, 13);
    // Only a new tree clears the flag.
    HuffStartEncode(encoder);
    EXPECT_EQ(encoder->uncoded_symbol, 0u) << byte_mode;
  }
}

std::vector<uint32_t> fibonacci(size_t count) {
  // With Fibonacci counts, each merge takes the previous node, so n leaves form a chain n - 1
  // levels deep. For example, counts 1, 1, 2, 3 merge as 1+1, then 2+2, then 3+4.
  std::vector<uint32_t> f = {1, 1};
  while (f.size() < count) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  return f;
}

TEST_F(EncoderCase, CodeOverThirtyBitsFailsAfterThePresenceBitAndSubTrees) {
  HuffEncoder* byte_encoder = open(true);
  std::vector<uint32_t> weights = fibonacci(32);  // 32 leaves in a chain: 31 bits deep
  for (uint32_t v = 0; v < 32; ++v) HuffAddStat(byte_encoder, v);
  // Writing codes before HuffStartEncode overrides the counts, so the weights become the Fibonacci
  // numbers.
  for (uint32_t v = 0; v < 32; ++v) byte_encoder->codes[v] = weights[v];
  EXPECT_EQ(HuffStartEncode(byte_encoder), -1);
  EXPECT_EQ(byte_encoder->too_deep, 1u);
  // Only the presence bit is written before the depth fails.
  EXPECT_EQ(out.bits(), 1u);

  // 31 leaves: 30 bits deep is allowed.
  HuffEncoder* fits = open(true);
  for (uint32_t v = 0; v < 31; ++v) HuffAddStat(fits, v);
  for (uint32_t v = 0; v < 31; ++v) fits->codes[v] = weights[v];
  // With 31 leaves the size is 8 * 31 + 8 = 256, and the deepest leaf, 0, has length 30.
  EXPECT_EQ(HuffStartEncode(fits), 8 * 31 + 8);
  EXPECT_EQ(fits->lengths[0], 30u);

  Output word_out;
  HuffEncoder* word = open(false);
  // This encoder writes to its own output, so its bits can be read alone.
  HuffSetOutput(word, word_out.file);
  for (uint32_t v = 0; v < 32; ++v) HuffAddStat(word, 0x100 + v);
  for (uint32_t v = 0; v < 32; ++v) word->codes[0x100 + v] = weights[v];
  EXPECT_EQ(HuffStartEncode(word), -1);
  EXPECT_EQ(word->too_deep, 1u);
  uint64_t written = word_out.bits();
  std::vector<uint8_t> bytes = word_out.bytes();
  BitReader in(bytes);
  // As this test reads the word tree: a presence bit, then a 1 before the low-byte tree and a 1
  // before the high-byte tree.
  EXPECT_EQ(in.bit(), 1u);
  EXPECT_EQ(in.bit(), 1u);
  EXPECT_EQ(reference::read_byte_tree(in).leaves, 32u) << "low bytes 0 .. 31";
  EXPECT_EQ(in.bit(), 1u);
  EXPECT_EQ(reference::read_byte_tree(in).leaves, 1u) << "high byte 1";
  EXPECT_EQ(in.position(), written) << "nothing after the sub-trees";
}

TEST_F(EncoderCase, NodeWeightsWrapModulo2To32) {
  HuffEncoder* encoder = open(true);
  for (uint32_t v : {1u, 2u, 3u, 4u}) HuffAddStat(encoder, v);
  encoder->codes[1] = 0xFFFFFFFF;
  encoder->codes[2] = 0xFFFFFFFF;
  encoder->codes[3] = 5;
  encoder->codes[4] = 5;
  // Four leaves at 8 bits each, plus 8, is 40.
  ASSERT_EQ(HuffStartEncode(encoder), 40);
  // Symbols 3 and 4 form a node of 10; with 2 it makes a node of weight 9 (wrapped), lighter
  // than symbol 1, which therefore takes the root's 0-branch.
  EXPECT_EQ(encoder->codes[1], 0u);
  EXPECT_EQ(encoder->lengths[1], 1u);
  EXPECT_EQ(encoder->codes[2], 1u);
  // Codes are read low bit first, so 3 and 7 both start with 1 and lie under the root's 1-branch.
  EXPECT_EQ(encoder->codes[3], 3u);
  EXPECT_EQ(encoder->codes[4], 7u);
}

TEST_F(EncoderCase, SymbolsAreTakenToTheirLowBits) {
  HuffEncoder* word = open(false);
  HuffEncoder* byte_encoder = open(true);
  // Word mode keeps the low 16 bits of a symbol, and byte mode keeps the low 8.
  for (uint32_t v : {0x12345u, 0x2345u, 0x7u}) HuffAddStat(word, v);
  for (uint32_t v : {0x1FFu, 0xFFu, 0x3u}) HuffAddStat(byte_encoder, v);
  EXPECT_EQ(word->codes[0x2345], 1u) << "0x12345 hit slot 0, which then held 0x2345";
  EXPECT_EQ(word->escapes[0], 1u);
  // 0x1FF and 0xFF both count as 0xFF.
  EXPECT_EQ(byte_encoder->codes[0xFF], 2u);
}

TEST_F(EncoderCase, NewStatisticsKeepTheOldLengthsUntilTheNextTree) {
  HuffEncoder* encoder = open(false);
  // A single value repeated: one literal leaf, and slot 0's escape with a leaf of its own.
  std::vector<uint32_t> frame(40, 300);
  // Gives one literal leaf for 300 and one leaf for slot 0's escape, whose 39 hits pass 32: 8 * 2
  // + 8 = 24.
  ASSERT_EQ(encode_frames(encoder, {frame}), 8 * 2 + 8);
  EXPECT_EQ(encoder->escapes[0], 0u);
  EXPECT_EQ(encoder->lengths[0], 1u);
  EXPECT_EQ(decode_frames(out.bytes(), {frame}), std::vector<std::vector<uint32_t>>{frame});
  // 300 is 0x012C, so its low byte 0x2C, which is 44, goes to the low sub-encoder.
  uint8_t low_length = encoder->low->lengths[44];  // 300 = 0x012C
  HuffInitStats(encoder);
  EXPECT_EQ(encoder->lengths[300], 1u) << "the length table is not cleared";
  EXPECT_EQ(encoder->low->lengths[44], low_length) << "sub-encoders are not touched";
  EXPECT_EQ(encoder->codes[300], 0u) << "counts are";
}

TEST_F(EncoderCase, WordTreeOfOneLeafIsCodedWithNoBits) {
  HuffEncoder* encoder = open(false);
  // There is only one hit in all, far below 32, so the escape gets no leaf and 500 is the only
  // leaf: the size is 20 and each symbol takes no bits.
  std::vector<std::vector<uint32_t>> frames = {{500, 500}, {500}};  // never 32 hits
  ASSERT_EQ(encode_frames(encoder, frames), 20);
  EXPECT_EQ(encoder->bits_written, 0u);
  EXPECT_EQ(encoder->lengths[encoder->escapes[0]], 255u);
  EXPECT_EQ(decode_frames(out.bytes(), frames), frames);
}

TEST_F(EncoderCase, RandomStreamsRoundTrip) {
  // The seed is fixed, so every run tests the same 20 streams.
  std::mt19937 random(22);
  for (int round = 0; round < 20; ++round) {
    Output local;
    HuffEncoder* encoder = HuffOpen(0);
    HuffSetOutput(encoder, local.file);
    std::vector<std::vector<uint32_t>> frames(1 + random() % 5);
    uint32_t range = 1 + random() % 3000;
    for (auto& frame : frames) {
      size_t count = random() % 2000;
      for (size_t i = 0; i < count; ++i) {
        uint32_t pick = random() % 10;
        // Three picks in ten repeat one of the last three values, which can give recent-slot hits.
        // The rest are random multiples of 17 below 17 * range, cut to 16 bits.
        uint32_t v = pick < 3 && frame.size() > pick ? frame[frame.size() - 1 - pick] : random() % range * 17;
        frame.push_back(v & 0xFFFF);
      }
    }
    int32_t size = encode_frames(encoder, frames);
    ASSERT_GT(size, 0) << round;
    EXPECT_EQ(encoder->uncoded_symbol, 0u) << round;
    reference::BigTree tree;
    std::vector<uint8_t> bytes = local.bytes();
    EXPECT_EQ(decode_frames(bytes, frames, &tree), frames) << round;
    // A single-leaf tree returns 20; any other present tree returns 8 per leaf plus 8, as in the
    // tests above.
    if (tree.present && size != 20) {
      EXPECT_EQ(size, static_cast<int32_t>(8 * tree.tree.leaves + 8)) << round;
    }
    HuffClose(encoder);
  }
}

TEST(HuffmanEncoderThreads, TreesBuiltOnSeveralThreadsMatchTheSequentialOnes) {
  // Each build has its own memory files, bit file and encoder. It writes eight trees, each
  // followed by its codes, from a seeded stream and returns the bytes.
  auto build = [](uint32_t seed) {
    vidkit::MemoryFiles files;
    QELFile* file = vidkit::bit_file_create(files.ops(), 4096, "t", false);
    HuffEncoder* encoder = HuffOpen(0);
    HuffSetOutput(encoder, file);
    std::mt19937 random(seed);
    std::vector<uint8_t> all;
    for (int tree = 0; tree < 8; ++tree) {
      HuffInitStats(encoder);
      std::vector<uint32_t> values(3000);
      for (uint32_t& v : values) v = random() % (500 + seed * 100);
      for (uint32_t v : values) HuffAddStat(encoder, v);
      HuffStartEncode(encoder);
      for (uint32_t v : values) HuffEncode(encoder, v);
    }
    HuffClose(encoder);
    QELFileClose(file);
    return files.bytes("t");
  };
  std::vector<std::vector<uint8_t>> expected, got(4);
  for (uint32_t t = 0; t < 4; ++t) expected.push_back(build(t));
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = build(t); });
  for (auto& thread : threads) thread.join();
  // The threaded output must equal the sequential output byte for byte.
  EXPECT_EQ(got, expected);
}

TEST(HuffmanEncoderOpen, NullEncoderIsIgnored) {
  // Every call accepts a null encoder: the void calls do nothing, the two init calls return 0, and
  // HuffStartEncode returns -1.
  HuffSetOutput(nullptr, nullptr);
  HuffAddStat(nullptr, 1);
  HuffEncode(nullptr, 1);
  HuffClose(nullptr);
  EXPECT_EQ(HuffInitStats(nullptr), 0);
  EXPECT_EQ(HuffInitLasts(nullptr), 0);
  EXPECT_EQ(HuffStartEncode(nullptr), -1);
}

}  // namespace
