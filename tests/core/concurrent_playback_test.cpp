// Two streaming movies played at once, with both service threads at work: the reading thread
// tops up their read-ahead buffers and the sound thread feeds a driver whose state is touched
// by the feed and by the caller's pauses. Under ThreadSanitizer (the tsan tree) any access the
// threads share without a lock or an atomic is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/core/open_movie.h"
#include "decoder/core/service_thread.h"
#include "decoder/zerva.h"
#include "temp_files.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

// A driver with plain (unsynchronised) state, as the real ones have: what the feed and the
// pause operation both touch must be guarded by the open movie.
struct FakeDriver {
  uint8_t region[192];
  uint64_t taken;
  uint32_t paused;
  uint32_t on;
};
static_assert(sizeof(FakeDriver) <= sizeof(zerva::ZervaTrack::driver_private));

FakeDriver* driver_of(zerva::ZervaTrack* track) { return reinterpret_cast<FakeDriver*>(track->driver_private); }

int fake_track_open(zerva::ZervaTrack* track, uint32_t, uint32_t, uint32_t, uint32_t, ZervaMovie*) {
  new (track->driver_private) FakeDriver{};
  driver_of(track)->on = 1;
  track->ops.ready = [](zerva::ZervaTrack* t) { return driver_of(t)->on && !driver_of(t)->paused ? 1 : 0; };
  track->ops.get_buffer = [](zerva::ZervaTrack* t, void** region, uint32_t* size) {
    *region = driver_of(t)->region;
    *size = sizeof driver_of(t)->region;
    return 1;
  };
  track->ops.submit = [](zerva::ZervaTrack* t, uint32_t bytes) {
    driver_of(t)->taken += bytes;
    return 1;
  };
  track->ops.pause = [](zerva::ZervaTrack* t, uint32_t p) { return driver_of(t)->paused = p; };
  track->ops.on_off = [](zerva::ZervaTrack* t, uint32_t on) { return driver_of(t)->on = on; };
  track->ops.close = [](zerva::ZervaTrack* t) { driver_of(t)->on = 0; };
  track->feed_unit = sizeof(FakeDriver::region);
  return 1;
}
zerva::ZervaTrackOpen fake_output(void*) { return fake_track_open; }

// Seconds of flat 64 x 48 pictures at 30 per second with a chirp, long enough to stream
// through a 64 KB read-ahead buffer.
std::vector<uint8_t> streaming_movie(uint32_t seconds) {
  zrvenc::MovieSpec recipe;
  recipe.width = 64;
  recipe.height = 48;
  recipe.rate_numerator = 30;
  for (uint32_t n = 0; n < seconds * 30; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = 64;
    video.height = 48;
    video.luma.blocks.assign(48, zrvenc::blocks::fill(static_cast<uint8_t>(n * 7)));
    video.colour1.blocks.assign(12, zrvenc::blocks::fill(100));
    video.colour2.blocks.assign(12, zrvenc::blocks::fill(150));
    zrvenc::FrameSpec frame;
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    recipe.frames.push_back(frame);
  }
  std::vector<int16_t> sound;
  for (uint32_t i = 0; i < 44100 * seconds; ++i) {
    double t = i / 44100.0;
    int16_t v = static_cast<int16_t>(9000 * std::sin(2 * 3.14159265 * (300 * t + 400 * t * t)));
    sound.push_back(v);
    sound.push_back(static_cast<int16_t>(-v));
  }
  zrvenc::AudioTrackOptions options;
  options.rate = 44100;
  options.channels = 2;
  options.quality_step = 0;  // the finest step: more bytes to stream
  zrvenc::AudioTrack track;
  EXPECT_EQ(zrvenc::encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track), "");
  zrvenc::attach_audio_track(track, 0, &recipe);
  return zrvenc::write_movie(recipe);
}

TEST(ConcurrentPlaybackTest, TwoStreamingMoviesWithBothServiceThreads) {
  ASSERT_TRUE(ZervaInstallSoundOutput(fake_output, nullptr));
  temp_files::TempDir dir;
  std::vector<uint8_t> bytes = streaming_movie(12);
  ASSERT_GT(bytes.size(), 3u * 65536) << "the movie must stream";
  std::string paths[2] = {dir.write("a.zrv", bytes), dir.write("b.zrv", bytes)};
  ZervaMovie* movies[2];
  for (int i = 0; i < 2; ++i) {
    ZervaSetReadAheadSize(65536);
    movies[i] = ZervaOpen(paths[i].c_str(), kZervaUseReadAhead);
    ASSERT_NE(movies[i], nullptr) << ZervaGetError();
    ASSERT_FALSE(movies[i]->open_flags & kZervaPreload);
  }
  ASSERT_NE(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  ASSERT_NE(zerva::shared_service_thread(zerva::ServiceKind::Sound), nullptr);

  std::vector<uint8_t> pixels(64 * 48 * 4);
  for (uint32_t step = 0; step < 2 * 120; ++step) {
    for (ZervaMovie* movie : movies) {
      ZervaShouldWait(movie);
      EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
      ZervaCopyFrame(movie, pixels.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48, 3);
      if (step % 37 == 5) ZervaPause(movie, 1);
      if (step % 37 == 9) ZervaPause(movie, 0);
      ZervaNextFrame(movie);
    }
    if (step % 8 == 0) os::sleep_ms(2);  // lets the service threads run passes
  }
  for (ZervaMovie* movie : movies) {
    ZervaPause(movie, 0);
    EXPECT_EQ(movie->read_failed, 0u);
    zerva::OpenMovie* m = zerva::open_movie_of(movie);
    zerva::lock_sound(m);
    EXPECT_GT(driver_of(&m->tracks[0])->taken, 0u) << "sound went to the driver";
    zerva::unlock_sound(m);
  }
  ZervaClose(movies[0]);
  ZervaClose(movies[1]);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Sound), nullptr);
}

}  // namespace
