// Colour keys, the histogram, the reduction to n colours and the true-colour lookup.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/vidkit_palette/reference_reduction.h"
#include "vidkit/input/palette/colour_reduction.h"
#include "vidkit/input/palette/histogram.h"
#include "vidkit/input/palette/true_colour_lookup.h"

namespace {

using namespace vidkit::palette;
using palette_test::ref_reduce;

// A dense histogram of kKeyCount zero counts with the given keys filled in.
std::vector<uint32_t> histogram_of(const std::map<uint32_t, uint32_t>& counts) {
  std::vector<uint32_t> histogram(kKeyCount);
  for (auto& [key, count] : counts) histogram[key] = count;
  return histogram;
}

std::vector<std::array<uint8_t, 3>> reduce(const std::map<uint32_t, uint32_t>& counts, int n) {
  const std::vector<uint32_t> histogram = histogram_of(counts);
  // Room for at least one colour, so an n of 0 still passes a valid buffer.
  std::vector<uint8_t> colours(size_t(std::max(n, 1)) * 3);
  // Only the first `made` colours are returned; any other room in the buffer is ignored.
  const int made = reduce_colours(histogram.data(), n, colours.data());
  std::vector<std::array<uint8_t, 3>> result;
  for (int i = 0; i < made; ++i) result.push_back({colours[size_t(i) * 3], colours[size_t(i) * 3 + 1], colours[size_t(i) * 3 + 2]});
  return result;
}

TEST(ColourKeys, ChannelsReducedToSixBits) {
  // A key keeps the top 6 bits of each channel as red<<12 | green<<6 | blue: 252 becomes 63, 8
  // becomes 2, 130 becomes 32, and 3 drops to 0.
  struct Case { uint32_t r, g, b, key; } cases[] = {
      {0, 0, 0, 0}, {255, 255, 255, 0x3FFFF}, {4, 0, 0, 1u << 12}, {0, 7, 0, 1u << 6}, {0, 0, 3, 0}, {252, 8, 130, 63u << 12 | 2u << 6 | 32}};
  for (const auto& c : cases) EXPECT_EQ(colour_key(c.r, c.g, c.b), c.key) << c.r << "," << c.g << "," << c.b;
  // 5-5-5: each channel doubled.
  EXPECT_EQ(colour_key_555(0x7FFF), 62u << 12 | 62u << 6 | 62u);
  // A 5-5-5 value of red 1, green 2, blue 3 gives key channels 2, 4, 6. expand_channel maps 63
  // back to 255 and 32 to 130.
  EXPECT_EQ(colour_key_555(1u << 10 | 2u << 5 | 3u), 2u << 12 | 4u << 6 | 6u);
  EXPECT_EQ(expand_channel(63), 255);
  EXPECT_EQ(expand_channel(32), 130);
  // Squared difference of two channel values: 63 apart gives 3969.
  EXPECT_EQ(squared_difference(0, 63), 3969u);
  EXPECT_EQ(squared_difference(10, 7), 9u);
}

TEST(StaticColours, PutOnlyOnStaticSlotsOfTheRange) {
  uint8_t palette[768];
  std::memset(palette, 77, sizeof palette);
  // The full range gets 20 statics and leaves slots such as 10 at 77. Range {5, 10} covers slots 5
  // to 14, of which only 5 to 9 are static, and slots 20 to 219 hold none.
  EXPECT_EQ(put_static_colours(palette, {0, 256}), 20);
  EXPECT_EQ(palette[9 * 3 + 2], 240);
  EXPECT_EQ(palette[246 * 3 + 1], 251);
  EXPECT_EQ(palette[255 * 3], 255);
  EXPECT_EQ(palette[10 * 3], 77);
  std::memset(palette, 77, sizeof palette);
  EXPECT_EQ(put_static_colours(palette, {5, 10}), 5);  // slots 5-9
  EXPECT_EQ(palette[4 * 3 + 2], 77);
  EXPECT_EQ(palette[5 * 3 + 2], 128);
  EXPECT_EQ(put_static_colours(palette, {20, 200}), 0);
}

TEST(Histogram, CountsEveryDepthAndSaturates) {
  Histogram histogram;
  // allocate must succeed before any counting or reading of counts.
  ASSERT_TRUE(histogram.allocate());
  // Two rows, bottom-up (negative step), 32, 24, 16 and 8 bits.
  const uint8_t rows32[2][8] = {{10, 20, 30, 99, 10, 20, 30, 0}, {255, 255, 255, 1, 0, 0, 0, 0}};
  // Pixels are blue, green, red, then an ignored byte. Starting at the second row with step -8
  // walks back to the first, so both rows count.
  histogram.count_picture({rows32[1], -8, 2, 2, 32, nullptr});
  // (10, 20, 30) appears twice, with differing fourth bytes 99 and 0, and lands on one key; the
  // black pixel counts once.
  EXPECT_EQ(histogram.counts()[colour_key(30, 20, 10)], 2u);
  EXPECT_EQ(histogram.counts()[colour_key(255, 255, 255)], 1u);
  EXPECT_EQ(histogram.counts()[0], 1u);
  histogram.clear();
  const uint8_t row24[6] = {1, 2, 3, 200, 100, 50};
  histogram.count_picture({row24, 6, 2, 1, 24, nullptr});
  EXPECT_EQ(histogram.counts()[colour_key(3, 2, 1)], 1u);
  EXPECT_EQ(histogram.counts()[colour_key(50, 100, 200)], 1u);
  histogram.clear();
  // 0xFF, 0x7F is 0x7FFF little-endian, with all three 5-bit channels at 31.
  const uint8_t row16[2] = {0xFF, 0x7F};
  histogram.count_picture({row16, 2, 1, 1, 16, nullptr});
  EXPECT_EQ(histogram.counts()[colour_key_555(0x7FFF)], 1u);
  histogram.clear();
  uint8_t palette[768] = {};
  palette[5 * 3] = 200;
  const uint8_t row8[3] = {5, 5, 0};
  // 8-bit pixels go through the palette: index 5 is (200, 0, 0) twice, index 0 is black once, and
  // the step of 4 exceeds the 3 bytes used.
  histogram.count_picture({row8, 4, 3, 1, 8, palette});
  EXPECT_EQ(histogram.counts()[colour_key(200, 0, 0)], 2u);
  EXPECT_EQ(histogram.counts()[0], 1u);
  // Saturation instead of wrapping.
  histogram.add(7, 0xFFFFFFF0ull);
  // 0xFFFFFFF0 plus 0x100 would pass 32 bits, so the count stops at 0xFFFFFFFF.
  histogram.add(7, 0x100);
  EXPECT_EQ(histogram.counts()[7], 0xFFFFFFFFu);
  // Blue 28 cuts to 7, the same key 7, so counting one more pixel leaves it saturated.
  const uint8_t pixel[4] = {7 << 2 & 0xFF, 0, 0, 0};
  histogram.count_picture({pixel, 4, 1, 1, 32, nullptr});
  EXPECT_EQ(histogram.counts()[colour_key(0, 0, 28)], 0xFFFFFFFFu);
}

TEST(Reduction, TwoHundredKeysAreAllKept) {
  std::map<uint32_t, uint32_t> counts;
  std::mt19937 random(7);
  while (counts.size() < 200) counts[random() % kKeyCount] = 1 + random() % 1000;
  // A fixed seed makes the 200 random keys the same on each run. 256 slots hold them all, and each
  // key must come back exactly once.
  const auto colours = reduce(counts, 256);
  ASSERT_EQ(colours.size(), 200u);
  std::map<uint32_t, int> seen;
  for (auto& c : colours) ++seen[colour_key(c[0], c[1], c[2])];
  for (auto& [key, count] : counts) EXPECT_EQ(seen[key], 1) << key;
}

TEST(Reduction, EdgeCounts) {
  // Weights are black 5, red 5 and blue 2, a total of 12.
  const std::map<uint32_t, uint32_t> three = {{colour_key(0, 0, 0), 5}, {colour_key(252, 0, 0), 5}, {colour_key(0, 0, 252), 2}};
  EXPECT_TRUE(reduce({}, 16).empty());      // no key at all
  EXPECT_TRUE(reduce(three, 0).empty());    // no slot
  // The red mean in 6-bit units is 5 times 63 over 12 = 26.25, which times 4 is 105; the blue
  // mean, 2 times 63 over 12, times 4 is 42.
  const auto one = reduce(three, 1);        // box 0 only: the weighted mean x 4
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (std::array<uint8_t, 3>{uint8_t(5 * 63 * 4 / 12), 0, uint8_t(2 * 63 * 4 / 12)}));
  // A single key is never split; its colour is the mean x 4, not the expansion.
  const auto single = reduce({{colour_key(255, 255, 255), 9}}, 8);
  // White's key has 63 in every channel, and 63 times 4 is 252, not 255.
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], (std::array<uint8_t, 3>{252, 252, 252}));
  // A box of two keys splits into its keys, coloured by the expansion.
  const auto two = reduce({{colour_key(255, 255, 255), 1}, {colour_key(128, 64, 0), 1}}, 4);
  // (128, 64, 0) is key channels 32, 16, 0, expanded to 130, 65, 0; white expands to 255.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (std::array<uint8_t, 3>{130, 65, 0}));
  EXPECT_EQ(two[1], (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST(Reduction, MatchesTheDirectReductionOnRandomHistograms) {
  std::mt19937 random(1234);
  // Each result must equal ref_reduce exactly, over 24 seeded rounds of 3 to 62 keys and 2 to 25
  // colours.
  for (int round = 0; round < 24; ++round) {
    std::map<uint32_t, uint32_t> counts;
    const int keys = 3 + int(random() % 60);
    // Even rounds cluster keys around one centre. Every third round uses counts within 2 of
    // 0xFFFFFFFF, so the sum of any two already passes 32 bits.
    const bool clustered = round % 2 == 0;
    const uint32_t centre = random() % kKeyCount;
    while (int(counts.size()) < keys) {
      // The mask 0x3183 flips only bits 0-1 of blue, 1-2 of green and 0-1 of red, which keeps
      // clustered keys close.
      const uint32_t key = clustered ? (centre ^ (random() & 0x3183)) % kKeyCount : random() % kKeyCount;
      counts[key] = round % 3 == 0 ? 0xFFFFFFFFu - random() % 3 : 1 + random() % 5000;
    }
    const int n = 2 + int(random() % 24);
    EXPECT_EQ(reduce(counts, n), ref_reduce(counts, n)) << "round " << round << " keys " << keys << " n " << n;
  }
}

// Messages and severities from reduce_colours, in order of arrival.
std::vector<std::string> g_messages;
std::vector<uint32_t> g_severities;
uint32_t g_cancel_at = 0;
uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  g_messages.push_back(text);
  g_severities.push_back(severity);
  // 0x100 still continues the reduction; 0x101, on message g_cancel_at, stops it.
  return g_messages.size() == g_cancel_at ? 0x100 | 1 : 0x100;  // only the low byte counts
}

TEST(Reduction, ProgressTextsAndStopping) {
  std::map<uint32_t, uint32_t> counts;
  // Forty keys at 0, 6000, 12000 and so on, with counts 1 to 40.
  for (uint32_t i = 0; i < 40; ++i) counts[i * 6000] = i + 1;
  const auto histogram = histogram_of(counts);
  uint8_t colours[30];
  g_messages.clear();
  g_severities.clear();
  g_cancel_at = 0;
  // Ten colours from one box take 9 splits with one message each, so 9 messages: the first with
  // severity 1, the rest with 0.
  EXPECT_EQ(reduce_colours(histogram.data(), 10, colours, record_message), 10);
  ASSERT_EQ(g_messages.size(), 9u);
  EXPECT_EQ(g_messages[0], "Reducing the number of colors (1%)...");
  EXPECT_EQ(g_messages[8], "Reducing the number of colors (81%)...");
  EXPECT_EQ(g_severities[0], 1u);
  EXPECT_EQ(g_severities[1], 0u);
  // A nonzero answer keeps the boxes made so far.
  g_messages.clear();
  // Message 4 comes before the fourth split, so stopping there leaves 4 boxes, equal to a full
  // reduction to 4.
  g_cancel_at = 4;  // after three splits
  EXPECT_EQ(reduce_colours(histogram.data(), 10, colours, record_message), 4);
  const auto reference = ref_reduce(counts, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(colours + i * 3, reference[size_t(i)].data(), 3));
  g_cancel_at = 0;
}

TEST(ReducePicture, KitReductionOfATrueColourPicture) {
  // Red, green, blue and red again.
  const uint8_t pixels32[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0};
  // Each call passes pixels, width, height, row bytes, bits and a colour cap. Here, 4 by 1 pixels
  // with 16-byte rows hold three distinct colours, written to entries 0 to 2 only.
  uint8_t palette[768];
  std::memset(palette, 1, sizeof palette);
  EXPECT_EQ(reduce_picture_colours(pixels32, 4, 1, 16, 32, 256, palette), 3);
  EXPECT_EQ(palette[9], 1);  // entries after the colours are untouched
  // Two equal 24-bit pixels in a 1 by 2 picture with 3-byte rows make one colour. It is written
  // red first, so red 30 becomes 7 and then 28, and blue 10 becomes 8.
  const uint8_t pixels24[6] = {10, 20, 30, 10, 20, 30};
  EXPECT_EQ(reduce_picture_colours(pixels24, 1, 2, 3, 24, 16, palette), 1);
  EXPECT_EQ(palette[0], 28);  // 30 reduced to 6 bits, times 4
  EXPECT_EQ(palette[2], 8);
  // With a cap of 1, the three colours give one. 16 bits, a cap of 0 or 257, or null pixels give
  // 0.
  EXPECT_EQ(reduce_picture_colours(pixels32, 4, 1, 16, 32, 1, palette), 1);
  EXPECT_EQ(reduce_picture_colours(pixels32, 4, 1, 16, 16, 8, palette), 0);
  EXPECT_EQ(reduce_picture_colours(pixels32, 4, 1, 16, 32, 0, palette), 0);
  EXPECT_EQ(reduce_picture_colours(pixels32, 4, 1, 16, 32, 257, palette), 0);
  EXPECT_EQ(reduce_picture_colours(nullptr, 4, 1, 16, 32, 8, palette), 0);
}

// The lookup against a plain scan of the range, for every key kind.
TEST(TrueColourLookup, NearestEntryOfTheRangeFirstWins) {
  // Distances are taken in 6-bit units (palette byte over 4), and only a strictly smaller distance
  // replaces the best, so among equal entries the lowest index wins. A looked-up key's cache entry
  // then holds 256 plus that index.
  std::mt19937 random(99);
  uint8_t palette[768];
  for (auto& byte : palette) byte = uint8_t(random());
  // Entry 40 is made equal to entry 30, so a colour exactly on them must give 30.
  std::memcpy(palette + 40 * 3, palette + 30 * 3, 3);  // equal entries: the first wins
  const PaletteRange range{20, 100};
  TrueColourLookup lookup;
  lookup.set_palette(palette, range);
  for (int i = 0; i < 5000; ++i) {
    const uint32_t key = random() % kKeyCount;
    int best = -1;
    uint32_t best_distance = UINT32_MAX;
    for (int e = range.first; e < range.first + range.count; ++e) {
      const uint32_t d = squared_difference(key_red(key), palette[e * 3] / 4u) +
                         squared_difference(key_green(key), palette[e * 3 + 1] / 4u) +
                         squared_difference(key_blue(key), palette[e * 3 + 2] / 4u);
      if (d < best_distance) best_distance = d, best = e;
    }
    ASSERT_EQ(lookup.index_of_key(key), best) << key;
    EXPECT_EQ(lookup.cache()[key], 256 + best);
  }
  EXPECT_EQ(lookup.index_of(palette[30 * 3], palette[30 * 3 + 1], palette[30 * 3 + 2]), 30);
  // A new palette forgets the cache.
  lookup.set_palette(palette, {50, 1});
  for (uint32_t key = 0; key < kKeyCount; key += 997) ASSERT_EQ(lookup.cache()[key], 0) << key;
  EXPECT_EQ(lookup.index_of(1, 2, 3), 50);
}

TEST(TrueColourLookup, MapsRowsOfEveryDepth) {
  uint8_t palette[768] = {};
  palette[3 * 3] = 255;                    // 3: red
  palette[4 * 3 + 2] = 255;                // 4: blue
  palette[5 * 3] = palette[5 * 3 + 1] = palette[5 * 3 + 2] = 255;  // 5: white
  TrueColourLookup lookup;
  // Range {3, 3} holds only red, blue and white. Each row's pixels are near red, near blue and
  // light grey, and the grey is nearest white.
  lookup.set_palette(palette, {3, 3});
  const uint8_t row32[12] = {0, 0, 250, 9, 250, 0, 0, 9, 200, 200, 200, 0};
  const uint8_t row24[9] = {0, 0, 250, 250, 0, 0, 200, 200, 200};
  // 16-bit values are little-endian: 0x7C00 is full red, 0x001F full blue and 0x7FFF white.
  const uint8_t row16[6] = {0x00, 0x7C, 0x1F, 0x00, 0xFF, 0x7F};
  const uint8_t expected[3] = {3, 4, 5};
  for (auto [row, bits] : {std::pair{row32, 32}, {row24, 24}, {row16, 16}}) {
    uint8_t out[3] = {};
    lookup.map_row(row, bits, out, 3);
    EXPECT_EQ(0, std::memcmp(out, expected, 3)) << bits;
  }
}

// Each source index gets the output slot in the range nearest its colour, so identical grey ramps
// over the whole range give the identity.
TEST(RemapTable, CandidatesWrapInsideTheRange) {
  uint8_t source[768], output[768];
  for (int i = 0; i < 768; ++i) source[i] = output[i] = uint8_t(i / 3);  // grey ramps
  uint8_t table[256];
  build_remap_table(source, output, {0, 256}, table);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(table[j], j);
  // Range 100-109 of the same ramp: indices below and above go to the ends.
  build_remap_table(source, output, {100, 10}, table);
  EXPECT_EQ(table[0], 100);
  EXPECT_EQ(table[105], 105);
  EXPECT_EQ(table[255], 109);
  // Equal colours: the smaller index distance wins; on equal costs the first visited.
  std::memset(output, 0, sizeof output);
  // With every slot black, all slots cost the same for a source index and index distance decides:
  // 0 goes to 10, 12 to itself, 200 to 13.
  build_remap_table(source, output, {10, 4}, table);  // every slot black
  EXPECT_EQ(table[0], 10);
  EXPECT_EQ(table[12], 12);
  EXPECT_EQ(table[200], 13);
  // Source index 11 starts at slot 11 and wraps to 10: slots 11 and 10... 12 and 10 tie at
  // distance 1 from 11: 12 is visited before 10.
  output[10 * 3] = output[12 * 3] = 5;
  source[11 * 3] = 5;
  build_remap_table(source, output, {10, 4}, table);
  EXPECT_EQ(table[11], 12);
  uint8_t out[4];
  // 4-bit pixels are read low nibble first: 0x21 gives 1 then 2, and 0x0F gives 15 then 0. The
  // reversed table turns them into 254, 253, 240 and 255.
  const uint8_t row4[2] = {0x21, 0x0F};
  for (int j = 0; j < 256; ++j) table[j] = uint8_t(255 - j);
  remap_row(row4, 4, table, out, 4);
  EXPECT_EQ(out[0], 254);
  EXPECT_EQ(out[1], 253);
  EXPECT_EQ(out[2], 240);
  EXPECT_EQ(out[3], 255);
}

}  // namespace
