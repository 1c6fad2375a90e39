// The value-stream codings as the writer offers them (fill mode, run codes, explicit refill
// counts, closing, the colour context, every code-description kind) all decode to the same
// pictures; and the writer's refusals of requests that are not valid streams.
#include <gtest/gtest.h>

#include <functional>

#include "tests/video/video_fixtures.h"

namespace {

using namespace video_fixtures;
using zrvenc::CodeChoice;
using zrvenc::FillChoice;
namespace v = zerva::video;

// A grey 32 x 32 frame using every stream, decoded over a random reference.
zrvenc::VideoPacketSpec mixed_frame(std::mt19937& rng) {
  // Sixteen blocks fill the 4 x 4 grid of 8 x 8 blocks in row order, so the list length matches
  // the plane exactly. The run block's runs add up to 63 (9 + 3 + 16 + 16 + 16 + 3).
  zrvenc::VideoPacketSpec recipe;
  recipe.width = recipe.height = 32;
  recipe.movie_flags = zerva::kMovieGrey;
  std::array<int16_t, 64> ac{};
  ac[1] = 5;
  ac[9] = -3;
  ac[40] = 2;
  std::array<int8_t, 64> residues{};
  residues[0] = 4;
  residues[17] = -1;
  recipe.luma.blocks = {
      blocks::fill(9), blocks::fill(9), blocks::fill(200), blocks::pattern(1, 2, {3, 4, 5, 6, 7, 8, 9, 10}),
      blocks::motion(3, -4), blocks::motion(3, -4), blocks::intra(700, ac, 4), blocks::inter(-1, 1, -30, ac, 6),
      blocks::residue(0, 0, residues), blocks::raw(random_bytes(rng, 64)), blocks::skip(), blocks::undefined(11),
      blocks::run(7, {{true, 9}, {false, 3}, {true, 16}, {true, 16}, {false, 16}, {true, 3}}, random_bytes(rng, 24)),
      blocks::intra(1200, {}, 15), blocks::inter(0, -8, 12, {}, 0), blocks::motion(-8, 0),
  };
  return recipe;
}

// Each call builds a fresh scene from seed 77, which gives every decode the same random key frame
// to refer to, so the results of separate calls can be compared.
Plane decoded_mixed(const zrvenc::VideoPacketSpec& recipe) {
  GreyScene scene(32, 32, 77);
  decode(scene.picture, recipe);
  return plane_of(scene.picture, zerva::kPlaneLuma);
}

TEST(StreamCodings, EveryCodingOfTheSameBlocksDecodesAlike) {
  std::mt19937 rng(1);
  const zrvenc::VideoPacketSpec base = mixed_frame(rng);
  // The pixels of the unchanged recipe are the expected result for every variant below.
  const Plane expected = decoded_mixed(base);

  struct Variant {
    const char* name;
    std::function<void(zrvenc::PlaneSpec&)> change;
  };
  // Shuffles draw from their own generator, which leaves the bytes that rng put into base
  // untouched. The variant functions draw from it when they run, in list order.
  std::mt19937 shuffle_rng(2);
  // Every code slot gets the kind and a table from 1 to 15, computed as 1 + (slot * 7 + depth) %
  // 15: slot 1 at depth 0 takes 8, and slot 2 at depth 1 takes 1.
  auto every_code = [&](CodeChoice::Kind kind, int depth) {
    return [=, &shuffle_rng](zrvenc::PlaneSpec& p) {
      for (int slot = 0; slot < v::kCodeSlots; ++slot) {
        CodeChoice& c = p.codes[slot];
        c.kind = kind;
        c.table = 1 + (slot * 7 + depth) % 15;
        for (int i = 0; i < 16; ++i) c.order[i] = static_cast<uint8_t>(i);
        if (kind == CodeChoice::Merge) {
          c.depth = depth;
          // Merge shuffles only within groups of 2 << depth entries: pairs at depth 0, then groups
          // of 4 and 8, and all 16 at depth 3.
          int block = 2 << depth;
          for (int base_at = 0; base_at < 16; base_at += block)
            std::shuffle(c.order.begin() + base_at, c.order.begin() + base_at + block, shuffle_rng);
        } else if (kind == CodeChoice::Explicit) {
          std::shuffle(c.order.begin(), c.order.end(), shuffle_rng);
          // After a full shuffle, everything from index 1 + slot % 8 onward is sorted again. This
          // leaves from one leading entry (slot 0) to eight (slot 7) in shuffled places.
          std::sort(c.order.begin() + 1 + slot % 8, c.order.end());
        }
      }
    };
  };
  const std::vector<Variant> variants = {
      {"no fill mode", [](zrvenc::PlaneSpec& p) { for (auto& s : p.streams) s.fill = FillChoice::Never; }},
      {"no run codes", [](zrvenc::PlaneSpec& p) { for (auto& s : p.streams) s.run_codes = false; }},
      {"identity codes", every_code(CodeChoice::Identity, 0)},
      {"explicit lists", every_code(CodeChoice::Explicit, 0)},
      {"merge depth 0", every_code(CodeChoice::Merge, 0)},
      {"merge depth 1", every_code(CodeChoice::Merge, 1)},
      {"merge depth 2", every_code(CodeChoice::Merge, 2)},
      {"merge depth 3", every_code(CodeChoice::Merge, 3)},
      // All values of the plane in the first refill: later rows find values left and read no count.
      {"everything in the first refill", [](zrvenc::PlaneSpec& p) {
         // Each stream's single count is its total for the whole plane, zero for the stream whose
         // total is zero. The sub-block type stream is then left with no counts at all.
         const uint32_t totals[v::kStreamCount] = {16, 0, 1 + 1 + 1 + 2 + 64 + 24, 8, 6, 6, 2, 2, 6};
         for (int s = 0; s < v::kStreamCount; ++s) p.streams[s].counts = {totals[s]};
         p.streams[v::kStreamSubBlockType].counts = {};
       }},
      // Rows 0 and 1 in one refill of the block types, then the rest a row at a time.
      {"a refill over two rows", [](zrvenc::PlaneSpec& p) { p.streams[v::kStreamBlockType].counts = {8}; }},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    zrvenc::VideoPacketSpec recipe = base;
    variant.change(recipe.luma);
    std::vector<uint8_t> a = packet_of(base), b = packet_of(recipe);
    EXPECT_EQ(decoded_mixed(recipe).pixels, expected.pixels);
  }
}

// One row of 128 identical fill blocks. Fill mode is turned off, then run codes as well; each
// packet must be larger than the one before it, and all three must decode to 1024 x 8 pixels of
// 40.
TEST(StreamCodings, FillModeAndRunCodesChangeTheBitsNotThePicture) {
  zrvenc::VideoPacketSpec recipe;
  recipe.width = 1024;
  recipe.height = 8;
  recipe.movie_flags = zerva::kMovieGrey;
  recipe.luma = uniform_plane(1024, 8, blocks::fill(40));
  std::vector<uint8_t> filled = packet_of(recipe);
  // Block types and colours both lose fill mode; run codes stay on until the next step.
  recipe.luma.streams[v::kStreamBlockType].fill = FillChoice::Never;
  recipe.luma.streams[v::kStreamColour].fill = FillChoice::Never;
  std::vector<uint8_t> runs = packet_of(recipe);
  recipe.luma.streams[v::kStreamBlockType].run_codes = false;
  std::vector<uint8_t> plain = packet_of(recipe);
  EXPECT_LT(filled.size(), runs.size());
  EXPECT_LT(runs.size(), plain.size());
  for (const auto& packet : {filled, runs, plain}) {
    tools::DecodedPicture picture(1024, 8, false, false);
    // Each packet goes into a fresh picture, with grey as both the open and the movie flags, so no
    // state from an earlier decode takes part.
    picture.decode(packet, zerva::kMovieGrey, zerva::kMovieGrey);
    EXPECT_EQ(picture.plane_copy(zerva::kPlaneLuma), std::vector<uint8_t>(1024 * 8, 40));
  }
}

TEST(StreamCodings, ColourContextCarriesAcrossRefillsAndRestartsEachPlane) {
  // Colours whose upper nibbles change from row to row, so a context reset at a refill would
  // pick the wrong high-nibble code; explicit codes per context make every context differ.
  zrvenc::VideoPacketSpec recipe;
  // Movie flags stay at their default here, so, unlike the grey tests, both colour planes (16 x 16
  // for the 32 x 32 picture) are written and checked.
  recipe.width = 32;
  recipe.height = 32;
  std::mt19937 rng(12);
  Plane luma{32, 32, random_bytes(rng, 32 * 32)};
  Plane c1{16, 16, random_bytes(rng, 16 * 16)}, c2{16, 16, random_bytes(rng, 16 * 16)};
  recipe.luma = raw_plane(luma);
  recipe.colour1 = raw_plane(c1);
  recipe.colour2 = raw_plane(c2);
  // Each of the 16 high-nibble contexts gets its own explicit code. Its order is rotated by h with
  // everything after the first entry sorted, so context h lists h first. The table 1 + h % 15
  // gives 1 for both h = 0 and h = 15.
  for (zrvenc::PlaneSpec* p : {&recipe.luma, &recipe.colour1, &recipe.colour2})
    for (int h = 0; h < 16; ++h) {
      CodeChoice& c = p->codes[v::kCodeHighNibble0 + h];
      c.kind = CodeChoice::Explicit;
      c.table = 1 + h % 15;
      for (int i = 0; i < 16; ++i) c.order[i] = static_cast<uint8_t>((i + h) % 16);
      std::sort(c.order.begin() + 1, c.order.end());
    }
  tools::DecodedPicture picture(32, 32, false, false);
  decode(picture, recipe);
  EXPECT_EQ(plane_of(picture, zerva::kPlaneLuma).pixels, luma.pixels);
  EXPECT_EQ(plane_of(picture, zerva::kPlaneColour1).pixels, c1.pixels);
  EXPECT_EQ(plane_of(picture, zerva::kPlaneColour2).pixels, c2.pixels);
}

TEST(StreamCodings, BitPlaneCountsResidueTopsAndQuantisers) {
  std::array<int16_t, 64> ac{};
  ac[3] = 1;
  ac[63] = -1;
  std::array<int8_t, 64> residues{};
  residues[5] = 1;
  BlockSpec intra = blocks::intra(512, ac, 15);
  BlockSpec residue = blocks::residue(0, 0, residues);
  // The 16 x 8 picture has two blocks, so frame_with replaces both; the scene built here only
  // supplies the recipe and is then discarded.
  const zrvenc::VideoPacketSpec plain = GreyScene(16, 8, 5).frame_with({{0, intra}, {1, residue}});
  GreyScene scene(16, 8, 5);
  decode(scene.picture, plain);
  const Plane expected = plane_of(scene.picture, zerva::kPlaneLuma);
  // Planes 1, 2, 9 and 15 pair with residue tops 0, 1, 0 and 6 through (planes - 1) % 8. Each
  // variant decodes over a new scene from seed 5, the same reference as the baseline.
  for (int planes : {1, 2, 9, 15}) {
    intra.bit_planes = planes;
    residue.residue_top = (planes - 1) % 8;
    GreyScene again(16, 8, 5);
    decode(again.picture, again.frame_with({{0, intra}, {1, residue}}));
    EXPECT_EQ(plane_of(again.picture, zerva::kPlaneLuma).pixels, expected.pixels) << planes;
  }
}

// Each case edits a grey 32 x 24 frame of twelve skip blocks (four per row, three rows) and checks
// only that the writer's message contains the expected phrase.
TEST(WriterRefusals, InvalidRequestsAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::function<void(zrvenc::VideoPacketSpec&)> change;
    const char* message;
  };
  // Block 0 is the top-left corner, so a reference one pixel to its left leaves the plane. Block 5
  // is row 1, column 1; block 3 ends row 0; and block 8 begins the bottom row.
  const std::vector<Case> cases = {
      {"reference outside the plane", [](auto& s) { s.luma.blocks[0] = blocks::motion(-1, 0); }, "outside the plane"},
      {"offset beyond 15", [](auto& s) { s.luma.blocks[5] = blocks::motion(16, 0); }, "-15 to 15"},
      {"too few blocks", [](auto& s) { s.luma.blocks.pop_back(); }, "more blocks"},
      {"too many blocks", [](auto& s) { s.luma.blocks.push_back(blocks::skip()); }, "blocks listed"},
      {"scaled block in the last column", [](auto& s) { s.luma.blocks[3] = blocks::scaled(blocks::fill(1)); }, "column to its right"},
      {"scaled block without a row below", [](auto& s) {
         s.luma.blocks.erase(s.luma.blocks.begin() + 9);
         s.luma.blocks[8] = blocks::scaled(blocks::fill(1));
       }, "row below"},
      {"runs short of 63", [](auto& s) { s.luma.blocks[0] = blocks::run(0, {{true, 16}}, {1}); }, "63 or 64"},
      {"runs passing 64", [](auto& s) {
         // 16 + 16 + 16 + 15 = 63, and the fifth run of 2 carries the total to 65.
         s.luma.blocks[0] = blocks::run(0, {{true, 16}, {true, 16}, {true, 16}, {true, 15}, {true, 2}}, {1, 2, 3, 4, 5});
       }, "after 63"},
      {"wrong colour count", [](auto& s) { s.luma.blocks[0] = blocks::raw({1, 2, 3}); }, "colour values"},
      {"intra DC start beyond 11 bits", [](auto& s) { s.luma.blocks[0] = blocks::intra(3000, {}, 0); }, "0 to 2047"},
      {"inter DC start beyond 10 bits", [](auto& s) { s.luma.blocks[5] = blocks::inter(0, 0, -1024, {}, 0); }, "-1023 to 1023"},
      {"too few bit planes", [](auto& s) {
         std::array<int16_t, 64> ac{};
         // 9 is 1001 in binary, four bits of magnitude, which three bit planes cannot hold.
         ac[1] = 9;
         s.luma.blocks[0] = blocks::intra(0, ac, 0);
         s.luma.blocks[0].bit_planes = 3;
       }, "bit planes"},
      {"quantiser beyond 15", [](auto& s) { s.luma.blocks[0] = blocks::intra(0, {}, 16); }, "quantiser"},
      {"type 12 without fill mode", [](auto& s) { s.luma.blocks[0] = blocks::undefined(12); }, "fill mode"},
      {"fill mode over different values", [](auto& s) {
         s.luma.blocks[0] = blocks::fill(1);
         // Block 0 now differs from the eleven skip blocks, so the block types are not one
         // repeated value.
         s.luma.streams[v::kStreamBlockType].fill = FillChoice::Always;
       }, "fill mode"},
      {"a closed stream needed later", [](auto& s) {
         // Block 8 in row 2 needs a colour, but the colour stream's only count is 0.
         s.luma.blocks[8] = blocks::fill(3);
         s.luma.streams[v::kStreamColour].counts = {0};
       }, "more values"},
      {"a count beyond the values used", [](auto& s) { s.luma.streams[v::kStreamBlockType].counts = {99}; }, "more values"},
      {"colour 0 in version h", [](auto& s) {
         s.version = 'h';
         s.luma.blocks[0] = blocks::fill(0);
       }, "colour value 0"},
      {"a merge order out of reach", [](auto& s) {
         // A full reversal moves entries far outside the pairs that depth 0 shuffles within in
         // every_code above.
         CodeChoice& c = s.luma.codes[v::kCodeRun];
         c.kind = CodeChoice::Merge;
         c.table = 3;
         c.depth = 0;
         for (int i = 0; i < 16; ++i) c.order[i] = static_cast<uint8_t>(15 - i);
       }, "merging"},
      {"an explicit list over eight", [](auto& s) {
         CodeChoice& c = s.luma.codes[v::kCodeRun];
         c.kind = CodeChoice::Explicit;
         c.table = 3;
         // A full reversal puts all 16 entries out of ascending order, more than the eight that
         // every_code leaves unsorted.
         for (int i = 0; i < 16; ++i) c.order[i] = static_cast<uint8_t>(15 - i);
       }, "more than 8"},
  };
  for (const Case& c : cases) {
    zrvenc::VideoPacketSpec recipe;
    recipe.width = 32;
    recipe.height = 24;
    recipe.movie_flags = zerva::kMovieGrey;
    recipe.luma = uniform_plane(32, 24, blocks::skip());
    c.change(recipe);
    std::vector<uint8_t> packet;
    std::string error = zrvenc::write_video_packet(recipe, &packet);
    // find returns npos for an empty or different message, so a request that the writer accepts
    // also fails its case.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": \"" << error << "\"";
  }
  // A row of run blocks with one-pixel runs needs more run values than the buffer holds.
  zrvenc::VideoPacketSpec recipe;
  recipe.width = 640;
  recipe.height = 8;
  recipe.movie_flags = zerva::kMovieGrey;
  // 640 x 8 is 80 blocks in one row, each with 63 one-pixel runs: 80 x 63 = 5040 run values in
  // that row.
  std::vector<zrvenc::RunSpec> ones(63, {true, 1});
  recipe.luma = uniform_plane(640, 8, blocks::run(0, ones, std::vector<uint8_t>(64, 1)));
  std::vector<uint8_t> packet;
  EXPECT_NE(zrvenc::write_video_packet(recipe, &packet).find("buffer holds"), std::string::npos);
}

}  // namespace
