// The open movie with the real codecs: pictures decoded into the frame buffers, sound into the
// tracks' rings and out through the track readers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decoder/core/open_movie.h"
#include "decoder/zerva.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

using zerva::open_movie_of;

// A sound output that takes everything at once, as fast as the feed gives it.
std::vector<uint8_t> played;
uint8_t driver_buffer[2048];
int taking_track_open(zerva::ZervaTrack* track, uint32_t, uint32_t, uint32_t, uint32_t, ZervaMovie*) {
  track->ops.ready = [](zerva::ZervaTrack*) { return 1; };
  track->ops.get_buffer = [](zerva::ZervaTrack*, void** region, uint32_t* size) {
    *region = driver_buffer;
    *size = sizeof driver_buffer;
    return 1;
  };
  track->ops.submit = [](zerva::ZervaTrack*, uint32_t bytes) {
    played.insert(played.end(), driver_buffer, driver_buffer + bytes);
    return 1;
  };
  track->ops.on_off = [](zerva::ZervaTrack*, uint32_t on) { return on; };
  track->ops.pause = [](zerva::ZervaTrack*, uint32_t p) { return p; };
  track->ops.close = [](zerva::ZervaTrack*) {};
  track->feed_unit = sizeof driver_buffer;
  track->no_service_thread = 1;  // everything happens in the decoder calls
  return 1;
}
zerva::ZervaTrackOpen taking_output(void*) { return taking_track_open; }

std::vector<int16_t> chirp(uint32_t rate, uint32_t channels, double seconds) {
  std::vector<int16_t> samples;
  for (uint32_t i = 0; i < uint32_t(rate * seconds); ++i) {
    double t = double(i) / rate;
    for (uint32_t c = 0; c < channels; ++c)
      samples.push_back(static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * (200 * t + 300 * t * t) + c)));
  }
  return samples;
}

// A movie of 15 frames at 15 per second whose pictures are flat blocks and whose sound is a chirp.
std::vector<uint8_t> movie_with_sound_and_pictures(bool eight_bit) {
  zrvenc::MovieSpec recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.rate_numerator = 15;
  for (int n = 0; n < 15; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = 64;
    video.height = 48;
    video.luma.blocks.assign(48, zrvenc::blocks::fill(static_cast<uint8_t>(16 + 10 * n)));
    video.colour1.blocks.assign(12, zrvenc::blocks::fill(100));
    video.colour2.blocks.assign(12, zrvenc::blocks::fill(150));
    zrvenc::FrameSpec frame;
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    recipe.frames.push_back(frame);
  }
  std::vector<int16_t> sound = chirp(22050, 2, 1.0);
  zrvenc::AudioTrackOptions options;
  options.rate = 22050;
  options.channels = 2;
  options.eight_bit = eight_bit;
  zrvenc::AudioTrack track;
  EXPECT_EQ(zrvenc::encode_audio_track(sound.data(), sound.size(), options, 15, 1, &track), "");
  zrvenc::attach_audio_track(track, 0, &recipe);
  return zrvenc::write_movie(recipe);
}

// The whole track as the track reader decodes it, frame by frame.
std::vector<uint8_t> track_reader_sound(const std::vector<uint8_t>& bytes) {
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory | kZervaNoFrameBuffers);
  EXPECT_NE(movie, nullptr);
  ZervaTrackReader* reader = ZervaOpenTrack(movie, 0);
  EXPECT_NE(reader, nullptr);
  std::vector<uint8_t> sound, frame(reader->buffer_size);
  for (uint32_t n = 1; n <= movie->frame_count; ++n) {
    uint32_t got = ZervaGetTrackData(reader, frame.data());
    EXPECT_LE(got, frame.size());
    sound.insert(sound.end(), frame.begin(), frame.begin() + got);
    ZervaNextFrame(movie);
  }
  ZervaCloseTrack(reader);
  ZervaClose(movie);
  return sound;
}

TEST(MovieCodecsTest, PicturesLandInTheFrameBuffers) {
  std::vector<uint8_t> bytes = movie_with_sound_and_pictures(false);
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
  ASSERT_NE(movie, nullptr);
  zerva::OpenMovie* m = open_movie_of(movie);
  for (uint32_t n = 1; n <= 15; ++n) {
    ASSERT_EQ(ZervaDecodeFrame(movie), 0u);
    const zerva::ZervaFrameBuffers* buffers = m->frame_buffers;
    const zerva::ZervaPlane* set = buffers->sets[buffers->newest];
    EXPECT_EQ(set[zerva::kPlaneLuma].pixels[0], 16 + 10 * (n - 1)) << n;
    EXPECT_EQ(set[zerva::kPlaneLuma].pixels[64 * 48 - 1], 16 + 10 * (n - 1)) << n;
    EXPECT_EQ(set[zerva::kPlaneColour2].pixels[31], 150) << n;
    EXPECT_EQ(m->unchanged_count, 0u) << "every area was coded";
    EXPECT_EQ(m->block_map[0], 1);
    ZervaNextFrame(movie);
  }
  // A copy shows the picture: flat grey-ish luma 16 + 10 x 14 with the colour of the planes.
  std::vector<uint8_t> pixels(64 * 48 * 4);
  ZervaGoto(movie, 1, 3);
  ZervaDecodeFrame(movie);
  EXPECT_EQ(ZervaCopyFrame(movie, pixels.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48, 3 | 0x80000000u), 0u);
  EXPECT_EQ(pixels[0 + 4 * 100], pixels[0]) << "a flat picture is flat";
  ZervaClose(movie);
}

TEST(MovieCodecsTest, SoundGoesThroughTheRingsToTheDriverAsTheTrackReaderDecodesIt) {
  for (bool eight_bit : {false, true}) {
    std::vector<uint8_t> bytes = movie_with_sound_and_pictures(eight_bit);
    std::vector<uint8_t> expected = track_reader_sound(bytes);
    ASSERT_GT(expected.size(), 22050u * (eight_bit ? 2 : 4) * 9 / 10) << "about a second of sound";

    ASSERT_TRUE(ZervaInstallSoundOutput(taking_output, nullptr));
    played.clear();
    ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
    ASSERT_NE(movie, nullptr);
    zerva::OpenMovie* m = open_movie_of(movie);
    ASSERT_EQ(m->played_count, 1u);
    EXPECT_EQ(m->tracks[0].eight_bit, eight_bit ? 1u : 0u);
    for (uint32_t n = 1; n <= 15; ++n) {
      ZervaDecodeFrame(movie);
      if (n < 15) ZervaNextFrame(movie);
    }
    ZervaShouldWait(movie);  // the last frame is near the end: the rest goes out
    EXPECT_EQ(m->tracks[0].buffered.load(), 0);
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected) << "the driver got the track's sound, in order, whole";
    ZervaClose(movie);
  }
}

}  // namespace
