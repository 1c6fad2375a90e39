/*
 * Tests opening and stepping through Zerva movies with the decoder's C entry points, using files
 * that the movie builders and the encoder's movie writer write into a per-test temporary
 * directory. A fake sound output installed in SetUp records each track it is asked to open and
 * counts closes, and a counting allocation hook shows when memory is taken. The tests cover open
 * failures and their error texts, null movies, scaling-mode flags, frame stepping and wrapping,
 * key-frame search, seeking, truncated files, and streaming versus preloaded versus in-memory
 * movies. They also cover the shared reading thread, and pending sound-track and frame-rate
 * settings that a single open consumes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/core/open_movie.h"
#include "decoder/zerva.h"
#include "movie_builders.h"
#include "temp_files.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

using zerva::open_movie_of;

// ---- a sound output that records what it was asked to open ----

struct OpenedTrack {
  // Sample rate, sample bits and channel count, exactly as passed to the track-open hook.
  uint32_t rate, bits, channels;
};
// Every track opened since the last SetUp, in order; tests count opened tracks by its size.
std::vector<OpenedTrack> opened_tracks;
// Number of close calls on fake tracks; reset in SetUp and checked after ZervaClose.
int closed_tracks = 0;

// Records the request, then fills the track's ops with stubs: ready reports 0, on/off and pause
// echo their arguments back, and close counts. It returns 1 and ignores the fourth argument and
// the movie.
int fake_track_open(zerva::ZervaTrack* track, uint32_t rate, uint32_t bits, uint32_t channels,
                    uint32_t, ZervaMovie*) {
  opened_tracks.push_back({rate, bits, channels});
  track->ops.ready = [](zerva::ZervaTrack*) { return 0; };
  track->ops.on_off = [](zerva::ZervaTrack*, uint32_t on) { return on; };
  track->ops.pause = [](zerva::ZervaTrack*, uint32_t p) { return p; };
  track->ops.close = [](zerva::ZervaTrack*) { ++closed_tracks; };
  return 1;
}
// Factory passed to ZervaInstallSoundOutput; it ignores its context and always hands back
// fake_track_open.
zerva::ZervaTrackOpen fake_output(void*) { return fake_track_open; }

// ---- an allocation hook that counts ----

std::atomic<int> allocations{0};
// Counts the allocation before taking the block from malloc, so a test can compare the count after
// open with the count after playback.
void* counting_allocate(size_t bytes) {
  ++allocations;
  return std::malloc(bytes);
}
// Release half of the hook pair; frees are not counted.
void counting_release(void* block) { std::free(block); }

// Movies with sound tracks: identifiers 5, 0, 9; track 2 neither standard nor alternative.
std::vector<uint8_t> movie_with_tracks(uint32_t frames) {
  // Writes a 50 x 30 movie at rate numerator 15. Frame n is a key frame when n % 4 == 0, carries
  // three audio entries and has 300 video bytes, each equal to n cast to a byte.
  zrvenc::MovieSpec recipe;
  recipe.width = 50;
  recipe.height = 30;
  recipe.rate_numerator = 15;
  // Each track is given as a size, a word packing its sample rate with the track flags, and an
  // identifier; only identifier 0 lacks the 16-bit flag.
  recipe.tracks = {{8192, 22050u | zerva::kTrackStandard | zerva::kTrack16Bit | zerva::kTrackStereo, 5},
                 {4096, 11025u | zerva::kTrackAlternative, 0},
                 {4096, 11025u | zerva::kTrack16Bit, 9}};
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::FrameSpec frame;
    frame.key = n % 4 == 0;
    frame.audio.resize(3);
    frame.video.assign(300, static_cast<uint8_t>(n));
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

class OpenMovieTest : public ::testing::Test {
 protected:
  // Clears the fake output's records and installs it before every test, so each test sees only the
  // tracks its own opens request.
  void SetUp() override {
    opened_tracks.clear();
    closed_tracks = 0;
    ZervaInstallSoundOutput(fake_output, nullptr);
  }
  // Null hooks put normal allocation back after a test installs a counting or refusing hook; the
  // last open in OpenFailuresSetTheirTexts relies on this call working.
  void TearDown() override { ZervaSetAllocator(nullptr, nullptr); }
  // Directory for each test's movie files: write() stores bytes and returns the path, and file()
  // names a path in it, as with missing.zrv, which is never written.
  temp_files::TempDir dir;
};

TEST_F(OpenMovieTest, OpenFailuresSetTheirTexts) {
  // Five frames of 100 bytes each; each variant below changes one thing in its own copy.
  auto good = movies::patterned_movie(5, [](uint32_t) { return 100u; });
  auto no_frames = good;
  // Zeroing the little-endian word at byte 8 is expected to give the no-frames text.
  zerva::store_le32(&no_frames[8], 0);
  auto bad_index = good;
  zerva::store_le32(&bad_index[44 + 8], 0);  // entry 2 before entry 1
  auto not_zerva = good;
  // A wrong first byte is enough for the file to be rejected as not a Zerva file.
  not_zerva[0] = 'X';
  struct Case {
    std::string path;
    const char* text;
  } cases[] = {
      {dir.file("missing.zrv"), "Error opening file."},
      {dir.write("no_frames.zrv", no_frames), "The file doesn't contain any compressed frames yet."},
      {dir.write("bad_index.zrv", bad_index), "Error reading Zerva header."},
      {dir.write("not.zrv", not_zerva), "Not a Zerva file."},
      {dir.write("short.zrv", std::vector<uint8_t>(good.begin(), good.begin() + 60)), "Error reading Zerva header."},
  };
  // Each failing open returns null and leaves its own text; a later successful open resets the
  // text to empty, as checked at the end.
  for (const Case& c : cases) {
    EXPECT_EQ(ZervaOpen(c.path.c_str(), 0), nullptr) << c.path;
    EXPECT_STREQ(ZervaGetError(), c.text) << c.path;
  }
  // An allocator that returns kZervaAllocRefuse makes an otherwise good open fail with the
  // out-of-memory text.
  ZervaSetAllocator([](size_t) -> void* { return kZervaAllocRefuse; }, nullptr);
  EXPECT_EQ(ZervaOpen(dir.write("good.zrv", good).c_str(), 0), nullptr);
  EXPECT_STREQ(ZervaGetError(), "Out of memory.");
  ZervaSetAllocator(nullptr, nullptr);
  // The refused open's dir.write call already wrote good.zrv, so dir.file only names it again.
  ZervaMovie* movie = ZervaOpen(dir.file("good.zrv").c_str(), 0);
  ASSERT_NE(movie, nullptr);
  EXPECT_STREQ(ZervaGetError(), "");
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, NullMovieIsAcceptedEverywhere) {
  // Each call must return without touching anything; the two calls that return values give 0 for a
  // null movie.
  ZervaClose(nullptr);
  EXPECT_EQ(ZervaDecodeFrame(nullptr), 0u);
  ZervaNextFrame(nullptr);
  ZervaGoto(nullptr, 3, 0);
  EXPECT_EQ(ZervaFindKeyFrame(nullptr, 3, 0), 0u);
}

TEST_F(OpenMovieTest, FlagsAndReportedSizeFollowTheScalingMode) {
  auto bytes = movies::patterned_movie(2, [](uint32_t) { return 40u; });  // 64 x 48
  // Stores the grey flag with scaling mode 2 in the word at byte 36, so an open with no mode in
  // its flags takes the file's mode.
  zerva::store_le32(&bytes[36], zerva::kMovieGrey | (2u << zerva::kScalingModeShift));
  std::string path = dir.write("m.zrv", bytes);
  // Each case gives the open flags, the expected mode and the reported size. Flags 0 keep the
  // file's mode 2, which doubles the height, and mode 7 in the flags gives mode 0 at the stored 64
  // x 48. Modes 1 and 2 double the height, 3 the width, 4 and 5 both, and 6 neither.
  const struct {
    uint32_t flags, mode, width, height;
  } cases[] = {{0, 2, 64, 96}, {7u << 28, 0, 64, 48}, {3u << 28, 3, 128, 48},
               {4u << 28, 4, 128, 96}, {5u << 28, 5, 128, 96}, {1u << 28, 1, 64, 96}, {6u << 28, 6, 64, 48}};
  for (const auto& c : cases) {
    // The mode sits in the open flags at bit 28. kZervaAlpha is asked for in every case to show it
    // is dropped when the movie has no alpha plane.
    ZervaMovie* movie = ZervaOpen(path.c_str(), c.flags | kZervaAlpha);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ((movie->open_flags & kZervaScalingMask) >> 28, c.mode) << c.flags;
    EXPECT_EQ(movie->width, c.width) << c.flags;
    EXPECT_EQ(movie->height, c.height) << c.flags;
    EXPECT_TRUE(movie->open_flags & kZervaGrey) << "grey movies set the grey flag";
    EXPECT_FALSE(movie->open_flags & kZervaAlpha) << "no alpha plane in this movie";
    EXPECT_EQ(movie->open_flags & (kZervaNoLumaLength | kZervaColourBlueFirst), 0u) << "version i";
    ZervaClose(movie);
  }
}

TEST_F(OpenMovieTest, SteppingWrapsAndDecodesEachArrivalOnce) {
  std::string path = dir.write("m.zrv", movies::patterned_movie(3, [](uint32_t) { return 200u; }));
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
  ASSERT_NE(movie, nullptr);
  // A fresh movie starts on frame 1, not 0.
  EXPECT_EQ(movie->current_frame, 1u);
  EXPECT_EQ(movie->frame_count, 3u);
  // ZervaDecodeFrame returns 0 on success, and frames_decoded counts only real decodes.
  EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
  EXPECT_EQ(open_movie_of(movie)->frames_decoded, 1u);
  EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
  EXPECT_EQ(open_movie_of(movie)->frames_decoded, 1u) << "a second decode of the same arrival does nothing";
  ZervaNextFrame(movie);
  ZervaDecodeFrame(movie);
  ZervaNextFrame(movie);
  ZervaDecodeFrame(movie);
  EXPECT_EQ(movie->current_frame, 3u);
  EXPECT_EQ(movie->previous_frame, 2u);
  // ZervaNextFrame on the last frame wraps to 1. That arrival counts as new, so the decode after
  // it runs and brings the count to 4.
  ZervaNextFrame(movie);
  EXPECT_EQ(movie->current_frame, 1u) << "from the last frame back to frame 1";
  ZervaDecodeFrame(movie);
  EXPECT_EQ(open_movie_of(movie)->frames_decoded, 4u) << "frame 1 is decoded again";
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, AOneFrameMovieIsDecodedAgainOnEachArrival) {
  std::string path = dir.write("one.zrv", movies::patterned_movie(1, [](uint32_t) { return 100u; }));
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
  ASSERT_NE(movie, nullptr);
  // With one frame, each step lands on frame 1 again but starts a new arrival, so each pass of two
  // decodes adds exactly one.
  for (uint32_t n = 1; n <= 3; ++n) {
    ZervaDecodeFrame(movie);
    ZervaDecodeFrame(movie);
    EXPECT_EQ(open_movie_of(movie)->frames_decoded, n) << "once per arrival: its clock moves on";
    ZervaNextFrame(movie);
    EXPECT_EQ(movie->current_frame, 1u);
  }
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, FindKeyFrameModes) {
  // Key frames 1, 5, 9 of 10.
  std::string path = dir.write("m.zrv", movies::patterned_movie(10, [](uint32_t) { return 40u; }, 4));
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
  ASSERT_NE(movie, nullptr);
  // Mode 0 finds the key frame at or before the frame, mode 1 at or after, and mode 2 the nearest;
  // adding 0x80 leaves the frame itself out. Backwards with nothing left gives 1 (frame 0, or 1
  // with 0x80), forwards gives 0 (10 in mode 1, 9 with 0x81). In mode 2 a tie goes to the earlier
  // key: 7 is 2 from both 5 and 9 and gives 5, and 3 gives 1. 9 with 0x82 gives 5.
  const struct {
    uint32_t frame, mode, key;
  } cases[] = {
      {5, 0, 5}, {5, 0x80, 1}, {7, 0, 5}, {4, 0, 1}, {1, 0x80, 1}, {0, 0, 1},
      {5, 1, 5}, {5, 0x81, 9}, {6, 1, 9}, {9, 0x81, 0}, {10, 1, 0},
      {7, 2, 5}, {6, 2, 5}, {8, 2, 9}, {9, 0x82, 5}, {3, 2, 1}, {100, 2, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZervaFindKeyFrame(movie, c.frame, c.mode), c.key) << c.frame << " mode " << c.mode;
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, GotoClampsAndLands) {
  // Twelve frames built like those in FindKeyFrameModes, so frame 5 is a key frame.
  std::string path = dir.write("m.zrv", movies::patterned_movie(12, [](uint32_t) { return 40u; }, 4));
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);
  ASSERT_NE(movie, nullptr);
  // Targets below 1 clamp to 1, and targets past the end clamp to the last frame, 12; every flag
  // mix lands on the target itself.
  const struct {
    uint32_t target, flags, lands;
  } cases[] = {{0, 0, 1}, {100, 0, 12}, {7, 0, 7}, {3, kZervaGotoExact, 3},
               {11, kZervaGotoExact | kZervaGotoNoLeadIn, 11}, {2, kZervaGotoNoLeadIn, 2}};
  for (const auto& c : cases) {
    uint32_t decoded_before = open_movie_of(movie)->frames_decoded;
    ZervaGoto(movie, c.target, c.flags);
    EXPECT_EQ(movie->current_frame, c.lands) << c.target;
    // A flags value of 3 is kZervaGotoExact together with kZervaGotoNoLeadIn, and with both set
    // ZervaGoto only moves the position.
    if ((c.flags & 3) == 3) {
      EXPECT_EQ(open_movie_of(movie)->frames_decoded, decoded_before) << "both flags only reposition";
    }
    // Every landed frame must still decode, whatever ZervaGoto did before.
    EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
  }
  // Going to frame 7 from frame 2 decodes the key frame 5 and frame 6 on the way.
  ZervaGoto(movie, 2, 3);
  uint32_t before = open_movie_of(movie)->frames_decoded;
  ZervaGoto(movie, 7, 0);
  // Exactly two decodes, so frame 7 itself is not among them.
  EXPECT_EQ(open_movie_of(movie)->frames_decoded - before, 2u);
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, ATruncatedMovieFailsEveryDecodeFromThenOn) {
  // Forty frames of 30000 bytes cut to half the file, so reading fails partway through.
  auto bytes = movies::patterned_movie(40, [](uint32_t) { return 30000u; });
  bytes.resize(bytes.size() / 2);
  std::string path = dir.write("m.zrv", bytes);
  // The read-ahead size is set before the open that asks for it with kZervaUseReadAhead.
  ZervaSetReadAheadSize(65536);
  ZervaMovie* movie = ZervaOpen(path.c_str(), kZervaUseReadAhead);
  ASSERT_NE(movie, nullptr);
  uint32_t n = 0;
  // Steps while decodes succeed, so the first failure stops the loop before frame 40.
  for (; n < 40 && ZervaDecodeFrame(movie) == 0; ++n) ZervaNextFrame(movie);
  EXPECT_LT(n, 40u);
  // The failure sticks: read_failed stays 1 and every later decode returns 1, even after more
  // steps.
  EXPECT_EQ(movie->read_failed, 1u);
  for (int i = 0; i < 3; ++i) {
    ZervaNextFrame(movie);
    EXPECT_EQ(ZervaDecodeFrame(movie), 1u);
  }
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, PlaybackAllocatesNothing) {
  std::string path = dir.write("m.zrv", movies::patterned_movie(90, [](uint32_t n) { return 2000u + 30 * n; }, 10));
  // Installed before the open so that the open's own allocations are counted; TearDown removes it.
  ZervaSetAllocator(counting_allocate, counting_release);
  ZervaSetReadAheadSize(65536);
  ZervaMovie* movie = ZervaOpen(path.c_str(), kZervaUseReadAhead);
  ASSERT_NE(movie, nullptr);
  // The check is about streaming playback, so the movie must not have been preloaded.
  ASSERT_FALSE(movie->open_flags & kZervaPreload) << "the movie streams";
  int after_open = allocations.load();
  EXPECT_GT(after_open, 0);
  // Two full passes with one wrap, then seeks in both directions and a decode; the count must not
  // grow after open.
  for (uint32_t n = 0; n < 2 * 90; ++n) {
    ZervaDecodeFrame(movie);
    ZervaNextFrame(movie);
  }
  ZervaGoto(movie, 45, 0);
  ZervaGoto(movie, 3, 0);
  ZervaDecodeFrame(movie);
  EXPECT_EQ(allocations.load(), after_open) << "playback allocates nothing";
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, PreloadReadsEverythingAndClosesTheFileAtOpen) {
  std::string path = dir.write("m.zrv", movies::patterned_movie(20, [](uint32_t) { return 1000u; }));
  ZervaMovie* movie = ZervaOpen(path.c_str(), 0);  // peak rate rounded to 64 KB holds it all
  ASSERT_NE(movie, nullptr);
  // The whole movie was read at open, so the reader is closed with no file and no reading thread
  // exists.
  EXPECT_TRUE(movie->open_flags & kZervaPreload);
  EXPECT_FALSE(open_movie_of(movie)->reader_open);
  EXPECT_EQ(open_movie_of(movie)->reader.file, os::kNoFile);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  zerva::OpenMovie* m = open_movie_of(movie);
  // Frame data comes from memory: its bytes match the pattern at the frame's offset in the file,
  // for frame 1 and, after a step, for frame 2.
  EXPECT_EQ(m->frame[0], movies::pattern_byte(m->tables.frame_start(1)));
  ZervaNextFrame(movie);
  EXPECT_EQ(m->frame[5], movies::pattern_byte(m->tables.frame_start(2) + 5));
  ZervaClose(movie);
}

TEST_F(OpenMovieTest, StreamingMoviesShareTheReadingThread) {
  auto bytes = movies::patterned_movie(60, [](uint32_t) { return 30000u; });
  std::string a = dir.write("a.zrv", bytes), b = dir.write("b.zrv", bytes);
  ZervaSetReadAheadSize(131072);
  ZervaMovie* first = ZervaOpen(a.c_str(), kZervaUseReadAhead);
  ZervaMovie* second = ZervaOpen(b.c_str(), 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both movies stream, even though the second open does not ask for read-ahead.
  EXPECT_FALSE(second->open_flags & kZervaPreload);
  zerva::ServiceThread* thread = zerva::shared_service_thread(zerva::ServiceKind::Reading);
  ASSERT_NE(thread, nullptr);
  // One reading thread serves both movies and counts them as its clients.
  EXPECT_EQ(thread->client_count, 2u);
  EXPECT_EQ(open_movie_of(first)->reader.buffered.load(), 131072) << "filled before open returns";
  ZervaClose(first);
  // Closing one client leaves the thread running for the other, which then plays all 60 frames
  // without a read failure; closing the last client removes the thread.
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), thread);
  for (int i = 0; i < 60; ++i) {
    ZervaDecodeFrame(second);
    ZervaNextFrame(second);
  }
  EXPECT_EQ(second->read_failed, 0u);
  ZervaClose(second);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
}

TEST_F(OpenMovieTest, AMovieInMemoryIsAddressedInPlace) {
  auto bytes = movies::patterned_movie(8, [](uint32_t) { return 500u; }, 2);
  std::vector<uint8_t> copy = bytes;
  ZervaSetAllocator(counting_allocate, counting_release);
  // With kZervaInMemory the path argument is the movie's bytes themselves.
  ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  zerva::OpenMovie* m = open_movie_of(movie);
  // The frame pointer addresses the caller's buffer at frame 1's offset, with no reading thread
  // involved.
  EXPECT_EQ(m->frame, bytes.data() + m->tables.frame_start(1));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
    ZervaNextFrame(movie);
  }
  ZervaClose(movie);
  EXPECT_EQ(bytes, copy) << "the caller's movie is untouched";
}

TEST_F(OpenMovieTest, PendingSettingsAreConsumedByTheOpenThatAsks) {
  std::string path = dir.write("m.zrv", movie_with_tracks(8));
  // Identifier 9 is a track with neither transform bit: never opened.
  const uint32_t ids[] = {9, 5, 7};
  // Both settings wait for an open that passes kZervaUseTracks or kZervaUseRate; identifier 7
  // matches no track.
  ZervaChooseSoundTracks(3, ids);
  ZervaReplaceFrameRate(30, 1);
  ZervaMovie* movie = ZervaOpen(path.c_str(), kZervaUseTracks | kZervaUseRate);
  ASSERT_NE(movie, nullptr);
  // The replaced numerator 30 shows in the movie, and the one track opened is identifier 5: stereo
  // at 22050 scaled by 30 / 15.
  EXPECT_EQ(movie->rate_numerator, 30u);
  ASSERT_EQ(opened_tracks.size(), 1u);
  EXPECT_EQ(opened_tracks[0].rate, 44100u) << "the sound plays at the replaced rate: 22050 x 30/15";
  EXPECT_EQ(opened_tracks[0].channels, 2u);
  EXPECT_EQ(open_movie_of(movie)->played_count, 1u);
  EXPECT_EQ(open_movie_of(movie)->sound_playing, 1u);
  // A sound service thread runs while sound plays and is gone once the only movie with sound
  // closes, having closed its one track.
  EXPECT_NE(zerva::shared_service_thread(zerva::ServiceKind::Sound), nullptr);
  ZervaClose(movie);
  EXPECT_EQ(closed_tracks, 1);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Sound), nullptr);

  // A second open without the track flag plays identifier 0, at the file's rate.
  opened_tracks.clear();
  // Only kZervaUseRate is passed: with no replacement pending the file's 15 holds, and identifier
  // 0 opens at 11025 with 8 bits, since its rate word lacks the 16-bit flag.
  movie = ZervaOpen(path.c_str(), kZervaUseRate);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->rate_numerator, 15u) << "the replacement was consumed";
  ASSERT_EQ(opened_tracks.size(), 1u);
  EXPECT_EQ(opened_tracks[0].rate, 11025u);
  EXPECT_EQ(opened_tracks[0].bits, 8u);
  ZervaClose(movie);

  // An identifier no track has: no sound.
  const uint32_t none[] = {42};
  ZervaChooseSoundTracks(1, none);
  opened_tracks.clear();
  movie = ZervaOpen(path.c_str(), kZervaUseTracks);
  ASSERT_NE(movie, nullptr);
  // A choice that matches no track leaves the movie silent but still open.
  EXPECT_TRUE(opened_tracks.empty());
  EXPECT_EQ(open_movie_of(movie)->sound_playing, 0u);
  ZervaClose(movie);
}

}  // namespace
