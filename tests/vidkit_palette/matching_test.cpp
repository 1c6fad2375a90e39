// Stable slots: the cost, the two greedy assignments and the choice between them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "vidkit/input/palette/palette_matching.h"

namespace {

using namespace vidkit::palette;

// A direct form: every step lists the free pairs in scan order and takes the smallest by
// (cost x use, larger use, cost, distance, scan position).
uint64_t reference_assign(bool colours_outside, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& slots,
                          const std::vector<uint8_t>& colours, const uint64_t* use, std::vector<int>& slot_of) {
  // nc counts colours as RGB triples and ns counts slots, so a 60-byte colour list gives nc 20.
  const int nc = int(colours.size() / 3), ns = int(slots.size());
  // -1 marks a colour with no slot; when there are more colours than slots, the extra colours keep
  // -1 and reference_match leaves them out.
  slot_of.assign(size_t(nc), -1);
  std::vector<bool> taken(static_cast<size_t>(ns));
  uint64_t total = 0;
  // Each step fixes one pair, so there are min(nc, ns) steps: 3 colours and 5 slots give three
  // steps and leave two slots untouched.
  for (int step = 0; step < std::min(nc, ns); ++step) {
    // The tuple compares in order: cost times use, negated use (so a more used slot wins a tie),
    // cost, distance between list positions, then scan position.
    std::tuple<uint64_t, int64_t, uint32_t, int, int> best{UINT64_MAX, 0, 0, 0, 0};
    int bc = -1, bs = -1, position = 0;
    // colours_outside picks the nesting, colour-major or slot-major, which changes the scan
    // positions and so which of two equal pairs wins.
    for (int o = 0; o < (colours_outside ? nc : ns); ++o)
      for (int i = 0; i < (colours_outside ? ns : nc); ++i, ++position) {
        const int c = colours_outside ? o : i, s = colours_outside ? i : o;
        if (slot_of[size_t(c)] >= 0 || taken[size_t(s)]) continue;
        // The colour is compared with the entry the slot holds now, not with any colour assigned
        // earlier in this run.
        const uint32_t cost = slot_cost(&colours[size_t(c) * 3], &palette[size_t(slots[size_t(s)]) * 3]);
        // use is indexed by palette entry, not by the slot's place in the list.
        const uint64_t u = use[slots[size_t(s)]];
        // Example: cost 500 on an unused slot gives product 0, which beats cost 10 on a slot with
        // use 100 (product 1000).
        const std::tuple<uint64_t, int64_t, uint32_t, int, int> key{cost * u, -int64_t(u), cost, std::abs(c - s), position};
        // bc < 0 takes the first free pair whatever its key, so the UINT64_MAX start never has to
        // lose a comparison.
        if (bc < 0 || key < best) best = key, bc = c, bs = s;
      }
    slot_of[size_t(bc)] = bs;
    taken[size_t(bs)] = true;
    // Only the product is summed; this total is what decides between the two scan orders.
    total += std::get<0>(best);
  }
  return total;
}

// palette is taken by value, and the copy is rewritten and returned.
std::vector<uint8_t> reference_match(std::vector<uint8_t> palette, const std::vector<uint8_t>& slots,
                                     const std::vector<uint8_t>& colours, const uint64_t* use) {
  std::vector<int> first, second;
  const uint64_t t1 = reference_assign(true, palette, slots, colours, use, first);
  const uint64_t t2 = reference_assign(false, palette, slots, colours, use, second);
  // On equal totals the slot-major assignment wins.
  const std::vector<int>& chosen = t2 <= t1 ? second : first;
  for (size_t c = 0; c < chosen.size(); ++c)
    if (chosen[c] >= 0) std::memcpy(&palette[size_t(slots[size_t(chosen[c])]) * 3], &colours[c * 3], 3);
  return palette;
}

// The checks follow from 100 times the Euclidean distance, truncated: (3,4,0) is 5 away (500),
// (1,1,1) is 1.732 away (173), and white is 441.67 from black (44167).
TEST(PaletteMatching, CostIsOneHundredTimesTheDistance) {
  const uint8_t black[3] = {0, 0, 0}, a[3] = {3, 4, 0}, b[3] = {1, 1, 1}, white[3] = {255, 255, 255};
  EXPECT_EQ(slot_cost(a, black), 500);
  EXPECT_EQ(slot_cost(b, black), 173);  // 173.2
  EXPECT_EQ(slot_cost(white, black), 44167);
  EXPECT_EQ(slot_cost(white, white), 0);
}

TEST(PaletteMatching, ColoursReturnToTheirSlots) {
  std::vector<uint8_t> palette(768);
  // i * 37 / 3, truncated to a byte, spreads the entries so that slots 10 to 29 differ.
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i * 37 / 3);
  std::vector<uint8_t> slots;
  for (int s = 10; s < 30; ++s) slots.push_back(uint8_t(s));
  std::vector<uint8_t> colours;  // the slots' colours, reversed
  // Each colour equals one slot's entry, so its own slot costs 0 and the palette should come back
  // unchanged.
  for (int s = 29; s >= 10; --s) colours.insert(colours.end(), &palette[size_t(s) * 3], &palette[size_t(s) * 3 + 3]);
  uint64_t use[256] = {};
  // Slots 14, 21 and 28 get use 0, so every colour scores product 0 on them, and the ties have to
  // be settled by use and then cost.
  for (int s = 0; s < 256; ++s) use[s] = uint64_t(s % 7);
  const std::vector<uint8_t> before = palette;
  ASSERT_TRUE(match_palette(palette.data(), slots.data(), 20, colours.data(), 20, use));
  EXPECT_EQ(palette, before);
}

TEST(PaletteMatching, UsedSlotsChangeLeast) {
  // Slot 0 (black) is used, slot 1 (white) not: the colour far from black goes to the unused slot
  // first (product 0, then the smaller cost), and the dark colour takes the used slot.
  std::vector<uint8_t> palette(768);
  palette[3] = palette[4] = palette[5] = 255;
  const uint8_t slots[2] = {0, 1};
  const uint8_t colours[6] = {10, 10, 10, 250, 250, 250};
  uint64_t use[256] = {100};
  ASSERT_TRUE(match_palette(palette.data(), slots, 2, colours, 2, use));
  EXPECT_EQ(palette[0], 10);
  EXPECT_EQ(palette[3], 250);
  // Fewer colours than slots: the leftover slot keeps its previous colour.
  std::vector<uint8_t> fresh(768);
  fresh[3] = fresh[4] = fresh[5] = 255;
  // With the one colour 250 only one step runs: slot 1 scores product 0, while slot 0 scores about
  // 41569 times 100.
  ASSERT_TRUE(match_palette(fresh.data(), slots, 2, colours + 3, 1, use));
  EXPECT_EQ(fresh[3], 250);
  EXPECT_EQ(fresh[0], 0);
}

// Each message is stored as "text/severity" so that one comparison checks both.
std::vector<std::string> g_texts;
uint32_t VIDKIT_CALLBACK record(const char* text, uint32_t severity) {
  g_texts.push_back(std::string(text) + "/" + std::to_string(severity));
  return 1;  // the answer is not asked for
}

TEST(PaletteMatching, SendsItsTextAndMatchesTheDirectFormOnRandomPalettes) {
  // The fixed seed makes any failing round repeatable.
  std::mt19937 random(5);
  for (int round = 0; round < 30; ++round) {
    std::vector<uint8_t> palette(768);
    // Even rounds use only 0, 80, 160 and 240, so many entries coincide and the later tie-breaks
    // are reached.
    for (auto& b : palette) b = uint8_t(random() % (round % 2 ? 256 : 4) * (round % 2 ? 1 : 80));
    std::vector<uint8_t> slots;
    // first is below 100 and count at most 60, so slot indices stay below 160.
    const int first = int(random() % 100), count = 1 + int(random() % 60);
    for (int s = first; s < first + count; ++s) slots.push_back(uint8_t(s));
    // 1 to 60 colours, so runs with fewer, equally many or more colours than slots all occur.
    std::vector<uint8_t> colours(size_t(1 + random() % 60) * 3);
    for (auto& b : colours) b = uint8_t(random() % (round % 3 ? 256 : 3) * (round % 3 ? 1 : 100));
    uint64_t use[256];
    // Every fourth round all use is 0, so every product is 0 and cost decides.
    for (auto& u : use) u = round % 4 == 0 ? 0 : random() % 5;
    // The reference runs on a copy first, because match_palette rewrites palette in place.
    const std::vector<uint8_t> expected = reference_match(palette, slots, colours, use);
    g_texts.clear();
    ASSERT_TRUE(match_palette(palette.data(), slots.data(), int(slots.size()), colours.data(), int(colours.size() / 3),
                              use, record));
    EXPECT_EQ(palette, expected) << "round " << round;
    // One status text with severity 1 per call, whatever the sizes.
    EXPECT_EQ(g_texts, std::vector<std::string>{"Minimizing palette changes.../1"});
  }
}

}  // namespace
