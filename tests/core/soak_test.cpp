// A long run: a list of small movies played on loop a thousand times (open, play to the end with
// a fake sound output, seeks and pauses mixed in, close). Nothing may grow (allocations, open
// files) and every pass must decode the same pictures.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/zerva.h"
#include "temp_files.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

std::atomic<long> live_blocks{0};
void* counting_allocate(size_t bytes) {
  ++live_blocks;
  return std::malloc(bytes);
}
void counting_release(void* block) {
  --live_blocks;
  std::free(block);
}

// Open files: the process's handles on Windows (under Wine the process's own descriptors come
// and go with Wine's work), its descriptors elsewhere.
int open_files() {
#ifdef _WIN32
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return static_cast<int>(handles);
#else
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
#endif
}

int silent_track_open(zerva::ZervaTrack* track, uint32_t, uint32_t, uint32_t, uint32_t, ZervaMovie*) {
  track->ops.ready = [](zerva::ZervaTrack*) { return 0; };
  track->ops.on_off = [](zerva::ZervaTrack*, uint32_t on) { return on; };
  track->ops.pause = [](zerva::ZervaTrack*, uint32_t p) { return p; };
  track->ops.close = [](zerva::ZervaTrack*) {};
  return 1;
}
zerva::ZervaTrackOpen silent_output(void*) { return silent_track_open; }

std::vector<uint8_t> small_movie(uint32_t frames, uint8_t seed, uint32_t key_every) {
  zrvenc::MovieSpec recipe;
  recipe.width = 32;
  recipe.height = 16;
  recipe.rate_numerator = 30;
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = 32;
    video.height = 16;
    video.luma.blocks.assign(8, zrvenc::blocks::fill(static_cast<uint8_t>(seed + 13 * n)));
    video.colour1.blocks.assign(2, zrvenc::blocks::fill(static_cast<uint8_t>(seed)));
    video.colour2.blocks.assign(2, zrvenc::blocks::fill(static_cast<uint8_t>(200 - seed)));
    zrvenc::FrameSpec frame;
    frame.key = n % key_every == 0;
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

// One pass over a movie: every frame decoded and copied, a pause and a seek on the way; the
// answer is a checksum of every picture shown.
uint64_t play_once(const std::string& path, uint32_t pass) {
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
  EXPECT_NE(movie, nullptr) << ZervaGetError();
  if (!movie) return 0;
  std::vector<uint8_t> pixels(32 * 16 * 4);
  uint64_t sum = 0;
  for (uint32_t n = 1; n <= movie->frame_count; ++n) {
    ZervaDecodeFrame(movie);
    ZervaCopyFrame(movie, pixels.data(), 32 * 4, 16, 0, 0, 0, 0, 32, 16, 3 | 0x80000000u);
    for (uint8_t b : pixels) sum = sum * 1099511628211ull + b;
    if (n == 3 + pass % 5) {
      ZervaPause(movie, 1);
      ZervaPause(movie, 0);
    }
    if (n == movie->frame_count / 2 && pass % 3 == 0) {
      // A seek back and forward again lands on the same picture.
      ZervaGoto(movie, 2, 0);
      ZervaGoto(movie, n, 0);
      ZervaDecodeFrame(movie);
    }
    if (n < movie->frame_count) ZervaNextFrame(movie);
  }
  ZervaClose(movie);
  return sum;
}

TEST(SoakTest, AThousandPlaysOfAMovieListLeaveNothingBehind) {
  ASSERT_TRUE(ZervaInstallSoundOutput(silent_output, nullptr));
  temp_files::TempDir dir;
  std::vector<std::string> list = {dir.write("a.zrv", small_movie(12, 10, 4)),
                                   dir.write("b.zrv", small_movie(7, 90, 1)),
                                   dir.write("c.zrv", small_movie(20, 170, 6))};
  ZervaSetAllocator(counting_allocate, counting_release);
  std::vector<uint64_t> first(list.size());
  for (size_t i = 0; i < list.size(); ++i) first[i] = play_once(list[i], 1);
  long blocks = live_blocks.load();
  int files = open_files();
  for (uint32_t pass = 0; pass < 1000; ++pass) {
    size_t i = pass % list.size();
    uint64_t sum = play_once(list[i], pass);
    ASSERT_EQ(sum, first[i]) << "pass " << pass << " decoded other pictures";
    ASSERT_EQ(live_blocks.load(), blocks) << "pass " << pass << " left allocations behind";
    ASSERT_EQ(open_files(), files) << "pass " << pass << " left a file open";
  }
  ZervaSetAllocator(nullptr, nullptr);
}

}  // namespace
