// The palette of 8-bit delivery: countdown, analysis reader, alternation, change detection, the
// true-colour lookup, the remap table and the direct path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/vidkit_palette/synthetic_source.h"
#include "vidkit/input/palette/palette_choice.h"

namespace {

using namespace vidkit::palette;
using palette_test::SyntheticFrame;
using palette_test::SyntheticSource;
using palette_test::true_colour_frame;
using Colour = std::array<uint8_t, 3>;

// Each message is stored as "text/severity".
std::vector<std::string> g_texts;
// When set, record answers 1 to any text containing " frame ", which the cancelling test relies
// on.
bool g_cancel_analysis = false;
uint32_t VIDKIT_CALLBACK record(const char* text, uint32_t severity) {
  g_texts.push_back(std::string(text) + "/" + std::to_string(severity));
  return g_cancel_analysis && std::strstr(text, " frame ") != nullptr ? 1 : 0;
}

// Opens copies of a prepared source; counts opens and closes.
class Host : public AnalysisReaderHost {
 public:
  // Each open copies the prototype, so every reader starts at frame 0 with its own position and
  // read log.
  SyntheticSource prototype;
  bool fail = false;
  int opens = 0, closes = 0;
  // Readers stay owned here after closing, because close only counts; later tests can still
  // inspect each reader's reads.
  std::vector<std::unique_ptr<SyntheticSource>> opened;

  FrameSource* open_analysis_reader() override {
    // nullptr is the failed open that OpeningFailureAndCancellingEndTheDelivery expects to end
    // delivery.
    if (fail) return nullptr;
    ++opens;
    opened.push_back(std::make_unique<SyntheticSource>(prototype));
    return opened.back().get();
  }
  void close_analysis_reader(FrameSource*) override { ++closes; }
};

// The delivering side: frames of one size in a window of the same size.
struct Delivery {
  std::vector<SyntheticFrame> frames;
  int32_t width = 1;
  std::vector<uint8_t> window;
  uint8_t palette[768] = {};
  PaletteChoice choice;

  // bits is the source depth reported separately from the picture's own bits; the 8-bit tests pass
  // 8 for 8-bit pictures.
  bool deliver(Host& host, const PaletteOptions& options, size_t index, int32_t bits) {
    const SyntheticFrame& f = frames[index];
    DeliveredFrame frame;
    frame.picture.pixels = f.pixels.data();
    frame.picture.bits = f.bits;
    // 4-bit rows round up to whole bytes (width 4 gives 2, width 5 gives 3); other depths give
    // width * bits / 8, e.g. 32-bit width 6 gives 24.
    frame.picture.row_step = f.bits == 4 ? (width + 1) / 2 : width * f.bits / 8;
    frame.picture.width = width;
    frame.picture.height = 1;
    frame.picture.palette_rgb = f.palette.data();
    frame.source_bits = bits;
    frame.source_palette_changed = f.new_palette;
    // One byte per pixel, because the output holds palette indices.
    window.resize(size_t(width));
    OutputFrame output;
    output.window = window.data();
    output.row_step = width;
    output.placement = {width, 1, 0, 0, 0, 0};
    output.palette_rgb = palette;
    // The empty braces pass default picture arguments.
    return choice.deliver(host, options, record, frame, output, {});
  }
};

// Red steps by 7 and green by 3, so a ramp's colours are distinct; offset shifts red and blue,
// e.g. ramp(4, 100) has red 140 to 161 and blue 190.
std::vector<Colour> ramp(int count, int offset = 0) {
  std::vector<Colour> colours;
  for (int i = 0; i < count; ++i) colours.push_back({uint8_t(40 + i * 7 + offset), uint8_t(60 + i * 3), uint8_t(90 + offset)});
  return colours;
}

// Both sides get the same frames so that the analysis sees the colours being delivered.
void prepare(Host& host, Delivery& delivery, const std::vector<std::vector<Colour>>& frames, PaletteOptions options) {
  host.prototype.frames.clear();
  delivery.frames.clear();
  for (auto& colours : frames) {
    host.prototype.frames.push_back(true_colour_frame(colours));
    delivery.frames.push_back(true_colour_frame(colours));
  }
  // The width is the first frame's colour count, one row high.
  host.prototype.width = delivery.width = int32_t(frames[0].size());
  host.prototype.place = {delivery.width, 1, 0, 0, 0, 0};
  host.prototype.options = options;
  // The analysis reports through record too, so its status texts can cancel it.
  host.prototype.message = record;
}

TEST(PaletteChoice, CountdownAnalysesEveryFramesToAnalyseFrames) {
  Host host;
  Delivery delivery;
  PaletteOptions options;
  options.frames_to_analyse = 3;
  options.reserve_mode = kReserveNothing;
  std::vector<std::vector<Colour>> frames;
  // Six colours per frame and eight frames give at most 48 colours, few enough for each to keep an
  // entry.
  for (int f = 0; f < 8; ++f) frames.push_back(ramp(6, f * 2));
  prepare(host, delivery, frames, options);
  std::vector<uint32_t> countdowns;
  for (size_t f = 0; f < frames.size(); ++f) {
    ASSERT_TRUE(delivery.deliver(host, options, f, 32)) << f;
    countdowns.push_back(delivery.choice.countdown());
    // Every delivered pixel is the nearest entry of the palette: here every colour was kept.
    for (int x = 0; x < delivery.width; ++x) {
      const uint8_t* entry = delivery.palette + delivery.window[size_t(x)] * 3;
      EXPECT_EQ(colour_key(entry[0], entry[1], entry[2]),
                colour_key(frames[f][size_t(x)][0], frames[f][size_t(x)][1], frames[f][size_t(x)][2]))
          << "frame " << f << " pixel " << x;
    }
  }
  // Each analysis restarts the countdown at 2; the analysis at frame 6 reads frames 6 and 7 and
  // meets the end, after which the countdown reads 0xFFFF and then 0xFFFE.
  EXPECT_EQ(countdowns, (std::vector<uint32_t>{2, 1, 0, 2, 1, 0, 0xFFFF, 0xFFFE}));
  // The last analysis met the end of the source: its reader is closed, once.
  EXPECT_EQ(host.opens, 1);
  EXPECT_EQ(host.closes, 1);
  EXPECT_FALSE(delivery.choice.analysis_reader_open());
}

TEST(PaletteChoice, OpeningFailureAndCancellingEndTheDelivery) {
  Host host;
  Delivery delivery;
  PaletteOptions options;
  options.palette_mode = 1;
  prepare(host, delivery, {ramp(3)}, options);
  host.fail = true;
  g_texts.clear();
  // The failed open ends delivery and sends a single text with severity 2.
  EXPECT_FALSE(delivery.deliver(host, options, 0, 32));
  EXPECT_EQ(g_texts, std::vector<std::string>{"Error opening palette graphics file./2"});
  host.fail = false;
  g_cancel_analysis = true;
  // Record answers 1 to the analysis text containing " frame ", and delivery fails.
  EXPECT_FALSE(delivery.deliver(host, options, 0, 32));
  g_cancel_analysis = false;
  // Once the callback stops cancelling, the same frame is delivered again.
  EXPECT_TRUE(delivery.deliver(host, options, 0, 32));
}

TEST(PaletteChoice, AlternationShiftsEveryOtherRange) {
  Host host;
  Delivery delivery;
  PaletteOptions options;
  options.frames_to_analyse = 1;
  options.range = {0, 256};
  options.alternation_step = 16;
  options.reserve_mode = kReserveNothing;
  std::vector<std::vector<Colour>> frames(5, ramp(4));
  prepare(host, delivery, frames, options);
  std::vector<int32_t> firsts;
  for (size_t f = 0; f < 4; ++f) {
    ASSERT_TRUE(delivery.deliver(host, options, f, 32));
    firsts.push_back(delivery.choice.current_range().first);
    // The count is 256 minus the step, so the shifted range, 16 to 255, still fits.
    EXPECT_EQ(delivery.choice.current_range().count, 240);
    for (uint8_t index : delivery.window) {
      EXPECT_GE(index, firsts.back());
      EXPECT_LT(index, firsts.back() + 240);
    }
  }
  // With frames_to_analyse 1 every frame is analysed, and successive ranges begin at 0 and 16 by
  // turns.
  EXPECT_EQ(firsts, (std::vector<int32_t>{0, 16, 0, 16}));
}

TEST(PaletteChoice, ChangesAreDetectedOverTheRangeAndClearTheLookup) {
  Host host;
  Delivery delivery;
  PaletteOptions options;
  options.frames_to_analyse = 1;
  options.range = {20, 4};
  // The range is entries 20 to 23, exactly room for a ramp's four colours.
  options.reserve_mode = kReserveNothing;
  // Frames 1 and 2 alike, frame 3 different.
  const std::vector<std::vector<Colour>> frames = {ramp(4), ramp(4), ramp(4, 100), ramp(4, 100)};
  prepare(host, delivery, frames, options);
  std::vector<bool> changed;
  for (size_t f = 0; f < frames.size(); ++f) {
    ASSERT_TRUE(delivery.deliver(host, options, f, 32));
    changed.push_back(delivery.choice.palette_changed());
    // The mapping follows the new palette: each pixel on its own colour.
    for (int x = 0; x < 4; ++x) {
      const uint8_t* entry = delivery.palette + delivery.window[size_t(x)] * 3;
      EXPECT_EQ(colour_key(entry[0], entry[1], entry[2]),
                colour_key(frames[f][size_t(x)][0], frames[f][size_t(x)][1], frames[f][size_t(x)][2]));
    }
  }
  // Later analyses start from the source palette's range (here black), so each analysis
  // rewrites the range; entries outside the range are never touched after the first.
  EXPECT_TRUE(changed[0]);
  EXPECT_TRUE(changed[2]);
  // Entry 19, just below the range, keeps the zero that Delivery's palette starts with.
  EXPECT_EQ(delivery.palette[19 * 3], 0);
}

TEST(PaletteChoice, EightBitSourcesThroughTheRemapTable) {
  Host host;
  Delivery delivery;
  PaletteOptions options;
  options.palette_mode = 1;  // analyse the 8-bit source
  options.frames_to_analyse = 65536;
  options.reserve_mode = kReserveNothing;
  SyntheticFrame frame;
  frame.bits = 8;
  frame.pixels = {200, 3, 200, 77};
  frame.palette[200 * 3] = 250;  // red
  frame.palette[3 * 3 + 1] = 250;  // green
  frame.palette[77 * 3 + 2] = 250;  // blue
  // The analysis reader gets both frames; the delivery reads only frame 0.
  host.prototype.frames = {frame, frame};
  host.prototype.width = delivery.width = 4;
  host.prototype.options = options;
  host.prototype.bits = 8;
  delivery.frames = {frame, frame};
  ASSERT_TRUE(delivery.deliver(host, options, 0, 8));
  for (int x = 0; x < 4; ++x) {
    const uint8_t* wanted = frame.palette.data() + frame.pixels[size_t(x)] * 3;
    const uint8_t* got = delivery.palette + delivery.window[size_t(x)] * 3;
    EXPECT_EQ(colour_key(got[0], got[1], got[2]), colour_key(wanted[0], wanted[1], wanted[2])) << x;
  }
  // Pixels 0 and 2 share source index 200, so they get the same output index.
  EXPECT_EQ(delivery.window[0], delivery.window[2]);
}

TEST(PaletteChoice, DirectPathKeepsTheSourceIndices) {
  struct Case {
    int32_t reserve_mode;
    PaletteRange range;
    bool copied;
  } cases[] = {{0, {0, 256}, true}, {2, {0, 256}, true}, {1, {0, 256}, false}, {0, {16, 200}, false}, {0, {0, 255}, false}};
  for (const auto& c : cases) {
    Host host;
    Delivery delivery;
    PaletteOptions options;
    options.frames_to_analyse = 0;  // 65536
    options.reserve_mode = c.reserve_mode;
    options.range = c.range;
    SyntheticFrame frame;
    frame.bits = 8;
    frame.pixels = {0, 5, 100, 255};
    // Entry k is the grey (k, k, k).
    for (int i = 0; i < 768; ++i) frame.palette[size_t(i)] = uint8_t(i / 3);  // a grey ramp
    delivery.frames = {frame};
    delivery.width = 4;
    ASSERT_TRUE(delivery.deliver(host, options, 0, 8));
    // No reader is opened in any case, copied or not.
    EXPECT_EQ(host.opens, 0);
    if (c.copied) {
      EXPECT_EQ(delivery.window, frame.pixels);
      EXPECT_EQ(0, std::memcmp(delivery.palette, frame.palette.data(), 768));
      continue;
    }
    // Otherwise every index lies in [first, first + count).
    for (int x = 0; x < 4; ++x) {
      const int index = delivery.window[size_t(x)];
      EXPECT_GE(index, c.range.first);
      EXPECT_LT(index, c.range.first + c.range.count);
    }
    if (c.reserve_mode == 1) {
      EXPECT_EQ(0, std::memcmp(delivery.palette + 9 * 3, static_colour(9), 3));
      // Grey 5 lost its slot to a static colour: black (slot 0) and grey 10 cost the same, and
      // slot 10 comes first from slot 5 onwards.
      EXPECT_EQ(delivery.window[1], 10);
      EXPECT_EQ(delivery.window[0], 0);
      EXPECT_EQ(delivery.window[2], 100);
    } else {
      // Grey 100 lies in both partial ranges (16 to 215, and 0 to 254), so it keeps index 100.
      EXPECT_EQ(delivery.window[2], 100);
    }
  }
  // 4-bit sources are unpacked.
  Host host;
  Delivery delivery;
  PaletteOptions options;
  SyntheticFrame frame;
  frame.bits = 4;
  // Expected {1, 2, 15, 0}: the low nibble is the left pixel, so 0x21 gives 1 then 2.
  frame.pixels = {0x21, 0x0F};
  delivery.frames = {frame};
  delivery.width = 4;
  ASSERT_TRUE(delivery.deliver(host, options, 0, 4));
  EXPECT_EQ(delivery.window, (std::vector<uint8_t>{1, 2, 15, 0}));
}

TEST(PaletteChoice, PaletteFilesAreAnalysedWithoutPictureArguments) {
  Host host;
  Delivery delivery;
  PaletteOptions options;
  options.has_palette_file = true;
  prepare(host, delivery, {ramp(3)}, options);
  host.prototype.options.has_palette_file = false;
  PictureArguments arguments;
  arguments.contrast = 50;
  DeliveredFrame frame;
  frame.picture.pixels = delivery.frames[0].pixels.data();
  frame.picture.width = 3;
  frame.picture.height = 1;
  frame.picture.bits = 32;
  // Three 32-bit pixels make a 12-byte row.
  frame.picture.row_step = 12;
  frame.source_bits = 32;
  delivery.window.resize(3);
  // The fields are window, row step, placement and palette.
  OutputFrame output{delivery.window.data(), 3, {3, 1, 0, 0, 0, 0}, delivery.palette};
  ASSERT_TRUE(delivery.choice.deliver(host, options, record, frame, output, arguments));
  ASSERT_EQ(host.opened.size(), 1u);
  // The analysis reads with contrast 0, although 50 was passed to deliver.
  EXPECT_EQ(host.opened[0]->reads.at(0).contrast, 0);
}

}  // namespace
