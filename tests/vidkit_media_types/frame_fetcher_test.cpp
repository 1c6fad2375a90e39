// The frame fetch and the sound hand-over against scripted sample streams: every frame in order,
// seeking back and restarting, the look-ahead rule, short, long and empty samples, format changes
// in mid-stream, the end of the stream; sound cut at its length and rewound.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vidkit/input/platform/media_types/frame_fetcher.h"
#include "vidkit/input/platform/media_types/sound_pump.h"

namespace {

using namespace vidkit::media;

PictureFormat rgb24(int32_t width, int32_t height) {
  PictureFormat f;
  f.layout = PixelLayout::kRgb24;
  f.width = width;
  f.height = height;
  f.bits = 24;
  f.row_bytes = uint32_t((width * 3 + 3) & ~3);
  f.image_bytes = f.row_bytes * uint32_t(height);
  return f;
}

struct ScriptedSample {
  int64_t start;
  std::vector<uint8_t> bytes;
  bool format_changed = false;
  PictureFormat format;  // the connection's type from this sample on
  bool has_time = true;
};

// A stream that restarts its sample times at every seek, as the framework does; media times
// handed on are the segment start plus the sample time, as the platform feed computes them.
class ScriptedFeed final : public SampleFeed, public SoundFeed {
 public:
  std::vector<ScriptedSample> samples;
  bool can_seek = true;
  bool can_restart = true;
  std::vector<int64_t> seeks;
  int restarts = 0;
  size_t next = 0;

  bool next_sample(FeedSample* out) override {
    if (next >= samples.size()) return false;
    const ScriptedSample& s = samples[next++];
    out->data = s.bytes.data();
    out->length = uint32_t(s.bytes.size());
    out->has_time = s.has_time;
    out->start = s.start;
    out->stop = s.start + 666666;
    out->format_changed = s.format_changed;
    return true;
  }
  bool current_picture_format(PictureFormat* format) override {
    if (next == 0) return false;
    *format = samples[next - 1].format;
    return true;
  }
  bool seek(int64_t time) override {
    seeks.push_back(time);
    if (!can_seek) return false;
    next = 0;
    while (next + 1 < samples.size() && samples[next + 1].start <= time) ++next;
    return true;
  }
  bool restart() override {
    ++restarts;
    next = 0;
    return can_restart;
  }
  bool rewind() override { return restart(); }
};

// Frames of 1/15 s whose every byte is the frame number plus one.
ScriptedFeed numbered_stream(int frames, const PictureFormat& format) {
  ScriptedFeed feed;
  for (int k = 0; k < frames; ++k)
    feed.samples.push_back({int64_t(k) * 666666, std::vector<uint8_t>(format.image_bytes, uint8_t(k + 1)), false, format});
  return feed;
}

int frame_shown(const FrameFetcher& fetcher) {
  const uint8_t first = fetcher.pixels()[0];
  for (uint32_t i = 0; i < fetcher.format().image_bytes; ++i)
    if (fetcher.pixels()[i] != first) return -2;  // a mixed picture
  return int(first) - 1;
}

const MovieTiming kTenFrames = movie_timing(666667, 6666666, -1);

TEST(FrameFetcher, EveryFrameInOrderThenTheEndKeepsTheLastPicture) {
  const PictureFormat format = rgb24(4, 3);
  ScriptedFeed feed = numbered_stream(10, format);
  FrameFetcher fetcher;
  ASSERT_TRUE(fetcher.start(&feed, format));
  for (uint32_t k = 0; k < 10; ++k) {
    ASSERT_EQ(fetcher.fetch(frame_target_time(k, kTenFrames)), FrameFetcher::Fetch::kDelivered) << k;
    EXPECT_EQ(frame_shown(fetcher), int(k));
  }
  EXPECT_EQ(fetcher.fetch(frame_target_time(10, kTenFrames)), FrameFetcher::Fetch::kEnded);
  EXPECT_EQ(frame_shown(fetcher), 9);
  EXPECT_TRUE(feed.seeks.empty());
  EXPECT_EQ(feed.restarts, 0);
}

TEST(FrameFetcher, ForwardSkipsAndBackwardSeeksOrRestarts) {
  const PictureFormat format = rgb24(4, 3);
  ScriptedFeed feed = numbered_stream(10, format);
  FrameFetcher fetcher;
  ASSERT_TRUE(fetcher.start(&feed, format));
  ASSERT_EQ(fetcher.fetch(frame_target_time(6, kTenFrames)), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(fetcher), 6);
  ASSERT_EQ(fetcher.fetch(frame_target_time(2, kTenFrames)), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(fetcher), 2);
  ASSERT_EQ(feed.seeks.size(), 1u);
  EXPECT_EQ(feed.seeks[0], frame_target_time(2, kTenFrames));
  ASSERT_EQ(fetcher.fetch(frame_target_time(3, kTenFrames)), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(fetcher), 3);
  // Frame 0 restarts instead of seeking.
  ASSERT_EQ(fetcher.fetch(0), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(fetcher), 0);
  EXPECT_EQ(feed.seeks.size(), 1u);
  EXPECT_EQ(feed.restarts, 1);

  // A stream that cannot seek restarts and reads forward to the frame.
  feed.can_seek = false;
  ASSERT_EQ(fetcher.fetch(frame_target_time(8, kTenFrames)), FrameFetcher::Fetch::kDelivered);
  ASSERT_EQ(fetcher.fetch(frame_target_time(5, kTenFrames)), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(fetcher), 5);
  EXPECT_EQ(feed.restarts, 2);
  // One that cannot even restart fails.
  feed.can_restart = false;
  EXPECT_EQ(fetcher.fetch(frame_target_time(1, kTenFrames)), FrameFetcher::Fetch::kFailed);
}

TEST(FrameFetcher, FramesFasterThanTheStreamRepeatAndSlowerOnesSkip) {
  const PictureFormat format = rgb24(2, 2);
  ScriptedFeed feed = numbered_stream(10, format);
  FrameFetcher fetcher;
  ASSERT_TRUE(fetcher.start(&feed, format));
  // 30 frames per second over a 15 per second stream: each picture twice.
  const MovieTiming doubled = movie_timing(333333, 6666666, -1);
  for (uint32_t k = 0; k < 8; ++k) {
    ASSERT_EQ(fetcher.fetch(frame_target_time(k, doubled)), FrameFetcher::Fetch::kDelivered);
    EXPECT_EQ(frame_shown(fetcher), int(k / 2)) << k;
  }
  // A sample starting within half a millisecond after the target belongs to it.
  ScriptedFeed late = numbered_stream(3, format);
  late.samples[1].start = 666667 + 4999;
  late.samples[2].start = 2 * 666667 + 5001;
  FrameFetcher second;
  ASSERT_TRUE(second.start(&late, format));
  ASSERT_EQ(second.fetch(0), FrameFetcher::Fetch::kDelivered);
  ASSERT_EQ(second.fetch(666667), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(second), 1);
  ASSERT_EQ(second.fetch(2 * 666667), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(second), 1);
}

TEST(FrameFetcher, SamplesAreCutOrPaddedWithBlackAndEmptyOnesSkipped) {
  const PictureFormat format = rgb24(4, 2);  // 24 bytes
  ScriptedFeed feed = numbered_stream(3, format);
  feed.samples[0].bytes.assign(10, 0x11);
  feed.samples[1].bytes.assign(100, 0x22);
  feed.samples.insert(feed.samples.begin() + 2, ScriptedSample{2 * 666666, {}, false, format});
  FrameFetcher fetcher;
  ASSERT_TRUE(fetcher.start(&feed, format));
  ASSERT_EQ(fetcher.fetch(0), FrameFetcher::Fetch::kDelivered);
  std::vector<uint8_t> expected(24, 0);
  std::fill(expected.begin(), expected.begin() + 10, uint8_t{0x11});
  EXPECT_EQ(std::vector<uint8_t>(fetcher.pixels(), fetcher.pixels() + 24), expected);
  ASSERT_EQ(fetcher.fetch(666667), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(std::vector<uint8_t>(fetcher.pixels(), fetcher.pixels() + 24), std::vector<uint8_t>(24, 0x22));
  ASSERT_EQ(fetcher.fetch(2 * 666667), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(frame_shown(fetcher), 2);  // the empty sample was passed over
}

TEST(FrameFetcher, AFormatChangeTakesEffectWithTheSampleThatBroughtIt) {
  const PictureFormat small = rgb24(2, 2), large = rgb24(8, 6);
  ScriptedFeed feed = numbered_stream(4, small);
  for (size_t i = 2; i < 4; ++i) {
    feed.samples[i].format = large;
    feed.samples[i].bytes.assign(large.image_bytes, uint8_t(i + 1));
  }
  feed.samples[2].format_changed = true;
  FrameFetcher fetcher;
  ASSERT_TRUE(fetcher.start(&feed, small));
  ASSERT_EQ(fetcher.fetch(0), FrameFetcher::Fetch::kDelivered);
  ASSERT_EQ(fetcher.fetch(666667), FrameFetcher::Fetch::kDelivered);
  // The changed sample is already the look-ahead here: the picture keeps its own format.
  EXPECT_FALSE(fetcher.format_changed());
  EXPECT_EQ(fetcher.format().width, 2);
  EXPECT_EQ(frame_shown(fetcher), 1);
  ASSERT_EQ(fetcher.fetch(2 * 666667), FrameFetcher::Fetch::kDelivered);
  EXPECT_TRUE(fetcher.format_changed());
  EXPECT_EQ(fetcher.format().width, 8);
  EXPECT_EQ(fetcher.format().image_bytes, large.image_bytes);
  EXPECT_EQ(frame_shown(fetcher), 2);
  // Seeking back to before the change brings the first format back.
  ASSERT_EQ(fetcher.fetch(666667), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(fetcher.format().width, 2);
  EXPECT_EQ(frame_shown(fetcher), 1);
}

TEST(FrameFetcher, FiveSixFivePicturesArriveAsFiveFiveFive) {
  struct Case {
    uint16_t in, out;
  } cases[] = {{0xFFFF, 0x7FFF}, {0xF800, 0x7C00}, {0x07E0, 0x03E0}, {0x0020, 0x0000}, {0x001F, 0x001F}, {0x8421, 0x4201}};
  for (const Case& c : cases) {
    uint8_t in[2] = {uint8_t(c.in), uint8_t(c.in >> 8)}, out[2];
    convert_565_to_555(in, out, 1);
    EXPECT_EQ(uint16_t(out[0] | out[1] << 8), c.out) << std::hex << c.in;
  }
  PictureFormat format = rgb24(2, 1);
  format.layout = PixelLayout::kRgb565;
  format.bits = 16;
  format.row_bytes = 4;
  format.image_bytes = 4;
  ScriptedFeed feed;
  feed.samples.push_back({0, {0xFF, 0xFF, 0x00, 0xF8}, false, format});
  FrameFetcher fetcher;
  ASSERT_TRUE(fetcher.start(&feed, format));
  ASSERT_EQ(fetcher.fetch(0), FrameFetcher::Fetch::kDelivered);
  EXPECT_EQ(std::vector<uint8_t>(fetcher.pixels(), fetcher.pixels() + 4), (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0x7C}));
}

TEST(SoundPump, BytesInOrderCutAtTheLengthAndRewound) {
  ScriptedFeed feed;
  std::vector<uint8_t> all;
  for (int s = 0; s < 4; ++s) {
    std::vector<uint8_t> bytes(s == 2 ? 0 : 1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(s * 31 + i);
    all.insert(all.end(), bytes.begin(), bytes.end());
    feed.samples.push_back({0, bytes, false, {}});
  }
  SoundPump pump;
  pump.start(&feed, 2500);
  std::vector<uint8_t> got(4000, 0xEE);
  uint32_t total = 0;
  for (uint32_t step : {700u, 1500u, 1000u, 1000u}) total += pump.read(got.data() + total, step);
  EXPECT_EQ(total, 2500u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 2500), std::vector<uint8_t>(all.begin(), all.begin() + 2500));
  EXPECT_EQ(got[2500], 0xEE);
  EXPECT_EQ(pump.read(got.data(), 100), 0u);

  ASSERT_TRUE(pump.rewind());
  std::vector<uint8_t> again(3000);
  EXPECT_EQ(pump.read(again.data(), 3000), 2500u);
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + 2500), std::vector<uint8_t>(all.begin(), all.begin() + 2500));

  // A length beyond what the stream holds ends with the stream.
  pump.start(&feed, 1u << 20);
  ASSERT_TRUE(pump.rewind());
  EXPECT_EQ(pump.read(again.data(), 3000), 3000u);
  EXPECT_EQ(pump.read(again.data(), 3000), 0u);
}

}  // namespace
