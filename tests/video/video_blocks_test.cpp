// Every block type decoded from construct-mode packets, checked against pixels the test works
// out itself from the reference picture; the block map, the unchanged count, buffer sets,
// alpha, grey, odd sizes and the version letters.
#include <gtest/gtest.h>

#include <functional>

#include "decoder/video/video_format.h"
#include "tests/video/video_fixtures.h"

namespace {

using namespace video_fixtures;
using zerva::video::kBlockScan;
using zerva::video::kRunPatterns;

// Every coefficient is zero, so intra and inter blocks built with this carry only their DC value.
// The decoded block is then flat for intra, or a constant offset from the reference for inter.
std::array<int16_t, 64> no_coefficients() { return {}; }

// The value every pixel of a DC-only block takes.
int dc_value(int dc, int32_t factor) { return (((dc * factor) >> 11) + 127) >> 8; }

// One block to decode at a fixed place, paired with the pixels the test works out without the
// decoder; name feeds SCOPED_TRACE so a failure says which case broke.
struct BlockCase {
  const char* name;
  BlockSpec block;
  // Expected 8x8 pixels from the reference plane and the block at (x, y).
  std::function<std::vector<uint8_t>(const Plane& reference, uint32_t x, uint32_t y)> expected;
};

// The seed is fixed, so the raw pixels, residues and run colours are the same on every run. intra0
// and inter0 are the DC entries of quantiser rows 3 and 2 because the DC-only intra and inter
// cases below use quantisers 3 and 2; changing one index without the other breaks those cases.
std::vector<BlockCase> block_cases() {
  std::mt19937 rng(42);
  std::vector<uint8_t> raw = random_bytes(rng, 64);
  std::array<int8_t, 64> residues{};
  for (int j = 0; j < 64; ++j) residues[j] = static_cast<int8_t>(std::uniform_int_distribution<int>(-3, 3)(rng));  // within the step limit
  std::vector<uint8_t> run_colours = random_bytes(rng, 40);
  const int32_t intra0 = zerva::video::quantiser_tables().intra[3][0];
  const int32_t inter0 = zerva::video::quantiser_tables().inter[2][0];

  // Expected pixels for blocks that copy the reference: the reference block displaced by (dx, dy)
  // from the block's own position, so skip uses (0, 0) and each motion or inter case uses its own
  // vector.
  auto copy_from = [](int dx, int dy) {
    return [=](const Plane& ref, uint32_t x, uint32_t y) { return ref.block(x + dx, y + dy); };
  };
  std::vector<BlockCase> cases;
  cases.push_back({"skip", blocks::skip(), copy_from(0, 0)});
  cases.push_back({"fill", blocks::fill(77), [](const Plane&, uint32_t, uint32_t) { return std::vector<uint8_t>(64, 77); }});
  // Bit k of row r's byte selects the second colour for column k; a 1 in every row sets column 0
  // of each row, which is p[r * 8].
  cases.push_back({"pattern with the left column set", blocks::pattern(10, 200, {1, 1, 1, 1, 1, 1, 1, 1}),
                   [](const Plane&, uint32_t, uint32_t) {
                     std::vector<uint8_t> p(64, 10);
                     for (int r = 0; r < 8; ++r) p[r * 8] = 200;
                     return p;
                   }});
  cases.push_back({"pattern rows", blocks::pattern(3, 9, {0x80, 0x0F, 0xF0, 0, 0xFF, 0x55, 0xAA, 0x81}),
                   [](const Plane&, uint32_t, uint32_t) {
                     // Row 0's 0x80 sets only bit 7, so column 7 alone is 9; row 5's 0x55 sets
                     // columns 0, 2, 4 and 6.
                     const uint8_t rows[8] = {0x80, 0x0F, 0xF0, 0, 0xFF, 0x55, 0xAA, 0x81};
                     std::vector<uint8_t> p;
                     for (int r = 0; r < 8; ++r)
                       for (int k = 0; k < 8; ++k) p.push_back((rows[r] >> k) & 1 ? 9 : 3);
                     return p;
                   }});
  cases.push_back({"raw", blocks::raw(raw), [raw](const Plane&, uint32_t, uint32_t) { return raw; }});
  // From block position (16, 16) these read the reference at (9, 13) and (31, 24); both 8x8 areas
  // lie inside the 48 x 40 plane.
  cases.push_back({"motion up and left", blocks::motion(-7, -3), copy_from(-7, -3)});
  cases.push_back({"motion down and right", blocks::motion(15, 8), copy_from(15, 8)});
  // Runs of 16 + 16 + 31: one more colour for the last pixel.
  cases.push_back({"run adding to 63", blocks::run(2, {{true, 16}, {false, 16}, {true, 16}, {true, 15}},
                                                     std::vector<uint8_t>(run_colours.begin(), run_colours.begin() + 20)),
                   [run_colours](const Plane&, uint32_t, uint32_t) {
                     // Values in run order: 16 copies of colour 0, colours 1 to 16 one each, 16
                     // copies of colour 17, 15 of colour 18, then colour 19 for the 64th pixel, 20
                     // colours in all as passed to blocks::run.
                     std::vector<uint8_t> order_values;
                     order_values.insert(order_values.end(), 16, run_colours[0]);
                     order_values.insert(order_values.end(), run_colours.begin() + 1, run_colours.begin() + 17);
                     order_values.insert(order_values.end(), 16, run_colours[17]);
                     order_values.insert(order_values.end(), 15, run_colours[18]);
                     order_values.push_back(run_colours[19]);
                     std::vector<uint8_t> p(64);
                     // Run order i lands on pixel kRunPatterns[n][i] of pattern n, here pattern 2.
                     for (int i = 0; i < 64; ++i) p[kRunPatterns[2][i]] = order_values[i];
                     return p;
                   }});
  cases.push_back({"run adding to 64", blocks::run(13, {{true, 16}, {true, 16}, {true, 16}, {false, 16}},
                                                     std::vector<uint8_t>(run_colours.begin(), run_colours.begin() + 19)),
                   [run_colours](const Plane&, uint32_t, uint32_t) {
                     // Three repeated runs use colours 0, 1 and 2 and the run of singles uses
                     // colours 3 to 18: 64 pixels from 19 colours, with no extra colour at the
                     // end.
                     std::vector<uint8_t> order_values;
                     for (int i = 0; i < 3; ++i) order_values.insert(order_values.end(), 16, run_colours[i]);
                     order_values.insert(order_values.end(), run_colours.begin() + 3, run_colours.begin() + 19);
                     std::vector<uint8_t> p(64);
                     for (int i = 0; i < 64; ++i) p[kRunPatterns[13][i]] = order_values[i];
                     return p;
                   }});
  cases.push_back({"residue", blocks::residue(4, -6, residues), [residues](const Plane& ref, uint32_t x, uint32_t y) {
                     // From (16, 16) the offset (4, -6) reads the reference at (20, 10).
                     std::vector<uint8_t> p = ref.block(x + 4, y - 6);
                     // Residue j applies at pixel kBlockScan[j]; the uint8_t cast makes the sum
                     // wrap modulo 256.
                     for (int j = 0; j < 64; ++j) p[kBlockScan[j]] = static_cast<uint8_t>(p[kBlockScan[j]] + residues[j]);
                     return p;
                   }});
  // The 128 here is the worked dc_value(1024, 65536), written out rather than computed.
  cases.push_back({"intra with DC 1024 at quantiser 0", blocks::intra(1024, no_coefficients(), 0),
                   [](const Plane&, uint32_t, uint32_t) { return std::vector<uint8_t>(64, 128); }});
  cases.push_back({"intra DC only", blocks::intra(1500, no_coefficients(), 3),
                   [intra0](const Plane&, uint32_t, uint32_t) {
                     return std::vector<uint8_t>(64, static_cast<uint8_t>(dc_value(1500, intra0)));
                   }});
  // With DC 0 and no coefficients nothing is added, so the result is the reference block at (14,
  // 21).
  cases.push_back({"inter with DC 0 keeps the reference", blocks::inter(-2, 5, 0, no_coefficients(), 9), copy_from(-2, 5)});
  cases.push_back({"inter DC only adds", blocks::inter(3, 0, -200, no_coefficients(), 2),
                   [inter0](const Plane& ref, uint32_t x, uint32_t y) {
                     // The reference at (19, 16) with one constant, dc_value(-200, inter0), added
                     // to every pixel; the uint8_t cast wraps the sum modulo 256.
                     std::vector<uint8_t> p = ref.block(x + 3, y);
                     for (auto& v : p) v = static_cast<uint8_t>(v + dc_value(-200, inter0));
                     return p;
                   }});
  // Types 10 and 11; the empty expected vector is never compared, because the test replaces it
  // with the block the destination set held before decoding.
  for (uint8_t t = 10; t <= 11; ++t)
    cases.push_back({"undefined type", blocks::undefined(t), [](const Plane&, uint32_t, uint32_t) {
                       return std::vector<uint8_t>();  // the destination set's old block
                     }});
  return cases;
}

TEST(Blocks, EveryBlockTypeGivesItsPixels) {
  // Each case gets a fresh 48 x 40 scene, so no case sees another's output in the buffer sets or
  // the area map.
  for (const BlockCase& c : block_cases()) {
    SCOPED_TRACE(c.name);
    GreyScene scene(48, 40, 1);
    // Block (2, 2) of a 6 x 5 block plane: at (16, 16).
    const size_t index = 2 * 6 + 2;
    // The set at newest ^ 1 is the one the test reads as the destination. Its luma plane is copied
    // before decoding so an undefined block can be compared with what was there; the copy is empty
    // when that set has no pixels.
    std::vector<uint8_t> before = scene.picture.buffers()->sets[scene.picture.buffers()->newest ^ 1][0].pixels
                                      ? std::vector<uint8_t>(scene.picture.buffers()->sets[scene.picture.buffers()->newest ^ 1][0].pixels,
                                                             scene.picture.buffers()->sets[scene.picture.buffers()->newest ^ 1][0].pixels + 48 * 40)
                                      : std::vector<uint8_t>();
    uint32_t unchanged = decode(scene.picture, scene.frame_with({{index, c.block}}));
    Plane got = plane_of(scene.picture, zerva::kPlaneLuma);
    std::vector<uint8_t> expected = c.expected(scene.reference, 16, 16);
    // Block types 10 and above are the undefined ones made by block_cases.
    bool undefined = c.block.type >= 10;
    if (undefined) expected = Plane{48, 40, before}.block(16, 16);
    EXPECT_EQ(got.block(16, 16), expected);
    // Everything else is the reference picture.
    Plane outside = got;
    // Putting the reference's own block back at (16, 16) makes the whole-plane comparison check
    // only the pixels outside the decoded block.
    outside.put(16, 16, scene.reference.block(16, 16));
    EXPECT_EQ(outside.pixels, scene.reference.pixels);
    // The block's area (1, 1) alone is marked, unless the block is a skip or undefined.
    bool marks = c.block.type != zrvenc::BlockSpec{}.type && !undefined;
    // 48 x 40 pixels give a 3 x 3 map of 16-pixel areas; block (2, 2) at (16, 16) falls in area
    // (1, 1), index 4.
    std::vector<uint8_t> map(3 * 3, 0);
    if (marks) map[1 * 3 + 1] = 1;
    EXPECT_EQ(scene.picture.map_areas(), map);
    // Grey: a quarter of the luma skips that found their area unmarked.
    uint32_t skips_unmarked = 30 - 1 - (marks ? 3 : 0);
    // Of 6 x 5 = 30 luma blocks one is decoded, leaving 29 skips. A marked area (1, 1) holds 3 of
    // them, leaving 26 and 26 / 4 = 6, while an unmarked map leaves 29 / 4 = 7.
    EXPECT_EQ(unchanged, skips_unmarked / 4);
  }
}

// The scaled block sits at block column 1 of row 0 and covers the 16 x 16 area at (8, 0). So rows
// 0 and 1 each list one entry fewer, and scaled_odd_row holds the place of its lower half.
TEST(Blocks, ScaledBlocksDoubleTheirSourceAndSkipTheOddRow) {
  std::mt19937 rng(9);
  std::vector<uint8_t> raw = random_bytes(rng, 64);
  const int32_t intra0 = zerva::video::quantiser_tables().intra[0][0];
  struct Case {
    const char* name;
    BlockSpec source;
    std::vector<uint8_t> eight;  // the 8x8 source block; empty: area untouched
  };
  std::vector<uint8_t> pattern_pixels;
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) pattern_pixels.push_back(k == r ? 50 : 60);
  const std::vector<Case> cases = {
      {"fill", blocks::fill(33), std::vector<uint8_t>(64, 33)},
      {"raw", blocks::raw(raw), raw},
      {"pattern", blocks::pattern(60, 50, {1, 2, 4, 8, 16, 32, 64, 128}), pattern_pixels},
      {"run", blocks::run(5, {{true, 16}, {true, 16}, {true, 16}, {true, 16}}, {1, 2, 3, 4}),
       [] {
         std::vector<uint8_t> p(64);
         // Four repeated runs of 16 with colours 1 to 4: run order i takes 1 + i / 16.
         for (int i = 0; i < 64; ++i) p[kRunPatterns[5][i]] = static_cast<uint8_t>(1 + i / 16);
         return p;
       }()},
      {"intra", blocks::intra(900, no_coefficients(), 0), std::vector<uint8_t>(64, static_cast<uint8_t>(dc_value(900, intra0)))},
      {"undefined sub-type", blocks::scaled_undefined(7), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyScene scene(32, 32, 2);
    zrvenc::VideoPacketSpec frame = scene.recipe();
    // Row 0: skip, scaled (columns 1-2), skip. Row 1: skip, scaled odd-row part, skip. Rows 2-3 skip.
    BlockSpec scaled = c.source.type == zerva::video::kBlockScaled ? c.source : blocks::scaled(c.source);
    frame.luma.blocks = {blocks::skip(), scaled, blocks::skip(), blocks::skip(), blocks::scaled_odd_row(), blocks::skip()};
    // Rows 2 and 3 of the 4 x 4 block plane are 8 skips, giving 14 entries for 16 block positions.
    frame.luma.blocks.resize(6 + 8, blocks::skip());
    uint32_t unchanged = decode(scene.picture, frame);
    Plane expected = scene.reference;
    // An undefined sub-type leaves the area as the destination set held it: still zero.
    expected.put(8, 0, c.eight.empty() ? std::vector<uint8_t>(64, 0) : c.eight, 2);
    EXPECT_EQ(plane_of(scene.picture, zerva::kPlaneLuma).pixels, expected.pixels);
    // Columns 1 and 2 cover areas 0 and 1 of map row 0.
    EXPECT_EQ(scene.picture.map_areas(), (std::vector<uint8_t>{1, 1, 0, 0}));
    // 16 blocks, less the 4 covered by the scaled block, less the 4 skips in marked areas 0 and 1,
    // leave 8 unmarked skips, and 8 / 4 = 2.
    EXPECT_EQ(unchanged, (16u - 4u - 4u) / 4);
  }
}

// A raw key frame marks all 3 x 2 areas and counts nothing unchanged; the all-skip frame after it
// must reproduce every plane and leave the map clear.
TEST(Frames, OnlySkipsReproduceThePreviousPictureAndCountEveryArea) {
  std::mt19937 rng(4);
  tools::DecodedPicture picture(40, 24, true, false);
  zrvenc::VideoPacketSpec key;
  key.width = 40;
  key.height = 24;
  Plane luma{40, 24, random_bytes(rng, 40 * 24)};
  Plane c1{24, 16, random_bytes(rng, 24 * 16)}, c2{24, 16, random_bytes(rng, 24 * 16)};
  key.luma = raw_plane(luma);
  key.colour1 = raw_plane(c1);
  key.colour2 = raw_plane(c2);
  EXPECT_EQ(decode(picture, key), 0u);
  EXPECT_EQ(picture.map_areas(), std::vector<uint8_t>(3 * 2, 1));

  zrvenc::VideoPacketSpec skips = key;
  skips.luma = uniform_plane(40, 24, blocks::skip());
  skips.colour1 = uniform_plane(24, 16, blocks::skip());
  skips.colour2 = uniform_plane(24, 16, blocks::skip());
  EXPECT_EQ(decode(picture, skips), 6u);  // the blocks of colour plane 2
  EXPECT_EQ(plane_of(picture, zerva::kPlaneLuma).pixels, luma.pixels);
  EXPECT_EQ(plane_of(picture, zerva::kPlaneColour1).pixels, c1.pixels);
  EXPECT_EQ(plane_of(picture, zerva::kPlaneColour2).pixels, c2.pixels);
  EXPECT_EQ(picture.map_areas(), std::vector<uint8_t>(6, 0));

  // A luma block changing in area (2, 1) leaves the colour 2 skip there uncounted.
  skips.luma.blocks[2 * 5 + 4] = blocks::fill(1);
  // The colour 2 skip in area (2, 1) is no longer counted: 6 - 1 = 5.
  EXPECT_EQ(decode(picture, skips), 5u);
  EXPECT_EQ(picture.map_areas(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
}

// With one buffer set the picture is decoded in place. Block 3, at (8, 8), copies with (-8, -8)
// from (0, 0), which block 0 has already filled with 5; newest stays 0.
TEST(Frames, OneBufferSetDecodesInPlace) {
  GreyScene scene(16, 16, 3, false);
  zrvenc::VideoPacketSpec frame = scene.frame_with({{0, blocks::fill(5)}, {3, blocks::motion(-8, -8)}});
  decode(scene.picture, frame);
  Plane expected = scene.reference;
  expected.put(0, 0, std::vector<uint8_t>(64, 5));
  // The motion copy reads the picture being decoded: the fill block just written.
  expected.put(8, 8, std::vector<uint8_t>(64, 5));
  EXPECT_EQ(plane_of(scene.picture, zerva::kPlaneLuma).pixels, expected.pixels);
  EXPECT_EQ(scene.picture.buffers()->newest, 0u);
}

// Each case gives a version letter, a picture size, whether the stream carries an alpha plane and
// whether the picture asks for it. The 'f' case carries alpha that is not asked for, and the odd
// sizes check plane padding.
TEST(Frames, VersionLettersAlphaAndOddSizes) {
  struct Case {
    char version;
    uint32_t width, height;
    bool alpha;
    bool want_alpha;
  };
  const Case cases[] = {
      {'i', 100, 60, false, false}, {'h', 97, 33, false, false}, {'g', 8, 8, true, true},
      {'f', 64, 48, true, false},   {'i', 31, 17, true, true},
  };
  std::mt19937 rng(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.version) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    tools::DecodedPicture picture(c.width, c.height, false, c.want_alpha);
    zrvenc::VideoPacketSpec recipe;
    recipe.version = c.version;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.movie_flags = c.alpha ? zerva::kMovieAlpha : 0;
    // Plane sizes are rounded up, as the checks at the end show: 100 wide gives luma 104 and
    // colour 56, and 97 also gives colour 56.
    uint32_t lw = zerva::luma_plane_size(c.width), lh = zerva::luma_plane_size(c.height);
    uint32_t cw = zerva::colour_plane_size(c.width), ch = zerva::colour_plane_size(c.height);
    EXPECT_EQ(picture.plane_width(zerva::kPlaneColour1), cw);
    // Versions f, g and h cannot store colour value 0.
    Plane luma{lw, lh, random_bytes(rng, size_t{lw} * lh, 1)};
    Plane alpha{lw, lh, random_bytes(rng, size_t{lw} * lh, 1)};
    Plane c1{cw, ch, random_bytes(rng, size_t{cw} * ch, 1)}, c2{cw, ch, random_bytes(rng, size_t{cw} * ch, 1)};
    recipe.alpha = raw_plane(alpha);
    recipe.luma = raw_plane(luma);
    recipe.colour1 = raw_plane(c1);
    recipe.colour2 = raw_plane(c2);
    // want_alpha decides whether the alpha plane is decoded and compared; otherwise only luma and
    // the two colour planes are checked.
    decode(picture, recipe, c.want_alpha);
    EXPECT_EQ(plane_of(picture, zerva::kPlaneLuma).pixels, luma.pixels);
    EXPECT_EQ(plane_of(picture, zerva::kPlaneColour1).pixels, c1.pixels);
    EXPECT_EQ(plane_of(picture, zerva::kPlaneColour2).pixels, c2.pixels);
    if (c.want_alpha) {
      EXPECT_EQ(plane_of(picture, zerva::kPlaneAlpha).pixels, alpha.pixels);
    }
  }
  EXPECT_EQ(zerva::luma_plane_size(100), 104u);
  EXPECT_EQ(zerva::colour_plane_size(100), 56u);
  EXPECT_EQ(zerva::colour_plane_size(97), 56u);
}

// The same fill values must come out unchanged in every version, folded or not. luma[8] is block
// 1's first pixel, luma[8 * 16] is block 2's at (0, 8), and colour plane 2's pixel 63 is its last.
TEST(Frames, ColourValuesAreFoldedForVersionsFGH) {
  for (char version : {'f', 'g', 'h', 'i'}) {
    SCOPED_TRACE(version);
    tools::DecodedPicture picture(16, 16, false, false);
    zrvenc::VideoPacketSpec recipe;
    recipe.version = version;
    recipe.width = recipe.height = 16;
    recipe.luma = uniform_plane(16, 16, blocks::fill(1));
    recipe.luma.blocks[1] = blocks::fill(128);
    recipe.luma.blocks[2] = blocks::fill(255);
    recipe.colour1 = uniform_plane(8, 8, blocks::fill(127));
    recipe.colour2 = uniform_plane(8, 8, blocks::fill(129));
    decode(picture, recipe);
    const uint8_t* luma = picture.plane(zerva::kPlaneLuma);
    EXPECT_EQ(luma[0], 1);
    EXPECT_EQ(luma[8], 128);
    EXPECT_EQ(luma[8 * 16], 255);
    EXPECT_EQ(picture.plane(zerva::kPlaneColour1)[0], 127);
    EXPECT_EQ(picture.plane(zerva::kPlaneColour2)[63], 129);
  }
  // The fold itself: bit 7 set counts down from 128, clear counts up.
  EXPECT_EQ(zerva::video::fold_colour(0x00), 128);
  EXPECT_EQ(zerva::video::fold_colour(0x7F), 255);
  // 0x81 gives 128 - 1 = 127 and 0xFF gives 128 - 127 = 1; 0x00 and 0x80 both give 128, so none of
  // these bytes folds to 0.
  EXPECT_EQ(zerva::video::fold_colour(0x81), 127);
  EXPECT_EQ(zerva::video::fold_colour(0xFF), 1);
  EXPECT_EQ(zerva::video::fold_colour(0x80), 128);
}

}  // namespace
