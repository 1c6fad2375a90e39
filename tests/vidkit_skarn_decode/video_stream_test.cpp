// Whole video parts of every block kind, mode and code length against a plain decoder that walks
// the codes bit by bit and writes pixel by pixel, in each version and layout.
#include <gtest/gtest.h>

#include <random>

#include "tests/vidkit_skarn_decode/skarn_mixed_stream.h"
#include "tests/vidkit_skarn_decode/skarn_test_support.h"
#include "vidkit/input/skarn/video_part.h"

namespace {

using namespace skarn_test;
using namespace vidkit::skarn;

// The picture as stored (width x stored height), decoded straight from the tree descriptions.
class PlainVideoDecoder {
 public:
  // Keeps references to the tree set and the part, so both must outlive it. Its bit position and
  // recent slots start at zero for each new decoder.
  PlainVideoDecoder(const TreeSet& set, const std::vector<uint8_t>& part) : set_(set), part_(part) {}

  // stored is kept across calls, so blocks that a part skips keep the previous frame's pixels.
  // Only whole blocks are counted, so pixels past them stay -1.
  void decode(uint32_t width, uint32_t stored_height, bool version4, std::vector<int>* stored) {
    const uint32_t per_row = width / 4, blocks = per_row * (stored_height / 4);
    uint32_t block = 0;
    auto put = [&](uint32_t b, uint32_t x, uint32_t y, uint32_t v) {
      (*stored)[(4 * (b / per_row) + y) * width + 4 * (b % per_row) + x] = static_cast<int>(v & 0xFF);
    };
    while (block < blocks) {
      const uint32_t t = value(kTypeTree);
      int mode = 0;  // 0 full, 1 double, 2 half
      // Mode bits come once per type value, before the run, and only for full blocks in version 4:
      // 1 is double, 01 half, 00 full.
      if ((t & 3) == 1 && version4) mode = bit() ? 1 : bit() ? 2 : 0;
      // The 6-bit run field picks a block count from kRunTable. The run stops at the picture's
      // last block, which also ends the while loop.
      for (uint32_t n = 0; n < kRunTable[(t >> 2) & 63] && block < blocks; ++n, ++block) {
        switch (t & 3) {
          case 0: {
            const uint32_t c = value(kColourTree), m = value(kMapTree);
            for (uint32_t y = 0; y < 4; ++y)
              for (uint32_t x = 0; x < 4; ++x) put(block, x, y, (m >> (4 * y + x)) & 1 ? c >> 8 : c & 0xFF);
            break;
          }
          case 1: {
            auto pair_line = [&](uint32_t y, uint32_t a, uint32_t b) {
              // The second value of a pair fills pixels 0 and 1 and the first fills pixels 2 and
              // 3, each low byte first.
              put(block, 0, y, b & 0xFF), put(block, 1, y, b >> 8), put(block, 2, y, a & 0xFF), put(block, 3, y, a >> 8);
            };
            if (mode == 0) {
              for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t a = value(kFullTree), b = value(kFullTree);
                pair_line(y, a, b);
              }
            } else if (mode == 1) {
              const uint32_t a = value(kFullTree), b = value(kFullTree);
              for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t v = y < 2 ? a : b;
                put(block, 0, y, v & 0xFF), put(block, 1, y, v & 0xFF), put(block, 2, y, v >> 8), put(block, 3, y, v >> 8);
              }
            } else {
              const uint32_t a = value(kFullTree), b = value(kFullTree);
              const uint32_t c = value(kFullTree), d = value(kFullTree);
              pair_line(0, a, b), pair_line(1, a, b), pair_line(2, c, d), pair_line(3, c, d);
            }
            break;
          }
          case 2: break;
          case 3:
            for (uint32_t y = 0; y < 4; ++y)
              for (uint32_t x = 0; x < 4; ++x) put(block, x, y, t >> 8);
            break;
        }
      }
    }
  }

 private:
  uint32_t bit() {
    const size_t byte = position_ / 8;
    // Bits are taken low bit first within each byte, and past the part's end every bit reads 0.
    const uint32_t b = byte < part_.size() ? (part_[byte] >> (position_ % 8)) & 1 : 0;
    ++position_;
    return b;
  }
  uint32_t value(int tree) {
    const BigTreeSpec& recipe = set_.trees[tree];
    std::string code;
    while (!recipe.leaves.count(code)) code += bit() ? '1' : '0';
    uint32_t v = recipe.leaves.at(code);
    uint32_t* r = recent_[tree];
    for (int k = 0; k < 3; ++k)
      if (v == recipe.escapes[k]) {
        v = r[k];
        break;
      }
    // Each new value goes into slot 0 and the older two shift down, unless it already equals slot
    // 0. Slots {A, B, C} and value B give {B, A, B}.
    if (v != r[0]) r[2] = r[1], r[1] = r[0], r[0] = v;
    return v;
  }

  const TreeSet& set_;
  const std::vector<uint8_t>& part_;
  size_t position_ = 0;
  uint32_t recent_[4][3] = {};
};

TEST(SkarnVideoStream, MatchesAPlainDecoderOnMixedParts) {
  const MixedTrees trees;
  Built built = build(trees.set);
  ASSERT_EQ(built.result, CodeTablesResult::kBuilt) << built.reason;
  std::mt19937 rng(75);
  // 162 / 4 = 40 blocks per row and 50 / 4 = 12 block rows. That leaves two columns and two lines
  // the decoder must not touch.
  const uint32_t width = 162, stored_height = 50;  // 40 x 12 blocks, and pixels beyond them
  for (SkarnLayout layout : {SkarnLayout::kNormal, SkarnLayout::kInterlaced, SkarnLayout::kLineDoubled})
    for (bool version4 : {false, true})
      for (uint32_t rare : {5u, 50u}) {
        // Three frames over one buffer: skips show the frame before.
        const uint32_t pitch = width + 3, lines = 2 * stored_height + 1;
        std::vector<uint8_t> out(size_t{pitch} * lines, 0xEE);
        std::vector<int> stored(size_t{width} * stored_height, -1);
        SkarnOutput output;
        ASSERT_TRUE(make_skarn_output(out.data(), pitch, lines, 2, 1, width, stored_height, layout, version4, &output));
        // out and stored carry over between frames, so skips show the previous frame in both.
        for (int frame = 0; frame < 3; ++frame) {
          std::vector<uint8_t> part = mixed_video_part(40 * 12, version4, rng, rare);
          // Drops size / 50 bytes from the end, for example 4 of a 200-byte part.
          part.erase(part.end() - static_cast<long>(part.size() / 50), part.end());  // cut: its last codes read zeros
          // A new plain decoder each frame starts its recent slots and bit position at zero, as
          // the real decoder does for every part.
          PlainVideoDecoder(trees.set, part).decode(width, stored_height, version4, &stored);
          decode_video_part(part.data(), part.size(), *built.tables, output);
        }
        std::vector<uint8_t> expected(out.size(), 0xEE);
        for (uint32_t s = 0; s < stored_height; ++s)
          for (uint32_t x = 0; x < width; ++x) {
            const int v = stored[s * width + x];
            if (v < 0) continue;
            // Uses the same placement given to make_skarn_output, left 2 and top 1. Line-doubled
            // also copies each line into the next one.
            const uint32_t line = layout == SkarnLayout::kNormal ? s : 2 * s;
            expected[(1 + line) * pitch + 2 + x] = static_cast<uint8_t>(v);
            if (layout == SkarnLayout::kLineDoubled) expected[(2 + line) * pitch + 2 + x] = static_cast<uint8_t>(v);
          }
        EXPECT_EQ(out, expected) << "layout " << static_cast<int>(layout) << ", version4 " << version4 << ", rare " << rare;
      }
}

}  // namespace
