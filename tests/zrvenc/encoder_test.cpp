// Encoder mode: movies of the test sequence decode to exactly the encoder's own picture, for
// every version letter, alpha, grey, odd sizes and qualities; every block kind is chosen; the
// colour conversion and the quality setting do what they say; the closing clip's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "decoder/core/open_movie.h"
#include "decoder/zerva.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"

namespace {

using zrvenc::EncoderSettings;
using zrvenc::PlaneSet;

// Result of one encode run: the written movie bytes, the encoder's reconstructed planes after each
// frame, its block-kind counts, and the luma error totals that psnr uses.
struct Encoded {
  std::vector<uint8_t> movie;
  std::vector<PlaneSet> pictures;  // the encoder's picture after each frame
  zrvenc::BlockCounts counts;
  double luma_error = 0;  // summed squared error of the visible luma against the source
  uint64_t luma_pixels = 0;
};

// Encodes test-sequence frames first to first + count - 1 with a fresh encoder, converting each
// BGRA frame to planes first; a non-empty error from encode_planes fails the test, but the frame
// is still appended.
Encoded encode(const EncoderSettings& settings, uint32_t first, uint32_t count) {
  Encoded out;
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  for (uint32_t n = first; n < first + count; ++n) {
    zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n, settings.width, settings.height);
    zrvenc::PlaneSet source;
    zrvenc::convert_bgra(picture.bytes.data(), size_t{picture.width} * 4, settings, &source);
    zrvenc::FrameSpec frame;
    std::string error = encoder.encode_planes(source, &frame);
    EXPECT_EQ(error, "");
    movie.frames.push_back(std::move(frame));
    out.pictures.push_back(encoder.reconstruction());
    const zrvenc::EncoderPlane& luma = encoder.reconstruction()[zerva::kPlaneLuma];
    // Only the visible width by height area adds to the error, so padding columns and rows are
    // skipped; luma.width serves as the row stride for both pictures.
    for (uint32_t y = 0; y < settings.height; ++y)
      for (uint32_t x = 0; x < settings.width; ++x) {
        double d = luma.pixels[size_t{y} * luma.width + x] - source[zerva::kPlaneLuma].pixels[size_t{y} * luma.width + x];
        out.luma_error += d * d;
      }
    out.luma_pixels += size_t{settings.width} * settings.height;
  }
  out.counts = encoder.counts();
  out.movie = zrvenc::write_movie(movie);
  return out;
}

// Luma peak signal-to-noise ratio in dB, with the error clamped to at least 1 so a lossless run
// stays finite. For example, 128 x 96 x 6 = 73728 pixels with an error of 73728 (mean 1) gives 10
// log10(65025), about 48.1.
double psnr(const Encoded& e) { return 10 * std::log10(255.0 * 255.0 * e.luma_pixels / std::max(e.luma_error, 1.0)); }

// Opens the movie from memory, decodes every frame and compares each present plane with the
// encoder's picture, byte for byte.
void expect_decoder_agrees(const Encoded& e, const EncoderSettings& settings) {
  uint32_t flags = kZervaInMemory | (settings.alpha ? kZervaAlpha : 0);
  // The unique_ptr closes the movie on every exit, including an ASSERT that returns early.
  std::unique_ptr<ZervaMovie, void (*)(ZervaMovie*)> opened(
      ZervaOpen(reinterpret_cast<const char*>(e.movie.data()), flags), ZervaClose);
  ZervaMovie* movie = opened.get();
  ASSERT_NE(movie, nullptr) << ZervaGetError();
  zerva::OpenMovie* m = zerva::open_movie_of(movie);
  ASSERT_EQ(movie->frame_count, e.pictures.size());
  for (uint32_t n = 0; n < e.pictures.size(); ++n) {
    // Each pass decodes the current frame, compares the newest buffer set with the reconstruction
    // at the same index, then advances with ZervaNextFrame.
    ASSERT_EQ(ZervaDecodeFrame(movie), 0u);
    const zerva::ZervaFrameBuffers* buffers = m->frame_buffers;
    for (int p = 0; p < 4; ++p) {
      const zerva::ZervaPlane& plane = buffers->sets[buffers->newest][p];
      const zrvenc::EncoderPlane& expected = e.pictures[n][static_cast<size_t>(p)];
      // A grey movie's colour planes exist but are never decoded.
      if (expected.pixels.empty()) continue;
      ASSERT_TRUE(plane.present) << "plane " << p;
      // An equal stride and width let the plane be compared as one flat run of bytes.
      ASSERT_EQ(plane.stride, static_cast<int32_t>(expected.width));
      // Starts at size, which means no difference; the loop stops at the first mismatching byte,
      // and the message splits that index into x and y by the plane width.
      size_t first_difference = expected.pixels.size();
      for (size_t i = 0; i < expected.pixels.size() && first_difference == expected.pixels.size(); ++i)
        if (plane.pixels[i] != expected.pixels[i]) first_difference = i;
      ASSERT_EQ(first_difference, expected.pixels.size())
          << "frame " << n + 1 << " plane " << p << " differs at x " << first_difference % expected.width << " y "
          << first_difference / expected.width;
    }
    ZervaNextFrame(movie);
  }
}

// One exactness case: settings plus the run of test-sequence frames to encode. Fields not named in
// the initialiser keep their EncoderSettings defaults.
struct ExactCase {
  const char* name;
  EncoderSettings settings;
  uint32_t first, count;  // frames of the test sequence
};

TEST(EncoderTest, TheDecoderReproducesTheEncodersPictureExactly) {
  const ExactCase cases[] = {
      {"version i, default quality", {.version = 'i', .width = 160, .height = 120, .key_interval = 8}, 0, 12},
      {"version f, odd size, through a fade", {.version = 'f', .width = 100, .height = 75, .quality = 40}, 52, 10},
      {"version g, grey, odd size",
       {.version = 'g', .width = 97, .height = 33, .quality = 90, .key_interval = 5, .grey = true}, 3, 8},
      {"version h with alpha", {.version = 'h', .width = 128, .height = 96, .quality = 60, .alpha = true}, 0, 8},
      {"all key frames: one buffer set", {.width = 64, .height = 48, .quality = 100, .key_interval = 1}, 0, 4},
      {"coarsest quality, alpha and grey, tiny",
       {.width = 13, .height = 9, .quality = 0, .key_interval = 0, .alpha = true, .grey = true}, 0, 6},
      {"finest quality, version f", {.version = 'f', .width = 48, .height = 40, .quality = 100, .key_interval = 4}, 10, 6},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decoder_agrees(encode(c.settings, c.first, c.count), c.settings);
  }
}

TEST(EncoderTest, EveryBlockKindIsChosenInTheTestSequence) {
  // Counts are summed over three qualities, so a kind chosen at only one quality still counts.
  zrvenc::BlockCounts total;
  for (int quality : {100, 75, 20}) {
    EncoderSettings s;
    s.width = 192;
    s.height = 144;
    s.quality = quality;
    s.key_interval = 10;
    Encoded e = encode(s, 44, 12);
    // Ten block kinds, indexed in the order of the names below; the same ten indices are summed
    // for scaled sub-kinds.
    for (size_t t = 0; t < 10; ++t) {
      total.types[t] += e.counts.types[t];
      total.scaled_sub_types[t] += e.counts.scaled_sub_types[t];
    }
  }
  const char* names[10] = {"skip", "scaled", "motion", "run", "residue", "intra", "fill", "inter", "pattern", "raw"};
  for (size_t t = 0; t < 10; ++t) EXPECT_GT(total.types[t], 0u) << names[t];
  uint64_t scaled_kinds = 0;
  // Adds 1 for each scaled sub-kind that occurred at least once.
  for (uint64_t n : total.scaled_sub_types) scaled_kinds += n > 0;
  EXPECT_GE(scaled_kinds, 2u) << "scaled blocks of more than one kind";
}

TEST(EncoderTest, HigherQualityCostsMoreAndLooksBetter) {
  EncoderSettings s;
  s.width = 128;
  s.height = 96;
  double last_psnr = 0;
  size_t last_size = 0;
  // Each step up in quality must give a strictly larger movie and a strictly higher PSNR than the
  // step before; the first step is compared with 0.
  for (int quality : {10, 50, 90}) {
    s.quality = quality;
    Encoded e = encode(s, 0, 6);
    EXPECT_GT(e.movie.size(), last_size) << quality;
    EXPECT_GT(psnr(e), last_psnr) << quality;
    last_size = e.movie.size();
    last_psnr = psnr(e);
  }
  EXPECT_GT(last_psnr, 40.0);
  // Quality 100 must map to a smaller quantiser than quality 0.
  EXPECT_LT(zrvenc::quantiser_for_quality(100), zrvenc::quantiser_for_quality(0));
}

TEST(EncoderTest, ColourConversionIsStudioRangeAndFollowsTheVersionsColourOrder) {
  struct Case {
    uint32_t argb;
    uint8_t luma, cb, cr;
  };
  // Expected studio-range values: white gives luma 235 and black gives 16, both with neutral
  // chroma 128.
  const Case cases[] = {{0xFFFFFFFF, 235, 128, 128}, {0xFF000000, 16, 128, 128}, {0xFFFF0000, 82, 90, 240},
                        {0xFF0000FF, 41, 240, 110}, {0xFF00FF00, 144, 54, 34}};
  for (char version : {'i', 'h', 'f', 'g'}) {
    for (const Case& c : cases) {
      EncoderSettings s;
      s.version = version;
      s.width = 5;  // odd: padding repeats the last column and row
      s.height = 3;
      s.alpha = true;
      zrvenc::BgraPicture picture(s.width, s.height);
      for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) picture.set(x, y, (c.argb & 0x00FFFFFF) | (x == 4 ? 0x40000000u : 0x80000000u));
      PlaneSet planes;
      zrvenc::convert_bgra(picture.bytes.data(), size_t{s.width} * 4, s, &planes);
      const bool blue_first = version == 'f' || version == 'g';
      // A 5 x 3 picture pads to 8 wide in both the luma plane and the first colour plane.
      ASSERT_EQ(planes[zerva::kPlaneLuma].width, 8u);
      ASSERT_EQ(planes[zerva::kPlaneColour1].width, 8u);
      // Index 7 * 8 + 7 is row 7, column 7, a padding pixel outside the 5 x 3 picture, so this
      // checks that padding carries the colour as well.
      EXPECT_EQ(planes[zerva::kPlaneLuma].pixels[7 * 8 + 7], c.luma) << std::hex << c.argb;
      // Versions f and g store Cb in the first colour plane and Cr in the second, while h and i
      // swap them; pixel 0 starts an 8-wide plane and pixel 63 ends its eighth row.
      EXPECT_EQ(planes[zerva::kPlaneColour1].pixels[0], blue_first ? c.cb : c.cr) << version << std::hex << c.argb;
      EXPECT_EQ(planes[zerva::kPlaneColour2].pixels[63], blue_first ? c.cr : c.cb) << version << std::hex << c.argb;
      EXPECT_EQ(planes[zerva::kPlaneAlpha].pixels[0], 0x80);
      EXPECT_EQ(planes[zerva::kPlaneAlpha].pixels[7], 0x40) << "the padding repeats the last column";
    }
  }
}

TEST(EncoderTest, SettingsOutsideTheFormatAreRefused) {
  struct Case {
    const char* name;
    void (*change)(EncoderSettings&);
    const char* error;
  };
  const Case cases[] = {
      {"version", [](EncoderSettings& s) { s.version = 'e'; }, "the version letter is f, g, h or i"},
      {"no width", [](EncoderSettings& s) { s.width = 0; }, "the picture size is 1 to 16384 pixels each way"},
      {"zero rate", [](EncoderSettings& s) { s.rate_denominator = 0; }, "the frame rate needs a non-zero numerator and denominator"},
      {"quality", [](EncoderSettings& s) { s.quality = 101; }, "the quality is 0 to 100"},
      {"scaling", [](EncoderSettings& s) { s.scaling_mode = 7; }, "the scaling mode is 0 to 6"},
  };
  // Each case breaks one field of a valid 16 x 16 setting, and check_settings and encode_movie
  // must both return the same message.
  for (const Case& c : cases) {
    EncoderSettings s;
    s.width = 16;
    s.height = 16;
    c.change(s);
    EXPECT_EQ(zrvenc::check_settings(s), c.error) << c.name;
    zrvenc::MovieSpec movie;
    std::vector<uint8_t> frame(16 * 16 * 4);
    EXPECT_EQ(zrvenc::encode_movie(s, frame.data(), 1, &movie), c.error) << c.name;
  }
  // Planes of another size than the movie's.
  EncoderSettings s;
  s.width = 16;
  s.height = 16;
  s.alpha = true;
  zrvenc::VideoEncoder encoder(s);
  std::vector<uint8_t> frame(16 * 16 * 4);
  PlaneSet planes;
  zrvenc::convert_bgra(frame.data(), 16 * 4, s, &planes);
  // Putting the first colour plane in the alpha slot gives a plane set whose sizes no longer
  // match, which encode_planes must refuse with the message below.
  planes[zerva::kPlaneAlpha] = planes[zerva::kPlaneColour1];
  zrvenc::FrameSpec out;
  EXPECT_EQ(encoder.encode_planes(planes, &out), "the planes do not have the movie's plane sizes");
}

TEST(EncoderTest, TheClosingClipIsOneFrameThatOpens) {
  zrvenc::BgraPicture picture = zrvenc::closing_clip_picture();
  EncoderSettings s;
  s.width = picture.width;
  s.height = picture.height;
  s.rate_numerator = 10;
  zrvenc::MovieSpec recipe;
  // One frame at 10 frames per second and the picture's own size, at default quality.
  ASSERT_EQ(zrvenc::encode_movie(s, picture.bytes.data(), 1, &recipe), "");
  std::vector<uint8_t> bytes = zrvenc::write_movie(recipe);
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width, 224u);
  EXPECT_EQ(movie->height, 252u);
  EXPECT_EQ(movie->frame_count, 1u);
  EXPECT_EQ(movie->rate_numerator, 10u);
  EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
  ZervaClose(movie);
}

}  // namespace
