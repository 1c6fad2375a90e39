// The open movie with the real codecs: pictures decoded into the frame buffers, sound into the
// tracks' rings and out through the track readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "decoder/core/open_movie.h"
#include "decoder/zerva.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"
#include "temp_files.h"

namespace {

using zerva::open_movie_of;

// A sound output that takes everything at once, as fast as the feed gives it.
std::vector<uint8_t> played;
// The one region every get_buffer hands out; submit copies its first bytes into played, so each
// submit relies on the get_buffer before it.
uint8_t driver_buffer[2048];
// The track operations accept everything: ready always answers 1, get_buffer always offers the
// whole 2048-byte region and submit appends exactly the bytes reported; the open's numeric
// arguments and movie are ignored.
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
  // feed_unit is set to the size of the region get_buffer hands out.
  track->feed_unit = sizeof driver_buffer;
  // With no service thread, played grows only inside the test's own decoder calls, so the test
  // reads it without any locking.
  track->no_service_thread = 1;  // everything happens in the decoder calls
  return 1;
}
// The factory given to ZervaInstallSoundOutput; its argument is unused and it returns the same
// open function each time.
zerva::ZervaTrackOpen taking_output(void*) { return taking_track_open; }

// Interleaved samples, rate × seconds sample frames of channels samples each; the phase 2π(200t +
// 300t²) gives a frequency rising from 200 Hz by 600 Hz per second, and each channel is offset by
// c radians so the channels differ. With 22050, 2 and 1.0 that is 44100 samples, all within ±8000.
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
// Padding after each video packet makes the movie bigger without changing what it shows.
std::vector<uint8_t> movie_with_sound_and_pictures(bool eight_bit, uint32_t video_padding = 0) {
  zrvenc::MovieSpec recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.rate_numerator = 15;
  for (int n = 0; n < 15; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = 64;
    video.height = 48;
    // Frame n (counting from 0) paints every luma block with 16 + 10n, from 16 at frame 0 up to
    // 156 at frame 14, so the shade identifies the frame.
    video.luma.blocks.assign(48, zrvenc::blocks::fill(static_cast<uint8_t>(16 + 10 * n)));
    video.colour1.blocks.assign(12, zrvenc::blocks::fill(100));
    video.colour2.blocks.assign(12, zrvenc::blocks::fill(150));
    zrvenc::FrameSpec frame;
    // An empty text is success; on failure the expectation is recorded and the frame is still
    // added.
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    // The padding is zero bytes appended after the packet, so the picture decoded from it stays
    // the same.
    frame.video.resize(frame.video.size() + video_padding, 0);
    recipe.frames.push_back(frame);
  }
  std::vector<int16_t> sound = chirp(22050, 2, 1.0);
  zrvenc::AudioTrackOptions options;
  options.rate = 22050;
  options.channels = 2;
  options.eight_bit = eight_bit;
  zrvenc::AudioTrack track;
  // The arguments 15 and 1 are the same numbers as the movie's frame rate of 15 per second set
  // above.
  EXPECT_EQ(zrvenc::encode_audio_track(sound.data(), sound.size(), options, 15, 1, &track), "");
  zrvenc::attach_audio_track(track, 0, &recipe);
  return zrvenc::write_movie(recipe);
}

// The whole track as the track reader decodes it, frame by frame.
std::vector<uint8_t> track_reader_sound(const std::vector<uint8_t>& bytes) {
  // Only the sound is wanted here, so no frame buffers are made; the movie is opened from memory
  // without a length.
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory | kZervaNoFrameBuffers);
  EXPECT_NE(movie, nullptr);
  ZervaTrackReader* reader = ZervaOpenTrack(movie, 0);
  EXPECT_NE(reader, nullptr);
  // One scratch frame of the reader's buffer_size; every call must fit in it, which the EXPECT_LE
  // checks.
  std::vector<uint8_t> sound, frame(reader->buffer_size);
  // One ZervaGetTrackData per frame, then advance, so the bytes come out in frame order across all
  // frame_count frames.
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
    // 0 means the frame decoded; an ASSERT stops the test at the first frame that does not.
    ASSERT_EQ(ZervaDecodeFrame(movie), 0u);
    const zerva::ZervaFrameBuffers* buffers = m->frame_buffers;
    const zerva::ZervaPlane* set = buffers->sets[buffers->newest];
    // The first and last luma pixels both carry the frame's shade: 16 for frame 1, 156 for frame
    // 15.
    EXPECT_EQ(set[zerva::kPlaneLuma].pixels[0], 16 + 10 * (n - 1)) << n;
    EXPECT_EQ(set[zerva::kPlaneLuma].pixels[64 * 48 - 1], 16 + 10 * (n - 1)) << n;
    EXPECT_EQ(set[zerva::kPlaneColour2].pixels[31], 150) << n;
    // unchanged_count stays 0 because every block of every frame is a fill.
    EXPECT_EQ(m->unchanged_count, 0u) << "every area was coded";
    EXPECT_EQ(m->block_map[0], 1);
    ZervaNextFrame(movie);
  }
  // A copy shows the picture: flat grey-ish luma 16 + 10 x 14 with the colour of the planes.
  // The destination starts as a sentinel that no pixel of the picture has.
  const uint8_t sentinel = 0xA5;
  // Four bytes per pixel for the 64 × 48 picture, every byte preset to the sentinel.
  std::vector<uint8_t> pixels(64 * 48 * 4, sentinel);
  ZervaGoto(movie, 1, 3);
  ZervaDecodeFrame(movie);
  // Row pitch 64 × 4 bytes and the full 64 × 48 rectangle; 0 is the expected result.
  EXPECT_EQ(ZervaCopyFrame(movie, pixels.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48, 3 | 0x80000000u), 0u);
  EXPECT_NE(pixels[0], sentinel) << "the copy wrote the picture";
  EXPECT_NE(pixels[4 * (64 * 48 - 1) + 1], sentinel) << "the copy wrote the last pixel";
  // Pixel 0 is the reference: the first three bytes of each later pixel must equal its first
  // three; the fourth byte of a pixel is not compared.
  for (size_t i = 4; i < pixels.size(); i += 4)
    ASSERT_TRUE(std::equal(pixels.begin() + i, pixels.begin() + i + 3, pixels.begin())) << "a flat picture is flat: pixel " << i / 4;
  ZervaClose(movie);
}

TEST(MovieCodecsTest, SoundGoesThroughTheRingsToTheDriverAsTheTrackReaderDecodesIt) {
  // Runs once with 16-bit and once with 8-bit sound.
  for (bool eight_bit : {false, true}) {
    std::vector<uint8_t> bytes = movie_with_sound_and_pictures(eight_bit);
    // The track reader path gives the reference bytes that the driver must receive.
    std::vector<uint8_t> expected = track_reader_sound(bytes);
    // Stereo at 22050 per second is 4 bytes per sample frame at 16 bits and 2 at 8 bits; nine
    // tenths of a second is 79380 or 39690 bytes.
    ASSERT_GT(expected.size(), 22050u * (eight_bit ? 2 : 4) * 9 / 10) << "about a second of sound";

    // Installed before the open, so the open plays track 0 through this output.
    ASSERT_TRUE(ZervaInstallSoundOutput(taking_output, nullptr));
    // played is global and this loop runs twice, so it is emptied before each open.
    played.clear();
    ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
    ASSERT_NE(movie, nullptr);
    zerva::OpenMovie* m = open_movie_of(movie);
    ASSERT_EQ(m->played_count, 1u);
    EXPECT_EQ(m->tracks[0].eight_bit, eight_bit ? 1u : 0u);
    for (uint32_t n = 1; n <= 15; ++n) {
      ZervaDecodeFrame(movie);
      // Frame 15 is decoded but not left, so the movie stays on its last frame for
      // ZervaShouldWait.
      if (n < 15) ZervaNextFrame(movie);
    }
    ZervaShouldWait(movie);  // the last frame is near the end: the rest goes out
    // Nothing left in the track's ring: everything decoded went to the driver.
    EXPECT_EQ(m->tracks[0].buffered.load(), 0);
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected) << "the driver got the track's sound, in order, whole";
    ZervaClose(movie);
  }
}

// A movie of 30 frames at 15 per second with one sound track and key frames 1 and 10: a key
// frame paints every luma area, a delta frame repaints only area n % 48, so a frame decoded onto
// a wrong picture shows.
std::vector<uint8_t> movie_with_delta_pictures_and_a_track() {
  zrvenc::MovieSpec recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.rate_numerator = 15;
  // Track fields as in the format tests: sound need 4096, a format word of rate 22050 with the
  // standard and 16-bit flags, identifier 0.
  recipe.tracks = {{4096, 22050u | zerva::kTrackStandard | zerva::kTrack16Bit, 0}};
  for (uint32_t n = 1; n <= 30; ++n) {
    bool key = n == 1 || n == 10;
    zrvenc::VideoPacketSpec video;
    video.width = 64;
    video.height = 48;
    // 20 + 7n runs from 27 at frame 1 to 230 at frame 30, all within a byte and distinct per
    // frame.
    uint8_t shade = static_cast<uint8_t>(20 + 7 * n);
    if (key) {
      video.luma.blocks.assign(48, zrvenc::blocks::fill(shade));
      video.colour1.blocks.assign(12, zrvenc::blocks::fill(100));
      video.colour2.blocks.assign(12, zrvenc::blocks::fill(150));
    } else {
      video.luma.blocks.assign(48, zrvenc::blocks::skip());
      // Frames 2 to 30 are all below 48, so a delta frame n repaints area n: frame 11 paints area
      // 11 with 97 and leaves the rest from frames 10 and before.
      video.luma.blocks[n % 48] = zrvenc::blocks::fill(shade);
      video.colour1.blocks.assign(12, zrvenc::blocks::skip());
      video.colour2.blocks.assign(12, zrvenc::blocks::skip());
    }
    zrvenc::FrameSpec frame;
    frame.key = key;
    // One empty audio packet per frame for the one track.
    frame.audio.resize(1);
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

std::vector<uint8_t> newest_luma(ZervaMovie* movie) {
  const zerva::ZervaFrameBuffers* buffers = open_movie_of(movie)->frame_buffers;
  const uint8_t* luma = buffers->sets[buffers->newest][zerva::kPlaneLuma].pixels;
  // The size_t product keeps width × height from being computed in 32 bits.
  return {luma, luma + size_t{buffers->luma_width} * buffers->luma_height};
}

TEST(MovieCodecsTest, GotoWithPlayedTracksLandsOnTheSequentialPicture) {
  std::vector<uint8_t> bytes = movie_with_delta_pictures_and_a_track();
  ASSERT_TRUE(ZervaInstallSoundOutput(taking_output, nullptr));
  // 31 entries so that frame n's picture sits at index n; index 0 is unused.
  std::vector<std::vector<uint8_t>> sequential(31);
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
  ASSERT_NE(movie, nullptr);
  // Reference pass: every frame decoded in order, each picture saved after its decode.
  for (uint32_t n = 1; n <= 30; ++n) {
    ZervaDecodeFrame(movie);
    sequential[n] = newest_luma(movie);
    ZervaNextFrame(movie);
  }
  ZervaClose(movie);

  // Key frame 10; going to 20 leads in from frame 5, to 12 from frame 1.
  const struct {
    uint32_t from;
    bool from_decoded;
    // from is the frame the movie stands on before the goto, from_decoded whether that frame was
    // decoded first, target where the goto goes.
    uint32_t target;
  } cases[] = {{3, true, 20},  {5, true, 20},   {10, true, 20}, {15, true, 20}, {15, false, 20},
               {19, true, 20}, {25, true, 20},  {11, true, 12}, {10, false, 12}, {30, true, 12},
               {1, true, 30},  {20, true, 9}};
  for (const auto& c : cases) {
    movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(open_movie_of(movie)->played_count, 1u) << "a played track brings the lead-in";
    // Frames before from are each decoded and left, as in normal play.
    for (uint32_t n = 1; n < c.from; ++n) {
      ZervaDecodeFrame(movie);
      ZervaNextFrame(movie);
    }
    if (c.from_decoded) ZervaDecodeFrame(movie);
    ZervaGoto(movie, c.target, 0);
    EXPECT_EQ(movie->current_frame, c.target);
    ZervaDecodeFrame(movie);
    // The picture after the goto must equal the one the reference pass got by decoding every frame
    // from 1 to the target in order.
    EXPECT_TRUE(newest_luma(movie) == sequential[c.target])
        << "from " << c.from << (c.from_decoded ? " (decoded)" : "") << " to " << c.target;
    ZervaClose(movie);
  }
}

TEST(MovieCodecsTest, TrackDataStopsAtAFailedRead) {
  // Padded pictures: a movie too big for one 64 KB read-ahead buffer.
  std::vector<uint8_t> bytes = movie_with_sound_and_pictures(false, 8000);
  // Opened with its length only to read where frame 9 starts; no pictures are needed.
  ZervaMovie* whole = ZervaOpenMemory(bytes.data(), bytes.size(), kZervaNoFrameBuffers);
  ASSERT_NE(whole, nullptr);
  // The cut file then holds frames 1 to 8 whole and only 10 bytes of frame 9.
  uint32_t cut_at = open_movie_of(whole)->tables.frame_start(9) + 10;  // inside frame 9
  ZervaClose(whole);
  temp_files::TempDir dir;
  std::string path = dir.write("cut.zrv", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut_at));

  // Streaming straight from the file, and preloaded at open.
  const struct {
    uint32_t flags;
    bool preloaded;
    uint32_t first_failed;
  } cases[] = {{kZervaUseReadAhead | kZervaNoInitialFill, false, 9}, {0, true, 1}};
  for (const auto& c : cases) {
    // Set before each open so that both cases open with the same read-ahead size.
    ZervaSetReadAheadSize(1);
    ZervaMovie* movie = ZervaOpen(path.c_str(), c.flags | kZervaNoFrameBuffers | kZervaNoReadingThread);
    ASSERT_NE(movie, nullptr);
    // Whether the open chose to preload shows in open_flags.
    EXPECT_EQ((movie->open_flags & kZervaPreload) != 0, c.preloaded);
    ZervaTrackReader* reader = ZervaOpenTrack(movie, 0);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> frame(reader->buffer_size);
    uint32_t first_failed = 0, delivered = 0;
    for (uint32_t n = 1; n <= 15; ++n) {
      uint32_t got = ZervaGetTrackData(reader, frame.data());
      // Records the first frame at which read_failed is set; from then on every frame must deliver
      // nothing.
      if (!first_failed && movie->read_failed) first_failed = n;
      if (first_failed) EXPECT_EQ(got, 0u) << "frame " << n << " after the failed read";
      delivered += got;
      ZervaNextFrame(movie);
    }
    EXPECT_EQ(first_failed, c.first_failed) << (c.preloaded ? "a short preload is a failed read" : "the frame cut short");
    if (!c.preloaded) EXPECT_GT(delivered, 0u) << "the frames before the cut have their sound";
    ZervaCloseTrack(reader);
    ZervaClose(movie);
  }
}

}  // namespace
