// The code tables, quantiser tables and the coefficient, residue and code-description codings,
// pinned by hand-made bit strings and by round trips through our writer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decoder/video/bit_reader.h"
#include "decoder/video/block_parser.h"
#include "decoder/video/inverse_transform.h"
#include "decoder/video/value_streams.h"
#include "decoder/video/video_format.h"
#include "tools/zrvenc/construct.h"

namespace {

using namespace zerva::video;

// Turns a string of '0' and '1' into packed bytes in reading order; every other character is
// ignored, so test strings can be spaced into fields.
std::vector<uint8_t> bits_of(const char* text) {
  zrvenc::BitWriter w;
  for (const char* c = text; *c; ++c)
    if (*c == '0' || *c == '1') w.bit(*c == '1');
  return w.finish();
}

// For each table the Kraft sum of 2^-length over the 16 codewords must be exactly 1, so the code
// is complete and every bit string starts with some codeword. Each codeword must then be found
// through the 7-bit lookup table.
TEST(PrefixCodes, EveryTableIsCompleteAndTheLookupFindsEveryCodeword) {
  for (int t = 0; t < kCodeTables; ++t) {
    const PrefixCode& code = prefix_code(t);
    double kraft = 0;
    for (int p = 0; p < 16; ++p) kraft += std::ldexp(1.0, -code.length[p]);
    EXPECT_EQ(kraft, 1.0) << "table " << t;
    for (int p = 0; p < 16; ++p) {
      // The codeword followed by ones must still decode to it.
      uint32_t index = code.bits[p] | (0x7Fu << code.length[p] & 0x7F);
      uint8_t entry = prefix_lookup(t)[index];
      // A lookup entry holds the symbol in its low 4 bits and the codeword length in its high 4.
      EXPECT_EQ(entry & 15, p) << "table " << t;
      EXPECT_EQ(entry >> 4, code.length[p]) << "table " << t;
    }
  }
  EXPECT_EQ(prefix_code(0).bits[1], 1);  // "1000": first bit read is bit 0
  // Table 13 has a 7-bit codeword, the most the 7-bit lookup index holds.
  EXPECT_EQ(prefix_code(13).length[15], 7);
}

TEST(StreamSizes, CountWidthsAndBufferCapacities) {
  EXPECT_EQ(count_width(kStreamBlockType, 640), 10);
  EXPECT_EQ(count_width(kStreamColour, 640), 13);
  EXPECT_EQ(count_width(kStreamSubBlockType, 8), 9);
  EXPECT_EQ(stream_buffer_bytes(kStreamBlockType, 640), 592u);  // round4(80 + 515)
  EXPECT_EQ(stream_buffer_bytes(kStreamIntraDc, 640), 1184u);   // round4(160 + 1027)
  // The intra DC capacity, 592 values, is half its 1184 buffer bytes.
  EXPECT_EQ(stream_capacity(kStreamIntraDc, 640), 592u);
  // 112 / 8 * 64 + 512 = 14 * 64 + 512 = 1408 bytes.
  EXPECT_EQ(stream_buffer_bytes(kStreamColour, 100), 112u / 8 * 64 + 512);
}

// Rows 0 and 15 and a few scattered entries pin both tables. Row 0's DC entry is 65536 in both,
// and intra[15][0] = 2883584 is 44 times that.
TEST(QuantiserTables, CheckValuesAndSinglePrecisionEntries) {
  const QuantiserTables& q = quantiser_tables();
  const int32_t intra_row0[8] = {65536, 90901, 85627, 91511, 65536, 61146, 48768, 24862};
  const int32_t inter_row0[8] = {65536, 96582, 90979, 86695, 73728, 57928, 42118, 21472};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(q.intra[0][k], intra_row0[k]) << k;
    EXPECT_EQ(q.inter[0][k], inter_row0[k]) << k;
  }
  EXPECT_EQ(q.intra[15][0], 2883584);
  EXPECT_EQ(q.intra[15][1], 3999646);
  EXPECT_EQ(q.intra[15][2], 3767584);
  EXPECT_EQ(q.inter[15][1], 4249624);
  EXPECT_EQ(q.inter[15][2], 4003058);
  EXPECT_EQ(q.intra[1][0], 87381);
  EXPECT_EQ(q.intra[2][0], 109227);
  EXPECT_EQ(q.intra[5][33], 576654);
  EXPECT_EQ(q.intra[7][10], 964990);
  EXPECT_EQ(q.inter[0][18], 146839);
  EXPECT_EQ(q.inter[3][33], 261341);
}

// DC-only blocks come out flat, so one pixel stands for the block; 1024 at quantiser 0 gives 128,
// as dc_value does in the block tests.
TEST(InverseTransform, ExactCases) {
  const QuantiserTables& q = quantiser_tables();
  int16_t c[64] = {};
  uint8_t out[64];
  c[0] = 1024;
  inverse_transform(c, q.intra[0].data(), out);
  for (uint8_t v : out) EXPECT_EQ(v, 128);
  // 2048 rounds to 256 and wraps to 0; -8 gives -1, stored as 255.
  c[0] = 2048;
  inverse_transform(c, q.intra[0].data(), out);
  EXPECT_EQ(out[17], 0);
  c[0] = -8;
  inverse_transform(c, q.intra[0].data(), out);
  EXPECT_EQ(out[63], 255);
}

// The standard orthonormal inverse DCT of the dequantised coefficients, in floating point.
TEST(InverseTransform, FollowsTheFloatingPointTransformOfTheDequantisedBlock) {
  const QuantiserTables& q = quantiser_tables();
  std::mt19937 rng(7);
  const double pi = 3.14159265358979323846;
  for (int trial = 0; trial < 200; ++trial) {
    // The 200 trials cycle through all 16 quantisers and alternate intra and inter weights.
    int qi = trial % 16;
    bool intra = trial & 1;
    int16_t c[64] = {};
    c[0] = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 1800)(rng));
    // Up to six AC coefficients in -20 to 20; a repeated position overwrites, so some blocks have
    // fewer.
    for (int n = 0; n < 6; ++n)
      c[std::uniform_int_distribution<int>(1, 63)(rng)] = static_cast<int16_t>(std::uniform_int_distribution<int>(-20, 20)(rng));
    uint8_t out[64];
    inverse_transform(c, intra ? q.intra[qi].data() : q.inter[qi].data(), out);
    const auto& weights = intra ? kIntraWeights : kInterWeights;
    double scale = double(kQuantiserScales[qi].numerator) / kQuantiserScales[qi].denominator;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) {
        double sum = 0;
        for (int u = 0; u < 8; ++u)
          for (int v = 0; v < 8; ++v) {
            // Dequantised coefficient: the stored value times the quantiser's scale fraction times
            // its weight over 16.
            double f = c[u * 8 + v] * scale * weights[u * 8 + v] / 16.0;
            double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
            sum += cu * cv * f * std::cos((2 * r + 1) * u * pi / 16) * std::cos((2 * k + 1) * v * pi / 16);
          }
        // The orthonormal factors cu and cv together with this division by 4 make the 2-D inverse
        // DCT.
        double expected = sum / 4;
        // Compare modulo 256 with the fixed-point error allowed.
        double diff = std::remainder(out[r * 8 + k] - expected, 256.0);
        ASSERT_LE(std::fabs(diff), 2.5) << "trial " << trial << " pixel " << r << "," << k;
      }
  }
}

// Each string holds one non-zero coefficient and must be consumed exactly: the reader's position
// is checked against the count of bit characters.
TEST(CoefficientData, HandMadeBitStrings) {
  struct Case {
    const char* bits;
    int position;  // pixel position of the one non-zero coefficient
    int value;
  };
  const Case cases[] = {
      // k = 1; list (4,0) (24,0) (44,0) (1,3) (2,3) (3,3); coefficient 1 = +1.
      {"1000 0 0 0 1 0 0 0", 1, 1},
      // Coefficient 4 = -1: (4,0) opens its group; 4 gets its value, 5-7 are deferred; (8,1) no.
      {"1000 1 0 1 1 1 1 0 0 0 0 0 0", kBlockScan[4], -1},
      // k = 3, coefficient 2 = -5: pass 3 gives 4 + m (m = 1, two bits,
      // first bit = bit 0) and the sign; passes 2 and 1 find nothing more.
      {"1100 0 0 0 0 1 10 1 0   0 0 0 0 0   0 0 0 0 0", kBlockScan[2], -5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = bits_of(c.bits);
    BitReader reader(data.data(), data.data() + data.size());
    int16_t coefficients[64] = {};
    read_coefficients(reader, coefficients);
    for (int p = 0; p < 64; ++p) EXPECT_EQ(coefficients[p], p == c.position ? c.value : 0) << c.bits << " @" << p;
    size_t expected_bits = 0;
    for (const char* t = c.bits; *t; ++t) expected_bits += *t == '0' || *t == '1';
    EXPECT_EQ(reader.position(), expected_bits) << c.bits;
  }
}

TEST(CoefficientData, RoundTripsForEveryBitPlaneCount) {
  std::mt19937 rng(11);
  for (int planes = 0; planes <= 15; ++planes) {
    for (int trial = 0; trial < 20; ++trial) {
      std::array<int16_t, 64> c{};
      // 2^planes - 1 is the largest magnitude the given number of bit planes holds; 0 planes
      // allows only zeros.
      int largest = planes == 0 ? 0 : (1 << planes) - 1;
      // Every fourth trial allows up to 63 non-zero coefficients, the others up to 8.
      int count = std::uniform_int_distribution<int>(0, trial % 4 == 0 ? 63 : 8)(rng);
      for (int n = 0; n < count && largest; ++n)
        c[std::uniform_int_distribution<int>(1, 63)(rng)] = static_cast<int16_t>(std::uniform_int_distribution<int>(-largest, largest)(rng));
      zrvenc::BitWriter w;
      ASSERT_EQ(zrvenc::write_coefficients(w, c, planes), "");
      w.put(0xA, 4);  // a quantiser index after the data
      std::vector<uint8_t> data = w.finish();
      BitReader reader(data.data(), data.data() + data.size());
      int16_t decoded[64] = {};
      read_coefficients(reader, decoded);
      // Coefficient j in scan order lands at kBlockScan[j]; the DC at index 0 is never set here
      // and not checked.
      for (int j = 1; j < 64; ++j) ASSERT_EQ(decoded[kBlockScan[j]], c[j]) << "planes " << planes << " coefficient " << j;
      // The 4-bit marker reading back as 0xA shows the reader stopped exactly at the end of the
      // coefficient data.
      EXPECT_EQ(reader.read(4), 0xAu);
      EXPECT_FALSE(reader.overrun());
    }
  }
}

TEST(ResidueData, RoundTripsAndStopsAtTheLimit) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    std::array<int8_t, 64> r{};
    // spread runs from 1 to 128; values from -spread to spread - 1 stay within int8_t.
    int spread = 1 << (trial % 8);
    for (int n = 0; n < 64; ++n)
      if (rng() % 3 == 0) r[n] = static_cast<int8_t>(std::uniform_int_distribution<int>(-spread, spread - 1)(rng));
    zrvenc::BitWriter w;
    ASSERT_EQ(zrvenc::write_residue(w, r, -1, 127), "");
    w.put(0x5, 3);
    std::vector<uint8_t> data = w.finish();
    BitReader reader(data.data(), data.data() + data.size());
    int8_t decoded[64];
    // The limit the writer stored comes back as the first kResidueLimitBits bits and must be read
    // before the residue itself.
    uint32_t limit = reader.read(kResidueLimitBits);
    read_residue(reader, limit, decoded);
    int steps = 0;
    // One step per set bit of each magnitude; only trials with at most 128 steps are compared.
    for (int j = 0; j < 64; ++j) steps += __builtin_popcount(static_cast<unsigned>(r[j] < 0 ? -r[j] : r[j]));
    if (steps <= 128) {
      for (int j = 0; j < 64; ++j) ASSERT_EQ(decoded[kBlockScan[j]], r[j]) << "trial " << trial;
      EXPECT_EQ(reader.read(3), 0x5u);
    }
  }
  // A limit of 0 stops right after the first value given. The list visits the group chain from
  // 4 before the group at 0, so residue 9 (-2) is the first value of the top pass.
  std::array<int8_t, 64> r{};
  r[0] = 3;
  r[9] = -2;
  zrvenc::BitWriter w;
  ASSERT_EQ(zrvenc::write_residue(w, r, -1, 0), "");
  std::vector<uint8_t> data = w.finish();
  BitReader reader(data.data(), data.data() + data.size());
  int8_t decoded[64];
  uint32_t limit = reader.read(kResidueLimitBits);
  EXPECT_EQ(limit, 0u);
  read_residue(reader, limit, decoded);
  // Only -2 survives, at kBlockScan[9]; the 3 at position 0 is never reached.
  for (int p = 0; p < 64; ++p) EXPECT_EQ(decoded[p], p == kBlockScan[9] ? -2 : 0) << p;
}

TEST(CodeDescriptions, HandMadeAndRoundTrips) {
  CodeDescription d;
  {
    // Table 0 with no further bits: identity order after exactly 4 bits.
    std::vector<uint8_t> data = bits_of("0000");
    BitReader reader(data.data(), data.data() + data.size());
    read_code_description(reader, &d);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(d.order[p], p);
    EXPECT_EQ(reader.position(), 4u);
  }
  {
    // Table 5, explicit, n = 1: symbols 9 and 3, then the rest ascending.
    std::vector<uint8_t> data = bits_of("1010 1 100 1001 1100");
    BitReader reader(data.data(), data.data() + data.size());
    read_code_description(reader, &d);
    const uint8_t expected[16] = {9, 3, 0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    for (int p = 0; p < 16; ++p) EXPECT_EQ(d.order[p], expected[p]);
    EXPECT_EQ(d.lookup, prefix_lookup(5));
  }
  {
    // Merge, d = 0: one bit per pair, 8 bits after the 7 header bits; 1 swaps.
    std::vector<uint8_t> data = bits_of("1000 0 00 10000001 1111");
    BitReader reader(data.data(), data.data() + data.size());
    read_code_description(reader, &d);
    const uint8_t expected[16] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14};
    for (int p = 0; p < 16; ++p) EXPECT_EQ(d.order[p], expected[p]);
    EXPECT_EQ(reader.position(), 15u);
  }
  std::mt19937 rng(3);
  for (int trial = 0; trial < 300; ++trial) {
    zrvenc::CodeChoice choice;
    choice.table = 1 + trial % 15;
    for (int i = 0; i < 16; ++i) choice.order[i] = static_cast<uint8_t>(i);
    if (trial % 2) {
      choice.kind = zrvenc::CodeChoice::Merge;
      // Depth 0 to 3 gives groups of 2, 4, 8 or 16 symbols, each shuffled only within itself.
      choice.depth = trial % 4;
      int block = 2 << choice.depth;
      for (int base = 0; base < 16; base += block)
        std::shuffle(choice.order.begin() + base, choice.order.begin() + base + block, rng);
    } else {
      choice.kind = zrvenc::CodeChoice::Explicit;
      // Shuffles all 16, then sorts everything after the first 1 to 8 listed symbols, matching the
      // decoder's rest-ascending order.
      int listed = 1 + trial % 8;
      std::shuffle(choice.order.begin(), choice.order.end(), rng);
      std::sort(choice.order.begin() + listed, choice.order.end());
    }
    zrvenc::CodeChoice resolved;
    ASSERT_EQ(zrvenc::resolve_code_choice(choice, &resolved), "");
    zrvenc::BitWriter w;
    zrvenc::write_code_description(w, resolved);
    uint64_t written = w.bit_count();
    std::vector<uint8_t> data = w.finish();
    BitReader reader(data.data(), data.data() + data.size());
    read_code_description(reader, &d);
    // The decoded order must equal the original choice, not the resolved one, and the reader must
    // consume exactly the bits written.
    for (int p = 0; p < 16; ++p) ASSERT_EQ(d.order[p], choice.order[p]) << "trial " << trial;
    EXPECT_EQ(reader.position(), written);
  }
}

// Four bytes of ones hold 32 bits. After 30, a 7-bit peek sees the last 2 ones and zeros beyond,
// giving 3, without marking an overrun; reading the last 2 bits is still in range, but one more
// marks it.
TEST(BitReader, LooksAheadAsZerosAndMarksConsumingPastTheEnd) {
  const uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  BitReader reader(data, data + 4);
  reader.skip(30);
  EXPECT_EQ(reader.peek(7), 3u);
  EXPECT_FALSE(reader.overrun());
  reader.read(2);
  EXPECT_FALSE(reader.overrun());
  EXPECT_EQ(reader.end_offset(), 4u);
  reader.read(1);
  EXPECT_TRUE(reader.overrun());
}

}  // namespace
