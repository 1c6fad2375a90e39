// The analysis step over synthetic frame sources: the edge cases of the analysis, its progress
// texts and results.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/vidkit_palette/synthetic_source.h"
#include "vidkit/input/palette/best_palette.h"

namespace {

using namespace vidkit::palette;
using palette_test::SyntheticFrame;
using palette_test::SyntheticSource;
using palette_test::true_colour_frame;
using Colour = std::array<uint8_t, 3>;

// Each progress message with its severity appended after a slash, for example "…/1".
std::vector<std::string> g_texts;
// The 1-based message number at which record answers 1. The value 0 never matches, because the
// list is never empty after a push.
size_t g_cancel_at = 0;
// Appends first and compares after, so answering on message k leaves exactly k texts recorded.
uint32_t VIDKIT_CALLBACK record(const char* text, uint32_t severity) {
  g_texts.push_back(std::string(text) + "/" + std::to_string(severity));
  return g_texts.size() == g_cancel_at ? 1 : 0;
}

// `count` different colours none of which is black or a static colour.
std::vector<Colour> distinct_colours(int count) {
  // Red changes with i mod 8, green with i/8 mod 8 and blue with i/64, in steps of 28 or 32 from
  // at least 20, so for the counts used here each triple differs and none is black.
  std::vector<Colour> colours;
  for (int i = 0; int(colours.size()) < count; ++i)
    colours.push_back({uint8_t(20 + (i % 8) * 28), uint8_t(24 + (i / 8 % 8) * 28), uint8_t(36 + (i / 64) * 32)});
  return colours;
}

// Every frame is the same one-row picture, one pixel per colour.
SyntheticSource source_of(const std::vector<Colour>& colours, int frames = 1) {
  SyntheticSource source;
  for (int f = 0; f < frames; ++f) source.frames.push_back(true_colour_frame(colours));
  source.width = int32_t(colours.size());
  source.height = 1;
  return source;
}

std::set<uint32_t> keys_in(const uint8_t* palette, int first, int count) {
  std::set<uint32_t> keys;
  // Reads entries first to first + count - 1 as 3-byte triples and collects their 6-bit keys.
  for (int i = first; i < first + count; ++i) keys.insert(colour_key(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]));
  return keys;
}

// 200 colours fit into 256 slots with nothing reserved, so the reduction must keep every key.
TEST(BestPalette, TwoHundredColoursAreAllKept) {
  const auto colours = distinct_colours(200);
  SyntheticSource source = source_of(colours);
  source.options.reserve_mode = kReserveNothing;
  uint8_t palette[768] = {};
  EXPECT_EQ(best_palette(source, palette, {0, 256}, nullptr, {}), kAnalysisSourceEnded);
  const auto keys = keys_in(palette, 0, 256);
  for (auto& c : colours) EXPECT_TRUE(keys.count(colour_key(c[0], c[1], c[2]))) << int(c[0]) << "," << int(c[1]);
}

TEST(BestPalette, ReserveModes) {
  const auto colours = distinct_colours(400);
  // 401 colours exceed 256 slots, so a reduction runs. Modes 0, 1 and 7 place all 20 static
  // colours and mode 2 places none.
  struct Case { int32_t reserve_mode; int statics; } cases[] = {{0, 20}, {1, 20}, {7, 20}, {2, 0}};
  for (const auto& c : cases) {
    std::vector<Colour> with_white = colours;
    with_white.push_back({255, 255, 255});  // a static colour in the picture is not computed again
    SyntheticSource source = source_of(with_white);
    source.options.reserve_mode = c.reserve_mode;
    uint8_t palette[768];
    // A slot whose red and green both still read 1 was never written.
    std::memset(palette, 1, sizeof palette);  // a previous palette of no picture colour
    best_palette(source, palette, {0, 256}, nullptr, {});
    int statics = 0, whites = 0;
    for (int i = 0; i < 256; ++i) {
      if (is_static_slot(i) && std::memcmp(palette + i * 3, static_colour(i), 3) == 0) ++statics;
      whites += palette[i * 3] == 255 && palette[i * 3 + 1] == 255 && palette[i * 3 + 2] == 255;
      EXPECT_FALSE(palette[i * 3] == 1 && palette[i * 3 + 1] == 1) << "slot " << i << " not computed";
    }
    EXPECT_EQ(statics, c.statics) << c.reserve_mode;
    // With statics placed, the picture's white is covered by the static white and gets no second
    // slot.
    if (c.statics) {
      EXPECT_EQ(whites, 1) << c.reserve_mode;  // only the static one
    }
  }
}

TEST(BestPalette, TheWindowBorderCountsAsBlack) {
  // A two-colour picture (no black) in a window with a border, reduced to three colours.
  for (bool border : {false, true}) {
    // The picture has no black, so key 0 can only come from the border.
    SyntheticSource source = source_of({{200, 10, 10}, {10, 200, 10}});
    source.options.reserve_mode = kReserveNothing;
    if (border) source.place = {2, 1, 1, 0, 0, 1};
    source.place.visible_width = 2;
    source.place.visible_height = 1;
    uint8_t palette[768];
    std::memset(palette, 7, sizeof palette);
    best_palette(source, palette, {0, 3}, nullptr, {});
    EXPECT_EQ(keys_in(palette, 0, 3).count(0), border ? 1u : 0u);
  }
}

TEST(BestPalette, ProgressTextsAndCancelling) {
  // Four colours over three frames, all analysed because frames_to_analyse 10 exceeds 3, then
  // reduced to 2 colours.
  SyntheticSource source = source_of(distinct_colours(4), 3);
  source.message = record;
  source.options.frames_to_analyse = 10;
  source.options.reserve_mode = kReserveNothing;
  g_texts.clear();
  g_cancel_at = 0;
  uint8_t palette[768] = {};
  EXPECT_EQ(best_palette(source, palette, {0, 2}, nullptr, {}), kAnalysisSourceEnded);
  ASSERT_GE(g_texts.size(), 4u);
  // The first frame's text has severity 1 and later frames 0; the reduction text and the closing
  // text carry 1.
  EXPECT_EQ(g_texts[0], "Analyzing colors in frame 1 of 3.../1");
  EXPECT_EQ(g_texts[1], "Analyzing colors in frame 2 of 3.../0");
  EXPECT_EQ(g_texts[2], "Analyzing colors in frame 3 of 3.../0");
  EXPECT_EQ(g_texts[3], "Reducing the number of colors (1%).../1");
  EXPECT_EQ(g_texts.back(), "Minimizing palette changes.../1");
  // Answering 1 on message 1 or 2 ends the call with kAnalysisCancelled, and no further message
  // follows.
  for (size_t cancel_at : {1u, 2u}) {
    SyntheticSource again = source_of(distinct_colours(4), 3);
    again.message = record;
    g_texts.clear();
    g_cancel_at = cancel_at;
    uint8_t untouched[768] = {};
    EXPECT_EQ(best_palette(again, untouched, {0, 256}, nullptr, {}), kAnalysisCancelled) << cancel_at;
    EXPECT_EQ(g_texts.size(), cancel_at);
  }
  // Reset so that a later record call never cancels.
  g_cancel_at = 0;
}

// Repeated calls on one source carry on from where the last stopped. Each call returns its run's
// frame count, or kAnalysisSourceEnded when the run reaches the last frame. So 4 frames in runs of
// 2 give 2 and then the end, not 2, 2.
TEST(BestPalette, RunsEndAfterTheCountAtTheEndOrAtANewPalette) {
  struct Case {
    int frames;
    uint32_t to_analyse;
    int32_t mode;
    int new_palette_at;  // 0: none
    std::vector<uint32_t> results;
  } cases[] = {
      {5, 2, 1, 0, {2, 2, kAnalysisSourceEnded}},
      {4, 2, 1, 0, {2, kAnalysisSourceEnded}},  // the last frame ends the source
      {3, 0, 1, 0, {kAnalysisSourceEnded}},     // 0 means 65536
      {6, 10, 2, 3, {2, kAnalysisSourceEnded}},  // frame 3 starts the next run
      {6, 10, 2, 1, {kAnalysisSourceEnded}},     // the first frame's palette never ends a run
      {6, 10, 5, 3, {kAnalysisSourceEnded}},     // other modes act as 1
      {6, 2, 2, 2, {1, 2, 2, kAnalysisSourceEnded}},
  };
  // With a new palette at frame 2 and runs of 2, frame 1 stands alone, frames 2-3 and 4-5 follow,
  // and frame 6 ends the source.
  for (const auto& c : cases) {
    SyntheticSource source = source_of(distinct_colours(3), c.frames);
    source.options.frames_to_analyse = c.to_analyse;
    source.options.palette_mode = c.mode;
    // new_palette_at is 1-based, so frame 3 is index 2.
    if (c.new_palette_at) source.frames[size_t(c.new_palette_at - 1)].new_palette = true;
    std::vector<uint32_t> results;
    uint8_t palette[768] = {};
    // Eight calls suffice for every row; the loop stops at the end result.
    for (int call = 0; call < 8; ++call) {
      results.push_back(best_palette(source, palette, {0, 256}, nullptr, {}));
      if (results.back() == kAnalysisSourceEnded) break;
    }
    EXPECT_EQ(results, c.results) << c.frames << " frames, " << c.to_analyse << " to analyse, mode " << c.mode;
  }
}

// The synthetic source records each read. Two frames give two reads, and the second carries the
// contrast and gamma passed in.
TEST(BestPalette, ReadsThroughThePictureArguments) {
  SyntheticSource source = source_of(distinct_colours(3), 2);
  PictureArguments arguments;
  arguments.contrast = 40;
  arguments.gamma = 1.5f;
  uint8_t palette[768] = {};
  best_palette(source, palette, {0, 256}, nullptr, arguments);
  ASSERT_EQ(source.reads.size(), 2u);
  EXPECT_EQ(source.reads[1].contrast, 40);
  EXPECT_EQ(source.reads[1].gamma, 1.5f);
}

// An 8-bit source with 65536 frames to analyse and no palette file copies each frame's own palette
// over the range instead of analysing, one frame per call.
TEST(BestPalette, EightBitSourcesKeepingTheirPaletteCopyTheRange) {
  SyntheticSource source;
  source.bits = 8;
  source.options.frames_to_analyse = 65536;
  for (int f = 0; f < 2; ++f) {
    SyntheticFrame frame;
    frame.bits = 8;
    frame.pixels = {3};
    // Byte i of frame f's palette is i + f, so entry 10's red is 30 in frame 0 and 31 in frame 1.
    for (int i = 0; i < 768; ++i) frame.palette[size_t(i)] = uint8_t(i + f);
    source.frames.push_back(frame);
  }
  source.options.reserve_mode = kReserveAndPlace;
  uint8_t palette[768];
  std::memset(palette, 9, sizeof palette);
  // Range {5, 10} covers slots 5 to 14, so slots 4 and 15 keep their 9s.
  EXPECT_EQ(best_palette(source, palette, {5, 10}, nullptr, {}), 1u);
  EXPECT_EQ(palette[4 * 3], 9);                         // outside the range
  EXPECT_EQ(0, std::memcmp(palette + 5 * 3, static_colour(5), 3));  // static slot, reserve mode 1
  EXPECT_EQ(palette[10 * 3], 30);                       // the source palette
  EXPECT_EQ(palette[15 * 3], 9);
  EXPECT_EQ(best_palette(source, palette, {5, 10}, nullptr, {}), kAnalysisSourceEnded);
  EXPECT_EQ(palette[10 * 3], 31);
  // Fewer than 32000 frames to analyse, a palette file or another mode analyse instead.
  for (int variant = 0; variant < 3; ++variant) {
    // next = 0 rewinds the copy to frame 0. Analysing it finds the one pixel, index 3, whose
    // palette bytes 9, 10, 11 must then appear as a key.
    SyntheticSource analysed = source;
    analysed.next = 0;
    analysed.options.frames_to_analyse = variant == 0 ? 31999 : 65536;
    analysed.options.has_palette_file = variant == 1;
    analysed.options.palette_mode = variant == 2 ? 1 : 0;
    analysed.options.reserve_mode = kReserveNothing;
    std::memset(palette, 9, sizeof palette);
    best_palette(analysed, palette, {0, 256}, nullptr, {});
    EXPECT_TRUE(keys_in(palette, 0, 256).count(colour_key(9, 10, 11))) << variant;
  }
}

TEST(BestPalette, PreviousFrameUseCounts) {
  // A 4 x 3 window with the picture 2 x 1 at column 1, row 1.
  const uint8_t window[12] = {9, 9, 9, 9, 9, 5, 6, 9, 9, 9, 9, 9};
  PreviousFrame previous;
  previous.window = window;
  previous.row_step = 4;
  previous.placement = {2, 1, 1, 1, 1, 1};
  // use is not initialised here, so count_index_use is relied on to write every entry checked
  // below.
  uint64_t use[256];
  count_index_use(previous, use);
  EXPECT_EQ(use[5], 1u);
  EXPECT_EQ(use[6], 1u);
  EXPECT_EQ(use[9], 0u);
  EXPECT_EQ(use[0], 10u);  // two whole rows of 4 and the two columns beside the visible row
}

}  // namespace
