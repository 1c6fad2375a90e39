// Video parts on hand-made trees: every block kind and full-block mode, runs across rows and past
// the picture's end, the recent slots of each part, and the output geometry of each layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/vidkit_skarn_decode/skarn_test_support.h"
#include "vidkit/input/skarn/video_part.h"

namespace {

using namespace skarn_test;
using namespace vidkit::skarn;

// Fill value for output bytes the decoder must leave alone.
constexpr uint8_t kUntouched = 0xEE;

// A complete tree of the smallest depth holding the values (repeated to fill it).
Codes tree_of(const std::vector<uint32_t>& values) {
  // Picks the smallest depth with 2^depth at least the number of values. Three values give depth 2
  // and codes 00, 01, 10, 11 holding v0, v1, v2, v0. One value gives depth 0, a single-leaf tree
  // whose code takes no bits.
  int depth = 0;
  while ((1u << depth) < values.size()) ++depth;
  Codes codes;
  for (uint32_t i = 0; i < (1u << depth); ++i) codes[flat_code(i, depth)] = values[i % values.size()];
  return codes;
}

struct VideoTrees {
  TreeSet set;
  TablesPtr tables;
  VideoTrees(const std::vector<uint32_t>& types, const std::vector<uint32_t>& colours = {},
             const std::vector<uint32_t>& maps = {}, const std::vector<uint32_t>& fulls = {}) {
    // The array position is the tree index used by set.trees. An empty list leaves that tree
    // absent.
    const std::vector<uint32_t>* lists[4] = {&maps, &colours, &fulls, &types};
    for (int t = 0; t < 4; ++t)
      if (!lists[t]->empty()) {
        set.trees[t].present = true;
        set.trees[t].leaves = tree_of(*lists[t]);
        // Only the recent-slot test writes these escape values into a list; the other lists avoid
        // them.
        set.trees[t].escapes = {0xEEE0, 0xEEE1, 0xEEE2};
      }
    Built b = build(set);
    EXPECT_EQ(b.result, CodeTablesResult::kBuilt) << b.reason;
    tables = std::move(b.tables);
  }
};

// Codes of a video part, written value by value.
struct Part {
  // Holds a reference, so the VideoTrees must outlive the Part. Each value is written as the code
  // its tree gives it, and bits() adds raw bits such as mode bits or junk.
  explicit Part(const VideoTrees& t) : trees(t) {}
  const VideoTrees& trees;
  BitWriter w;
  Part& type(uint32_t v) { return value(kTypeTree, v); }
  Part& colours(uint32_t v) { return value(kColourTree, v); }
  Part& map(uint32_t v) { return value(kMapTree, v); }
  Part& full(uint32_t v) { return value(kFullTree, v); }
  Part& bits(const std::string& b) { w.code(b); return *this; }
  Part& value(int tree, uint32_t v) {
    w.code(code_of(trees.set.trees[tree].leaves, v));
    return *this;
  }
};

// The stored picture the test expects (blocks given as 16 pixels, line by line; -1 untouched),
// placed into an output buffer by the rules of each layout.
struct Picture {
  uint32_t width, stored_height;
  SkarnLayout layout = SkarnLayout::kNormal;
  bool version4 = false;
  uint32_t left = 0, top = 0, extra_columns = 0;
  // One int per stored pixel; -1 means the decoder must not touch that pixel.
  std::vector<int> stored;

  Picture(uint32_t w, uint32_t h) : width(w), stored_height(h), stored(size_t{w} * h, -1) {}
  // Buffer row length: the left margin, the picture width, then the extra columns on the right.
  uint32_t pitch() const { return left + width + extra_columns; }
  // Interlaced and line-doubled pictures span twice the stored lines, below the top margin lines.
  uint32_t lines() const { return top + (layout == SkarnLayout::kNormal ? 1 : 2) * stored_height; }
  // Never zero, so a 0 by 0 picture still gets a buffer with a data pointer.
  size_t buffer_bytes() const { return std::max<size_t>(1, size_t{pitch()} * lines()); }

  void block(uint32_t index, const std::array<int, 16>& pixels) {
    // Blocks are numbered row by row, width / 4 to a row. With width 12, block 4 is column 1 of
    // block row 1.
    const uint32_t bx = index % (width / 4), by = index / (width / 4);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) stored[(4 * by + y) * width + 4 * bx + x] = pixels[4 * y + x];
  }
  void solid(uint32_t index, int colour) {
    std::array<int, 16> p;
    p.fill(colour);
    block(index, p);
  }

  std::vector<uint8_t> expected() const {
    std::vector<uint8_t> out(buffer_bytes(), kUntouched);
    for (uint32_t s = 0; s < stored_height; ++s)
      for (uint32_t x = 0; x < width; ++x) {
        if (stored[s * width + x] < 0) continue;
        std::vector<uint32_t> targets;
        // Interlaced fills only even output lines, while line-doubled fills both lines of each
        // pair. A stored -1 leaves every target at kUntouched.
        if (layout == SkarnLayout::kNormal) targets = {s};
        if (layout == SkarnLayout::kInterlaced) targets = {2 * s};
        if (layout == SkarnLayout::kLineDoubled) targets = {2 * s, 2 * s + 1};
        for (uint32_t line : targets) out[(top + line) * pitch() + left + x] = static_cast<uint8_t>(stored[s * width + x]);
      }
    return out;
  }

  std::vector<uint8_t> decode(const VideoTrees& trees, const std::vector<uint8_t>& part) const {
    std::vector<uint8_t> out(buffer_bytes(), kUntouched);
    SkarnOutput output;
    // Uses the same geometry as expected(), so the two buffers line up byte for byte.
    EXPECT_TRUE(make_skarn_output(out.data(), pitch(), lines(), left, top, width, stored_height, layout, version4, &output));
    std::vector<uint8_t> exact(part);  // no slack after the part for the sanitizers
    decode_video_part(exact.data(), exact.size(), *trees.tables, output);
    return out;
  }
};

// Each argument is one pixel line, with its most significant byte as the leftmost pixel:
// 0x03040102 gives 3, 4, 1, 2.
std::array<int, 16> lines_of(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3) {
  std::array<int, 16> p;
  const uint32_t l[4] = {l0, l1, l2, l3};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) p[4 * y + x] = (l[y] >> (8 * (3 - x))) & 0xFF;  // written as 0xP0P1P2P3
  return p;
}

TEST(SkarnVideoPart, SingleLeafSkipRunReadsNothingAndChangesNothing) {
  // A one-leaf type tree makes every type value cost no bits, so the empty part is all skips. 64
  // by 128 is 512 blocks and 256 by 128 is 2048, while the 0 by 0 picture has none. No buffer may
  // change.
  VideoTrees trees({type_value(kSkipBlocks, 63)});
  for (auto [w, h] : {std::pair{64u, 128u}, std::pair{256u, 128u}, std::pair{0u, 0u}}) {
    Picture p(w, h);
    EXPECT_EQ(p.decode(trees, {}), p.expected()) << w << "x" << h;
  }
}

TEST(SkarnVideoPart, MonoBlocksTakeTheHighColourWhereTheMapBitIsOne) {
  // A colour value holds the high colour in its high byte: 0x3412 puts 0x34 where a map bit is 1
  // and 0x12 where it is 0.
  VideoTrees trees({type_value(kMonoBlocks, 0)}, {0x3412, 0x0000}, {0xA5C3, 0xFFFF, 0x0001});
  Picture p(12, 4);
  Part part{trees};
  part.type(type_value(kMonoBlocks, 0)).colours(0x3412).map(0xA5C3);
  // Map 0xFFFF makes every pixel the high colour 0x34.
  part.type(type_value(kMonoBlocks, 0)).colours(0x3412).map(0xFFFF);
  // Colours 0x0000 make both colours 0, so the block is solid 0 whatever the map.
  part.type(type_value(kMonoBlocks, 0)).colours(0x0000).map(0x0001);
  // 0xA5C3: line 0 nibble 3 (pixels 0, 1 high), line 1 nibble C, line 2 nibble 5, line 3 nibble A.
  p.block(0, {0x34, 0x34, 0x12, 0x12, 0x12, 0x12, 0x34, 0x34, 0x34, 0x12, 0x34, 0x12, 0x12, 0x34, 0x12, 0x34});
  p.solid(1, 0x34);
  p.solid(2, 0);
  EXPECT_EQ(p.decode(trees, part.w.bytes()), p.expected());
}

TEST(SkarnVideoPart, FullBlocksInEachVersionAndMode) {
  // In a line, the second value of a pair fills pixels 0 and 1 and the first fills pixels 2 and 3,
  // each low byte first. So (a, b) gives 3, 4, 1, 2.
  const uint32_t a = 0x0201, b = 0x0403, c = 0x0605, d = 0x0807;
  // Two type values make the type tree one bit deep, so the code for the two-block run is the
  // single bit 0.
  VideoTrees trees({type_value(kFullBlocks, 1), type_value(kFullBlocks, 0)}, {}, {}, {a, b, c, d});
  struct Case {
    const char* name;
    bool version4;
    std::string mode_bits;
    std::vector<uint32_t> values;
    std::array<int, 16> block;
  } cases[] = {
      {"version 2 reads no mode bits", false, "", {a, b, c, d, a, b, c, d},
       lines_of(0x03040102, 0x07080506, 0x03040102, 0x07080506)},
      {"version 4 full mode", true, "00", {a, b, c, d, d, c, b, a},
       lines_of(0x03040102, 0x07080506, 0x05060708, 0x01020304)},
      {"version 4 double mode", true, "1", {a, b}, lines_of(0x01010202, 0x01010202, 0x03030404, 0x03030404)},
      {"version 4 half mode", true, "01", {a, b, c, d},
       lines_of(0x03040102, 0x03040102, 0x07080506, 0x07080506)},
  };
  for (const auto& k : cases) {
    // A run of two blocks: the mode bits come once, before the first.
    Picture p(8, 4);
    p.version4 = k.version4;
    Part part{trees};
    // Mode bits follow the type code directly, before the first block's values; version 2 gets an
    // empty string.
    part.type(type_value(kFullBlocks, 1)).bits(k.mode_bits);
    for (int block = 0; block < 2; ++block)
      for (uint32_t v : k.values) part.full(v);
    p.block(0, k.block);
    p.block(1, k.block);
    EXPECT_EQ(p.decode(trees, part.w.bytes()), p.expected()) << k.name;
  }
}

TEST(SkarnVideoPart, SolidAndSkipRunsAcrossRowsAndPastTheLastBlock) {
  const uint32_t solid9x5 = type_value(kSolidBlocks, 4, 9);  // five blocks of colour 9
  const uint32_t black = type_value(kSolidBlocks, 0, 0);
  const uint32_t skip2 = type_value(kSkipBlocks, 1, 0x77);  // the high byte means nothing here
  const uint32_t long_solid = type_value(kSolidBlocks, 63, 0x42);
  VideoTrees trees({solid9x5, black, skip2, long_solid});
  Picture p(12, 12);  // 3 x 3 blocks
  Part part{trees};
  // Trace over 3 by 3 blocks. Black covers block 0. The five blocks of colour 9 cover blocks 1 to
  // 5, crossing from the first block row into the second. The skip covers blocks 6 and 7, which
  // stay untouched. The long solid run is cut to block 8, the last.
  part.type(black).type(solid9x5).type(skip2).type(long_solid);
  // Junk after the picture's last block must be ignored.
  part.bits("1111111111111111");
  p.solid(0, 0);
  for (uint32_t i = 1; i <= 5; ++i) p.solid(i, 9);
  p.solid(8, 0x42);
  EXPECT_EQ(p.decode(trees, part.w.bytes()), p.expected());
}

TEST(SkarnVideoPart, TypeHighBytesOfOtherKindsMeanNothing) {
  // The 0x99 and 0x55 high bytes sit where a solid run keeps its colour; for mono and full runs
  // they must change nothing.
  const uint32_t mono = type_value(kMonoBlocks, 0, 0x99), full = type_value(kFullBlocks, 0, 0x55);
  VideoTrees trees({mono, full}, {0x0201}, {0x00FF}, {0x0403});
  Picture p(8, 4);
  Part part{trees};
  part.type(mono).colours(0x0201).map(0x00FF);
  part.type(full);
  for (int i = 0; i < 8; ++i) part.full(0x0403);
  p.block(0, lines_of(0x02020202, 0x02020202, 0x01010101, 0x01010101));
  p.block(1, lines_of(0x03040304, 0x03040304, 0x03040304, 0x03040304));
  EXPECT_EQ(p.decode(trees, part.w.bytes()), p.expected());
}

TEST(SkarnVideoPart, ModeBitsComeEvenWhenTheRunIsCutShort) {
  // Two blocks: a skip, then a run of five full blocks cut to one.
  const uint32_t skip = type_value(kSkipBlocks, 0), full5 = type_value(kFullBlocks, 4);
  // The picture holds two blocks. The skip covers block 0, so the five-block run has one block
  // left.
  VideoTrees trees({skip, full5}, {}, {}, {0x1111, 0x2222});
  Picture p(8, 4);
  p.version4 = true;
  Part part{trees};
  part.type(skip).type(full5).bits("1").full(0x2222).full(0x1111);
  p.block(1, lines_of(0x22222222, 0x22222222, 0x11111111, 0x11111111));
  EXPECT_EQ(p.decode(trees, part.w.bytes()), p.expected());
}

TEST(SkarnVideoPart, BitsPastTheEndOfThePartAreZeros) {
  // The all-zero code of each tree: a mono run of one block, colours 0x0605, map 0x000F.
  VideoTrees trees({type_value(kMonoBlocks, 0), type_value(kSkipBlocks, 0)}, {0x0605, 0x0102}, {0x000F, 0x1111});
  Picture p(8, 8);
  const std::array<int, 16> block = lines_of(0x06060606, 0x05050505, 0x05050505, 0x05050505);
  for (uint32_t i = 0; i < 4; ++i) p.block(i, block);
  EXPECT_EQ(p.decode(trees, {}), p.expected());
}

TEST(SkarnVideoPart, RecentSlotsStartAtZeroInEveryPart) {
  // Colour tree: 0x0403 or escape 0 (recent slot 0).
  VideoTrees trees({type_value(kMonoBlocks, 0)}, {0x0403, 0xEEE0}, {0xFFFF});
  Part first{trees};
  first.type(type_value(kMonoBlocks, 0)).colours(0x0403).map(0xFFFF);
  first.type(type_value(kMonoBlocks, 0)).colours(0xEEE0).map(0xFFFF);
  Picture p(8, 4);
  // 8 by 4 with no margins is 32 bytes. Both parts use this output, so the second overwrites the
  // first.
  std::vector<uint8_t> out(32, kUntouched);
  SkarnOutput output;
  ASSERT_TRUE(make_skarn_output(out.data(), 8, 4, 0, 0, 8, 4, SkarnLayout::kNormal, false, &output));
  // Escape 0 takes recent slot 0, which holds 0x0403 after the first block, so both blocks are 4.
  decode_video_part(first.w.bytes().data(), first.w.bytes().size(), *trees.tables, output);
  p.solid(0, 4);
  p.solid(1, 4);  // the escape repeats 0x0403
  EXPECT_EQ(out, p.expected());
  // The same tables again: the escape now yields 0.
  Part second{trees};
  second.type(type_value(kMonoBlocks, 0)).colours(0xEEE0).map(0xFFFF);
  second.type(type_value(kMonoBlocks, 0)).colours(0x0403).map(0xFFFF);
  // Block 0 turns 0 while block 1, again 0x0403, keeps 4.
  decode_video_part(second.w.bytes().data(), second.w.bytes().size(), *trees.tables, output);
  p.solid(0, 0);
  EXPECT_EQ(out, p.expected());
}

TEST(SkarnVideoPart, GeometryOfEachLayout) {
  // Four distinct solid blocks over a picture whose width and height are not multiples of 4.
  const uint32_t solids[] = {type_value(kSolidBlocks, 0, 1), type_value(kSolidBlocks, 0, 2),
                             type_value(kSolidBlocks, 0, 3), type_value(kSolidBlocks, 0, 4)};
  // Four leaves give depth 2, so each solid type costs two bits. The one part is decoded into
  // every layout below.
  VideoTrees trees({solids[0], solids[1], solids[2], solids[3]});
  Part part{trees};
  for (uint32_t t : solids) part.type(t);
  struct Case {
    const char* name;
    SkarnLayout layout;
    uint32_t left, top, extra;
  } cases[] = {
      {"normal", SkarnLayout::kNormal, 0, 0, 0},
      {"normal inside a larger buffer", SkarnLayout::kNormal, 3, 2, 5},
      {"interlaced", SkarnLayout::kInterlaced, 0, 0, 0},
      {"interlaced at an offset", SkarnLayout::kInterlaced, 1, 3, 2},
      {"line-doubled", SkarnLayout::kLineDoubled, 0, 0, 0},
      {"line-doubled at an offset", SkarnLayout::kLineDoubled, 2, 1, 1},
  };
  for (const auto& c : cases) {
    Picture p(10, 9);  // 2 x 2 blocks; columns 8-9 and line 8 stay untouched
    p.layout = c.layout;
    // Trace of "normal inside a larger buffer": pitch is 3 + 10 + 5 = 18 and lines is 2 + 9 = 11,
    // so stored pixel (x, s) lands at byte (2 + s) * 18 + 3 + x.
    p.left = c.left;
    p.top = c.top;
    p.extra_columns = c.extra;
    for (uint32_t i = 0; i < 4; ++i) p.solid(i, static_cast<int>(i + 1));
    EXPECT_EQ(p.decode(trees, part.w.bytes()), p.expected()) << c.name;
  }
}

TEST(SkarnVideoPart, OutputRefusesBuffersTooSmallForThePicture) {
  // Only the sizes decide the result; the one-byte buffer just gives an address for the
  // destination check.
  uint8_t buffer[1];
  struct Case {
    const char* name;
    uint32_t pitch, lines, left, top;
    SkarnLayout layout;
    bool fits;
  } cases[] = {
      {"exact", 16, 8, 0, 0, SkarnLayout::kNormal, true},
      {"one line short", 16, 7, 0, 0, SkarnLayout::kNormal, false},
      {"pitch below the width", 15, 8, 0, 0, SkarnLayout::kNormal, false},
      {"left pushes it out", 16, 8, 1, 0, SkarnLayout::kNormal, false},
      {"top pushes it out", 16, 9, 0, 2, SkarnLayout::kNormal, false},
      {"interlaced needs twice the lines", 16, 15, 0, 0, SkarnLayout::kInterlaced, false},
      {"interlaced exact", 16, 16, 0, 0, SkarnLayout::kInterlaced, true},
      {"line-doubled exact with offsets", 20, 19, 4, 3, SkarnLayout::kLineDoubled, true},
  };
  // The picture is 16 by 8, which is 4 by 2 blocks. The normal layout fits with pitch at least
  // left + 16 and lines at least top + 8, and interlaced needs top + 16 lines. "top pushes it out"
  // has 9 lines where 2 + 8 = 10 are needed. The line-doubled case fits exactly with 4 + 16 = 20
  // and 3 + 16 = 19.
  for (const auto& c : cases) {
    SkarnOutput output{};
    EXPECT_EQ(make_skarn_output(buffer, c.pitch, c.lines, c.left, c.top, 16, 8, c.layout, true, &output), c.fits) << c.name;
    if (c.fits) {
      EXPECT_EQ(output.blocks_per_row, 4u) << c.name;
      EXPECT_EQ(output.block_rows, 2u) << c.name;
      // Interlaced steps two buffer rows per stored line; normal and line-doubled step one.
      EXPECT_EQ(output.line_step, (c.layout == SkarnLayout::kInterlaced ? 2 : 1) * ptrdiff_t{c.pitch}) << c.name;
      // The destination is the picture's first pixel: top rows down and left columns in.
      EXPECT_EQ(output.destination, buffer + c.top * c.pitch + c.left) << c.name;
    }
  }
}

}  // namespace
