// A tree set with short and long codes in every tree, and video parts of every block kind made
// with it: the material of the Skarn decoding benchmark and of the fuzz seeds.
//
// Each tree has two groups of leaves: code "0" followed by k0 bits for the common values, code "1"
// followed by k1 bits for the rare ones, so that common codes resolve in one lookup and rare ones
// walk the tree. The colour tree's first two common leaves are its escapes 0 and 1.
#pragma once

#include <random>
#include <vector>

#include "tests/vidkit_skarn_decode/skarn_bit_writer.h"

namespace skarn_test {

struct MixedTrees {
  static constexpr int kCommonBits[4] = {8, 6, 9, 6};  // map, colour, full, type
  static constexpr int kRareBits[4] = {13, 10, 14, 0};
  TreeSet set;

  static uint32_t value(int tree, int group, uint32_t i) {
    if (tree == vidkit::skarn::kTypeTree) {
      // 64 type values: every kind with runs of 1 to 8 and solid colours of their own, and one
      // skip run of 128 blocks.
      const uint32_t kind = i & 3, run = (i >> 2) & 7;
      return vidkit::skarn::type_value(kind, i == 62 ? 59 : run, kind == vidkit::skarn::kSolidBlocks ? (i * 37) & 0xFF : 0);
    }
    if (tree == vidkit::skarn::kColourTree && group == 0 && i < 2) return 0xFFF0 + i;  // escapes 0 and 1
    uint32_t v = ((i + 1 + 5000u * group + 977u * tree) * 2654435761u) >> 16;
    if (v >= 0xFFF0) v -= 0x100;  // never an escape value
    return v;
  }
  static std::string code(int tree, int group, uint32_t i) {
    if (kRareBits[tree] == 0) return flat_code(i, kCommonBits[tree]);
    std::string c(1, group ? '1' : '0');
    return c += flat_code(i, group ? kRareBits[tree] : kCommonBits[tree]);
  }

  MixedTrees() {
    for (int t = 0; t < 4; ++t) {
      BigTreeSpec& recipe = set.trees[t];
      recipe.present = true;
      recipe.escapes = {0xFFF0, 0xFFF1, 0xFFF2};
      if (t > 0) recipe.write_low = recipe.write_high = false;  // the flat sub-trees of the map tree stay
      for (int group = 0; group < (kRareBits[t] ? 2 : 1); ++group)
        for (uint32_t i = 0; i < (1u << (group ? kRareBits[t] : kCommonBits[t])); ++i)
          recipe.leaves[code(t, group, i)] = value(t, group, i);
    }
  }
};

// A video part of `blocks` blocks: type values picked at random (every kind, runs of 1 to 8 and
// some long skips, about half the blocks skipped); each other value is a rare one (a code longer
// than the lookup tables) `rare_percent` times in 100. `long_skip_percent` of the type values are
// the long skip run besides, for pictures that change little.
inline std::vector<uint8_t> mixed_video_part(uint64_t blocks, bool version4, std::mt19937& rng, uint32_t rare_percent = 20,
                                             uint32_t long_skip_percent = 0) {
  using namespace vidkit::skarn;
  BitWriter w;
  auto put = [&](int tree) {
    const int group = MixedTrees::kRareBits[tree] && rng() % 100 < rare_percent;
    const int bits = group ? MixedTrees::kRareBits[tree] : MixedTrees::kCommonBits[tree];
    w.code(MixedTrees::code(tree, group, rng() & ((1u << bits) - 1)));
  };
  while (blocks > 0) {
    const uint32_t i = rng() % 100 < long_skip_percent ? 62 : rng() % 64;
    w.code(MixedTrees::code(kTypeTree, 0, i));
    const uint32_t type = MixedTrees::value(kTypeTree, 0, i);
    const uint64_t run = std::min<uint64_t>(block_run(type), blocks);
    blocks -= run;
    int values_per_block = 0;
    switch (block_kind(type)) {
      case kMonoBlocks: values_per_block = -1; break;
      case kFullBlocks: {
        values_per_block = 8;
        if (version4) {
          const uint32_t mode = rng() % 3;
          w.code(mode == 0 ? "1" : mode == 1 ? "01" : "00");
          values_per_block = mode == 0 ? 2 : mode == 1 ? 4 : 8;
        }
        break;
      }
      default: break;
    }
    for (uint64_t b = 0; b < run; ++b) {
      if (values_per_block < 0) {
        put(kColourTree);
        put(kMapTree);
      }
      for (int v = 0; v < values_per_block; ++v) put(kFullTree);
    }
  }
  return w.bytes();
}

}  // namespace skarn_test
