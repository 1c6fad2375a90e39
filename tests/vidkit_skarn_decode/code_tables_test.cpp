// Byte trees, big trees and the code tables: what tree data is accepted or refused, and that every
// value decodes as a bit-by-bit walk of the tree would give it, recent slots included.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/vidkit_skarn_decode/skarn_test_support.h"
#include "vidkit/input/skarn/bit_reader.h"
#include "vidkit/input/skarn/byte_tree.h"

namespace {

using namespace skarn_test;
using namespace vidkit::skarn;

TEST(SkarnBitReader, ReadsLeastSignificantBitFirstAndZerosPastTheEnd) {
  const uint8_t data[] = {0xB4, 0x5A, 0xC3};
  SkarnBitReader bits(data, sizeof data);
  EXPECT_EQ(bits.read(1), 0u);
  // 0xB4 is 10110100 and bits come out least significant first, so bit 0 is 0 and bits 1 to 3 read
  // as 0, 1, 0, giving 0b010; a read may also straddle a byte boundary.
  EXPECT_EQ(bits.read(3), 0b010u);          // bits 1-3 of 0xB4
  EXPECT_EQ(bits.read(8), 0xAB);            // 0xB from 0xB4's top, 0xA from 0x5A's bottom
  EXPECT_EQ(bits.read(16), 0x0C35u);        // 0x5 of 0x5A, 0xC3, then zeros past the end
  EXPECT_EQ(bits.read(16), 0u);
  // The count is 44 although the buffer holds only 24 bits, so bits_read counts every bit asked
  // for, including the zeros past the end.
  EXPECT_EQ(bits.bits_read(), 44u);
}

TEST(SkarnBitReader, NeverReadsPastAnOddEnd) {
  const uint8_t data[] = {0xFF};
  SkarnBitReader bits(data, 1);
  // The one real byte becomes the low 8 bits of the first 16-bit read and the top is filled with
  // zeros; every later read gives 0.
  EXPECT_EQ(bits.read(16), 0x00FFu);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(bits.read(16), 0u);
}

struct ByteTreeCase {
  const char* name;
  Codes codes;
  std::string stream;               // codes to decode
  std::vector<uint8_t> values;      // what they decode to
};

// Each case writes the tree and then the codes into one stream, so the reader must stop exactly at
// the tree's end. In the comb the code of 8 is eight zeros and a one, which is 9 bits, and 200 has
// a 20-bit code, so these values need codes longer than 8 bits.
TEST(SkarnByteTree, DecodesEveryCodeLengthThroughTableAndWalk) {
  Codes comb;  // codes 1, 01, 001, ... of length 1 to 20, and twenty zeros
  for (int n = 0; n < 20; ++n) comb[std::string(n, '0') + "1"] = static_cast<uint32_t>(n);
  // Twenty zeros ends the comb with a leaf; without it the all-zero path would have no leaf and
  // the codes would not form the complete tree that write_tree needs.
  comb[std::string(20, '0')] = 200;
  // A single leaf has an empty code, so three values come from an empty stream and the final check
  // finds no bits read. In the duplicates case two codes carry 9, and that is accepted.
  const ByteTreeCase cases[] = {
      {"single leaf", single_leaf(77), "", {77, 77, 77}},
      {"two leaves", Codes{{"0", 5}, {"1", 250}}, "0110", {5, 250, 250, 5}},
      {"flat 256", flat_tree(8), flat_code(0, 8) + flat_code(255, 8) + flat_code(0x5A, 8), {0, 255, 0x5A}},
      {"comb past 8 bits", comb, "1" + std::string(8, '0') + "1" + std::string(20, '0') + "01", {0, 8, 200, 1}},
      {"duplicates", Codes{{"0", 9}, {"10", 9}, {"11", 3}}, "01011", {9, 9, 3}},
  };
  for (const auto& c : cases) {
    BitWriter w;
    write_byte_tree(w, c.codes);
    // This count is taken before the codes are added, so the first bits_read check shows that
    // read_byte_tree consumed the tree and its closing bit and nothing more.
    const size_t tree_bits = w.bit_count();
    w.code(c.stream);
    SkarnBitReader bits(w.bytes().data(), w.bytes().size());
    ByteTree tree;
    ASSERT_EQ(read_byte_tree(bits, &tree), ByteTreeError::kNone) << c.name;
    EXPECT_EQ(bits.bits_read(), tree_bits) << c.name;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(tree.decode(bits), c.values[i]) << c.name << " value " << i;
    EXPECT_EQ(bits.bits_read(), tree_bits + c.stream.size()) << c.name;
  }
}

TEST(SkarnByteTree, RefusesMoreThan256LeavesAndAClosingOne) {
  // Splitting the leaf at code 255 into two children turns the flat tree's 256 leaves into 257
  // while keeping the tree complete.
  Codes too_many = flat_tree(8);
  too_many.erase(flat_code(255, 8));
  too_many[flat_code(255, 8) + "0"] = 1;
  too_many[flat_code(255, 8) + "1"] = 2;  // 257 leaves
  struct Case {
    const char* name;
    Codes codes;
    uint32_t closing;
    ByteTreeError expected;
  } cases[] = {
      {"256 leaves", flat_tree(8), 0, ByteTreeError::kNone},
      {"257 leaves", too_many, 0, ByteTreeError::kTooManyLeaves},
      {"closing bit 1", Codes{{"0", 1}, {"1", 2}}, 1, ByteTreeError::kClosingBit},
  };
  for (const auto& c : cases) {
    BitWriter w;
    // The closing value is written as the bit after the tree, and a 1 there must be refused with
    // kClosingBit.
    write_byte_tree(w, c.codes, c.closing);
    SkarnBitReader bits(w.bytes().data(), w.bytes().size());
    ByteTree tree;
    EXPECT_EQ(read_byte_tree(bits, &tree), c.expected) << c.name;
  }
  // All ones: a tree that never ends must stop at the entry limit.
  std::vector<uint8_t> ones(4096, 0xFF);
  // Every bit is 1, so each node read is an inner node and no leaf is reached before the limit.
  SkarnBitReader bits(ones.data(), ones.size());
  ByteTree tree;
  EXPECT_EQ(read_byte_tree(bits, &tree), ByteTreeError::kTooManyLeaves);
}

// A tree set with a small present tree in every place.
TreeSet small_set() {
  // A TreeSet starts with every tree absent, so each of the four is switched on here.
  TreeSet set;
  for (int t = 0; t < 4; ++t) {
    set.trees[t].present = true;
    // Each value splits into a low and a high byte that both default flat sub-trees carry. For
    // example, 0x2001 is low 0x01 and high 0x20, so write_big_tree can code it. None of the values
    // equals a default escape from 0xFFFD to 0xFFFF, so all of them are literals.
    set.trees[t].leaves = Codes{{"0", 0x0102u + t}, {"10", 0x2000u + t}, {"11", 0x0030u + t}};
  }
  return set;
}

// The reason texts name the trees in order as map, colour, full and type tree. The first present
// tree, even one that follows absent trees, must write both sub-trees, while later trees may keep
// the sub-trees that were read before them.
TEST(SkarnCodeTables, AcceptsAndRefusesTreeData) {
  struct Case {
    const char* name;
    std::function<void(TreeSet&)> change;
    bool accepted;
    const char* reason;  // part of the reason text when refused
  };
  // For the size cases, two leaves take 2·2−1 = 3 entries, counted here as 4 bytes each, so 12
  // bytes. Escapes 0xFFFE and 0xFFFF have no leaf and add 4 bytes each, so 20 bytes is accepted
  // and 16 is refused. Escape 0xFFFD is a leaf and adds nothing.
  const Case cases[] = {
      {"four small trees", [](TreeSet&) {}, true, ""},
      {"all trees absent", [](TreeSet& s) { for (auto& t : s.trees) t.present = false; }, true, ""},
      {"first tree keeps a low sub-tree", [](TreeSet& s) { s.trees[0].write_low = false; }, false, "map tree: keeps a low"},
      {"first tree keeps a high sub-tree", [](TreeSet& s) { s.trees[0].write_high = false; }, false, "map tree: keeps a high"},
      {"first present tree after an absent one keeps a sub-tree",
       [](TreeSet& s) { s.trees[0].present = false; s.trees[1].write_low = false; }, false, "colour tree: keeps a low"},
      {"later trees keep both sub-trees",
       [](TreeSet& s) { for (int t = 1; t < 4; ++t) s.trees[t].write_low = s.trees[t].write_high = false; }, true, ""},
      {"closing bit 1", [](TreeSet& s) { s.trees[2].closing = 1; }, false, "full tree: the closing bit is 1"},
      {"sub-tree closing bit 1", [](TreeSet& s) { s.trees[3].low_closing = 1; }, false, "type tree: low sub-tree: a byte tree whose closing bit is 1"},
      {"escapes 0 and 1 equal", [](TreeSet& s) { s.trees[1].escapes = {5, 5, 6}; }, false, "escape values are equal"},
      {"escapes 0 and 2 equal", [](TreeSet& s) { s.trees[1].escapes = {5, 6, 5}; }, false, "escape values are equal"},
      {"escapes 1 and 2 equal", [](TreeSet& s) { s.trees[1].escapes = {4, 6, 6}; }, false, "escape values are equal"},
      {"two leaves carry one escape",
       [](TreeSet& s) { s.trees[0].leaves = Codes{{"0", 0xFFFF}, {"10", 0xFFFF}, {"11", 1}}; }, false, "same escape value"},
      {"duplicate literal leaves", [](TreeSet& s) { s.trees[0].leaves = Codes{{"0", 7}, {"1", 7}}; }, true, ""},
      {"exact minimum size", [](TreeSet& s) { for (int t = 0; t < 4; ++t) s.sizes[t] = s.trees[t].minimum_size(); }, true, ""},
      {"one entry short", [](TreeSet& s) { s.sizes[2] = s.trees[2].minimum_size() - 4; }, false, "full tree: needs more than its header size"},
      {"short by an extra entry",
       [](TreeSet& s) { s.trees[0].leaves = Codes{{"0", 0xFFFD}, {"1", 3}}; s.sizes[0] = 4 * 3 + 4 * 2 - 4; }, false, "needs more"},
      {"escape leaf needs no extra entry",
       [](TreeSet& s) { s.trees[0].leaves = Codes{{"0", 0xFFFD}, {"1", 3}}; s.sizes[0] = 4 * 3 + 4 * 2; }, true, ""},
      {"absent tree of size 4", [](TreeSet& s) { s.trees[3].present = false; s.sizes[3] = 4; }, true, ""},
      {"absent tree of size 3", [](TreeSet& s) { s.trees[3].present = false; s.sizes[3] = 3; }, false, "type tree: an absent tree whose size is below 4"},
      {"sub-tree of 257 leaves",
       [](TreeSet& s) {
         // The same split trick as above, applied to leaf 0 of a high sub-tree, gives 257 leaves;
         // the sub-tree's error comes back prefixed with the tree and sub-tree names.
         Codes big = flat_tree(8);
         big.erase(flat_code(0, 8));
         big[flat_code(0, 8) + "0"] = 0;
         big[flat_code(0, 8) + "1"] = 0;
         s.trees[0].high = big;
       },
       false, "map tree: high sub-tree: a byte tree with more than 256 leaves"},
  };
  for (const auto& c : cases) {
    TreeSet set = small_set();
    c.change(set);
    Built b = build(set);
    if (c.accepted) {
      EXPECT_EQ(b.result, CodeTablesResult::kBuilt) << c.name << ": " << b.reason;
      EXPECT_NE(b.tables, nullptr) << c.name;
    } else {
      EXPECT_EQ(b.result, CodeTablesResult::kMalformed) << c.name;
      EXPECT_EQ(b.tables, nullptr) << c.name;
      // Only a substring of the reason is checked, so wording around it may change.
      EXPECT_NE(b.reason.find(c.reason), std::string::npos) << c.name << ": " << b.reason;
    }
  }
}

// Decodes `count` values of one tree from a stream.
std::vector<uint32_t> decode_all(const SkarnCodeTables& tables, int tree, const std::vector<uint8_t>& stream,
                                 size_t count, RecentValues* recent_out = nullptr, uint64_t* bits_used = nullptr) {
  SkarnBitReader bits(stream.data(), stream.size());
  // A fresh RecentValues for each call means every slot starts at 0, so an escape decoded before
  // any value gives 0.
  RecentValues recent;
  std::vector<uint32_t> values;
  for (size_t i = 0; i < count; ++i) values.push_back(decode_value(tables, tree, bits, recent));
  if (recent_out) *recent_out = recent;
  if (bits_used) *bits_used = bits.bits_read();
  return values;
}

// The colour tree stays absent, so the sub-trees the full tree keeps must come from the map tree
// across that gap. The high sub-tree is a single leaf with an empty code, so each leaf value costs
// only its one low-code bit.
TEST(SkarnCodeTables, SubTreesCarryOverAcrossTreesAndAbsentTrees) {
  // The map tree brings sub-trees of its own; the colour tree is absent; the full tree keeps both.
  TreeSet set;
  set.trees[0].present = true;
  set.trees[0].low = Codes{{"0", 0x11}, {"1", 0x22}};
  set.trees[0].high = single_leaf(0xAB);
  set.trees[0].leaves = Codes{{"0", 0xAB11}, {"1", 0xAB22}};
  // Copying the map tree gives the full tree the same low and high specs, which write_big_tree
  // needs to code the leaves even though they are not written.
  set.trees[2] = set.trees[0];
  set.trees[2].write_low = set.trees[2].write_high = false;
  set.trees[2].leaves = Codes{{"0", 0xAB22}, {"10", 0xAB11}, {"11", 0xAB22}};
  Built b = build(set);
  ASSERT_EQ(b.result, CodeTablesResult::kBuilt) << b.reason;
  BitWriter w;
  // Under the full tree's codes this splits as 10, 0 and 11, giving 0xAB11, 0xAB22 and 0xAB22.
  w.code("10011");
  EXPECT_EQ(decode_all(*b.tables, kFullTree, w.bytes(), 3), (std::vector<uint32_t>{0xAB11, 0xAB22, 0xAB22}));
}

TEST(SkarnCodeTables, SingleLeafAndAbsentTreesReadNoBits) {
  TreeSet set;
  set.trees[1].present = true;
  set.trees[1].leaves = single_leaf(0x1234);
  Built b = build(set);
  ASSERT_EQ(b.result, CodeTablesResult::kBuilt) << b.reason;
  const std::vector<uint8_t> stream = {0xFF, 0xFF};
  // It starts at 1, so a call that failed to write it would fail the check.
  uint64_t used = 1;
  // The stream is all ones, but a single leaf has an empty code, so five decodes read nothing.
  EXPECT_EQ(decode_all(*b.tables, kColourTree, stream, 5, nullptr, &used), std::vector<uint32_t>(5, 0x1234));
  EXPECT_EQ(used, 0u);
  // The type tree is absent, and an absent tree decodes each value as 0 without reading.
  EXPECT_EQ(decode_all(*b.tables, kTypeTree, stream, 3, nullptr, &used), std::vector<uint32_t>(3, 0));
  EXPECT_EQ(used, 0u);
}

TEST(SkarnCodeTables, RecentSlotsShiftAfterEveryDecode) {
  // Escape leaves for slots 0, 1 and 2 beside the literals 10, 20, 30.
  TreeSet set;
  set.trees[3].present = true;
  set.trees[3].escapes = {0x100, 0x200, 0x300};
  // The escape values are leaves here too, and the codes from 000 to 11 form a complete tree of
  // six leaves.
  set.trees[3].leaves = Codes{{"000", 10}, {"001", 20}, {"010", 30}, {"011", 0x100}, {"10", 0x200}, {"11", 0x300}};
  Built b = build(set);
  ASSERT_EQ(b.result, CodeTablesResult::kBuilt) << b.reason;
  struct Case {
    const char* name;
    std::string codes;
    std::vector<uint32_t> values;
    std::array<uint32_t, 3> slots;
  } cases[] = {
      {"escapes before any value yield 0", "011" "10" "11", {0, 0, 0}, {0, 0, 0}},
      {"three values shift in", "000" "001" "010", {10, 20, 30}, {30, 20, 10}},
      {"a value equal to r0 changes nothing", "000" "001" "001", {10, 20, 20}, {20, 10, 0}},
      {"escape of slot 1 is a plain shift", "000" "001" "010" "10", {10, 20, 30, 20}, {20, 30, 20}},
      {"escape of slot 2", "000" "001" "010" "11", {10, 20, 30, 10}, {10, 30, 20}},
      {"escape of slot 0 changes nothing", "000" "001" "011", {10, 20, 20}, {20, 10, 0}},
  };
  for (const auto& c : cases) {
    BitWriter w;
    w.code(c.codes);
    RecentValues recent;
    EXPECT_EQ(decode_all(*b.tables, kTypeTree, w.bytes(), c.values.size(), &recent), c.values) << c.name;
    // An escape of slot k yields slot k. A value is pushed into slot 0, moving slot 0 to 1 and
    // slot 1 to 2, only when it differs from slot 0. For example, after 10, 20 and 30 the slots
    // are 30, 20, 10; the slot 1 escape gives 20, which differs from 30, so the slots become 20,
    // 30, 20.
    EXPECT_EQ(std::to_array(recent.slot[kTypeTree]), c.slots) << c.name;
  }
}

TEST(SkarnCodeTables, AllValuesUsedLongCodesAndFarNodes) {
  // Map tree: all 65536 values at depth 16, so no node marker is left and the root's 1-branch lies
  // 65535 entries away. Type tree: a comb with codes of up to 40 bits.
  TreeSet set;
  set.trees[0].present = true;
  set.trees[0].leaves = flat_tree(16);
  // The escapes 0, 1 and 2 are among the 65536 flat leaves, so none needs an extra entry.
  set.trees[0].escapes = {0, 1, 2};  // escapes that are leaves too
  set.trees[3].present = true;
  // The type tree keeps the map tree's default flat sub-trees, which carry every byte of the
  // comb's values.
  set.trees[3].write_low = set.trees[3].write_high = false;
  // The comb also carries 1 and 2, which the map tree has only as escape leaves.
  for (int n = 0; n < 40; ++n) set.trees[3].leaves[std::string(n, '1') + "0"] = n == 5 ? 1 : n == 6 ? 2 : 1000u + n;
  set.trees[3].leaves[std::string(40, '1')] = 7;
  Built b = build(set);
  ASSERT_EQ(b.result, CodeTablesResult::kBuilt) << b.reason;
  // Every 16-bit value is a leaf, so none is left over to mark nodes.
  EXPECT_EQ(b.tables->has_node_marker, 0);

  BitWriter w;
  for (uint32_t v : {0xFFFFu, 0x8000u, 0x1234u, 0x0003u, 0x0001u}) w.code(flat_code(v, 16));
  // 0x0001 is escape 1: recent slot 1 holds 0x1234 then.
  EXPECT_EQ(decode_all(*b.tables, kMapTree, w.bytes(), 5), (std::vector<uint32_t>{0xFFFF, 0x8000, 0x1234, 3, 0x1234}));

  BitWriter comb;
  comb.code(std::string(40, '1'));
  comb.code(std::string(39, '1') + "0");
  comb.code("0");
  comb.code(std::string(11, '1') + "0");
  // Forty ones gives 7, thirty-nine ones and a zero gives 1039, a lone zero gives 1000, and eleven
  // ones and a zero gives 1011.
  EXPECT_EQ(decode_all(*b.tables, kTypeTree, comb.bytes(), 4), (std::vector<uint32_t>{7, 1039, 1000, 1011}));

  // With a value left free the marker is the smallest of them.
  set.trees[0].leaves.erase(flat_code(0x4321, 16));
  set.trees[0].leaves[flat_code(0x4321, 16)] = 0x4320;
  Built marked = build(set);
  ASSERT_EQ(marked.result, CodeTablesResult::kBuilt) << marked.reason;
  EXPECT_EQ(marked.tables->has_node_marker, 1);
  EXPECT_EQ(marked.tables->node_marker, 0x4321);
}

// The decoder against a plain bit-by-bit walk of the codes, on random trees and streams.
TEST(SkarnCodeTables, LookupMatchesTheWalkOnRandomTrees) {
  // A fixed seed keeps the rounds the same on every run.
  std::mt19937 rng(22);
  for (int round = 0; round < 40; ++round) {
    // Random complete trees: split leaves until the wanted count.
    const int tree = static_cast<int>(rng() % 4);
    const int leaves = 1 + static_cast<int>(rng() % 300);
    // Starting from one root leaf, each step replaces a leaf by its two children, so the codes
    // always form a complete tree with one more leaf than before.
    std::vector<std::string> codes = {""};
    while (static_cast<int>(codes.size()) < leaves) {
      size_t pick = rng() % codes.size();
      // The last code is the 1-child of the newest split, so picking it deepens that branch.
      if (rng() % 3 == 0) pick = codes.size() - 1;  // deep branches now and then
      std::string c = codes[pick];
      codes.erase(codes.begin() + static_cast<long>(pick));
      codes.push_back(c + "0");
      codes.push_back(c + "1");
    }
    TreeSet set;
    BigTreeSpec& recipe = set.trees[tree];
    recipe.present = true;
    // The escapes come from 0–39, 100–139 and 0xFFFF, so they never coincide; the builder refuses
    // equal escapes.
    recipe.escapes = {static_cast<uint16_t>(rng() % 40), static_cast<uint16_t>(100 + rng() % 40), 0xFFFF};
    std::vector<uint32_t> values;
    for (size_t i = 0; i < codes.size(); ++i) {
      uint32_t v = rng() % 8 == 0 ? recipe.escapes[rng() % 3] : rng() % 65536;
      bool taken = false;
      for (const auto& [c, used] : recipe.leaves) taken |= used == v;
      // The builder refuses a second leaf on the same escape, so such a value becomes 200 + i.
      // With i below 300 that is 200 to 499 and never an escape, while duplicate literals are
      // allowed to stay.
      if (taken && (v == recipe.escapes[0] || v == recipe.escapes[1] || v == recipe.escapes[2])) v = 200 + static_cast<uint32_t>(i);
      recipe.leaves[codes[i]] = v;
    }
    Built b = build(set);
    ASSERT_EQ(b.result, CodeTablesResult::kBuilt) << b.reason;

    BitWriter w;
    std::vector<uint32_t> expected;
    // r models the decoder's three recent slots from zero, using the same escape-then-shift rule
    // the previous test pins down.
    uint32_t r[3] = {0, 0, 0};
    for (int n = 0; n < 500; ++n) {
      const std::string& c = codes[rng() % codes.size()];
      w.code(c);
      uint32_t v = recipe.leaves[c];
      for (int k = 0; k < 3; ++k)
        if (v == recipe.escapes[k]) {
          v = r[k];
          break;
        }
      if (v != r[0]) {
        r[2] = r[1];
        r[1] = r[0];
        r[0] = v;
      }
      expected.push_back(v);
    }
    uint64_t used = 0;
    EXPECT_EQ(decode_all(*b.tables, tree, w.bytes(), expected.size(), nullptr, &used), expected) << "round " << round;
    // The decoder must use exactly the bits written: no code is cut short and none is over-read.
    EXPECT_EQ(used, w.bit_count()) << "round " << round;
  }
}

TEST(SkarnCodeTables, ReadsZerosPastTheEndOfTheTreeData) {
  // A type tree cut off inside its low sub-tree: the zeros that follow close the sub-tree (a leaf
  // 0 and a closing 0) and then give a high sub-tree flag of 0 with no high sub-tree read yet.
  TreeSet set;
  set.trees[3].present = true;
  set.trees[3].leaves = Codes{{"0", 0x0101}, {"1", 0x0202}};
  std::vector<uint8_t> data = set.data();
  // One byte holds 8 bits: the three absent flags, the present flag, the low flag, and the first
  // three 1 bits of the flat low sub-tree.
  data.resize(1);
  // The three absent trees get the minimum size of 4, and the type tree is given room.
  Built b = build(data, {4, 4, 4, 64});
  EXPECT_EQ(b.result, CodeTablesResult::kMalformed);
  EXPECT_NE(b.reason.find("type tree: keeps a high"), std::string::npos) << b.reason;
  // An empty buffer reads as all zeros, so four absent-tree flags are read and the build succeeds.
  Built empty = build(std::vector<uint8_t>{}, {4, 4, 4, 4});
  EXPECT_EQ(empty.result, CodeTablesResult::kBuilt) << empty.reason;
}

}  // namespace
