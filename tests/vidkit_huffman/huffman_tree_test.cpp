// The sorted list's order among equal weights and the codes read off a built tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vidkit/output/huffman/huffman_tree.h"

namespace {

using vidkit::huffman::ListEntry;
using vidkit::huffman::SortedList;

// Reads items from index 0 upward; index 0 holds the heaviest entry, which matches the order field
// of each case.
std::vector<uint32_t> items_of(const SortedList& list) {
  std::vector<uint32_t> items;
  for (uint32_t i = 0; i < list.size(); ++i) items.push_back(list[i].item);
  return items;
}

TEST(HuffmanSortedList, InsertsAfterEveryEntryOfEqualOrGreaterWeight) {
  struct Case {
    const char* what;
    std::vector<uint32_t> weights;  // inserted in order, item = index
    std::vector<uint32_t> order;    // items from the heaviest
  };
  // The cases show two ways of making room: a mixed tail shifts down intact, while a tail of one
  // weight has its first entry moved to the end, so 5,3,3,3 then 4 gives 0,4,2,3,1. The last case
  // needs an unsigned compare, or 0x80000000 would sort below 1.
  const Case cases[] = {
      {"descending weights append", {9, 5, 3}, {0, 1, 2}},
      {"equal weights keep their insertion order", {4, 4, 4}, {0, 1, 2}},
      {"heavier goes in front of a mixed tail, shifting it", {5, 3, 2, 4}, {0, 3, 1, 2}},
      {"into a run of equal weights the entry there moves to the end", {5, 3, 3, 3, 4}, {0, 4, 2, 3, 1}},
      {"in front of a uniform list", {2, 2, 2, 7}, {3, 1, 2, 0}},
      {"unsigned comparison", {0x80000000u, 1, 0xFFFFFFFFu}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    // The list writes into caller storage, sized here to one slot per insert.
    std::vector<ListEntry> storage(c.weights.size());
    SortedList list(storage.data());
    for (uint32_t i = 0; i < c.weights.size(); ++i) list.insert(c.weights[i], i);
    EXPECT_EQ(items_of(list), c.order) << c.what;
  }
}

TEST(HuffmanTree, CodesCarryTheFirstBranchInTheLowestBitAndStopBeyondThirtyBits) {
  using namespace vidkit::huffman;
  // Weights 1, 1, 2, 4: a chain; the lightest pairs first.
  std::vector<ListEntry> storage(8);
  SortedList list(storage.data());
  const uint32_t weights[] = {4, 2, 1, 1};
  for (uint32_t s = 0; s < 4; ++s) list.insert(weights[s], s);
  uint32_t weight[8], zero[8], one[8];
  Tree tree{weight, zero, one};
  uint32_t root = build_tree(list, tree);
  // Four leaves take three joins; by the node comments below, node 0 joins symbols 2 and 3, node 1
  // joins symbol 1 with node 0, and node 2 is the root.
  EXPECT_EQ(root, kNodeBase + 2);
  uint32_t codes[4] = {};
  uint8_t lengths[4] = {};
  ASSERT_TRUE(assign_codes(tree, root, codes, lengths));
  // Root: 0-branch symbol 0 (weight 4), 1-branch node 1; node 1: 0-branch symbol 1, 1-branch
  // node 0; node 0: symbols 2 and 3.
  EXPECT_EQ(codes[0], 0u);
  EXPECT_EQ(lengths[0], 1u);
  EXPECT_EQ(codes[1], 1u);  // 1 then 0
  EXPECT_EQ(lengths[1], 2u);
  // Branches 1, 1, 0 from bit 0 up read as 0b011 = 3; symbol 3 takes 1, 1, 1, which is 7.
  EXPECT_EQ(codes[2], 3u);  // 1, 1, 0
  EXPECT_EQ(codes[3], 7u);
  EXPECT_EQ(lengths[3], 3u);

  // A chain 32 leaves deep: Fibonacci weights.
  std::vector<ListEntry> long_storage(40);
  SortedList chain(long_storage.data());
  uint32_t a = 1, b = 1;
  // Each pair of the lightest sums to no more than the next weight (1+1=2, then 2+2=4 against 3
  // and 5), so every join takes the previous node and one leaf: 32 joins in a chain, with the two
  // lightest leaves 32 branches deep.
  for (uint32_t s = 0; s < 33; ++s) {
    chain.insert(a, s);
    uint32_t next = a + b;
    a = b;
    b = next;
  }
  std::vector<uint32_t> w(40), z(40), o(40);
  Tree deep{w.data(), z.data(), o.data()};
  uint32_t deep_root = build_tree(chain, deep);
  std::vector<uint32_t> deep_codes(33);
  std::vector<uint8_t> deep_lengths(33);
  // Thirty-two branches are past the thirty-bit limit named by the test, so assignment reports
  // failure.
  EXPECT_FALSE(assign_codes(deep, deep_root, deep_codes.data(), deep_lengths.data()));
}

}  // namespace
