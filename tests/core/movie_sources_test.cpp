// Where an open movie's bytes come from and what an open may cost: movies in memory with a
// length, reader providers, the initial fill, the picture memory limit and the settings an open
// consumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/core/open_movie.h"
#include "decoder/zerva.h"
#include "movie_builders.h"
#include "temp_files.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

using zerva::open_movie_of;

// ---- movies in memory with a length ----

TEST(MovieInMemory, ALengthThatCannotHoldTheIndexIsRefused) {
  auto bytes = movies::patterned_movie(6, [](uint32_t) { return 300u; });
  zerva::MovieHeader header;
  ASSERT_EQ(zerva::parse_header(bytes.data(), bytes.size(), &header), zerva::HeaderStatus::Ok);
  // Lengths from none at all up to one byte short of the index's end, all given the same text;
  // each byte image is freshly copied.
  for (size_t length : {size_t{0}, size_t{20}, size_t{43}, size_t{44}, size_t(header.index_end() - 1)}) {
    // A copy of exactly the length, so that the sanitizer sees any read past it.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(ZervaOpenMemory(cut.data(), cut.size(), 0), nullptr) << length;
    EXPECT_STREQ(ZervaGetError(), "Error reading Zerva header.") << length;
  }
}

TEST(MovieInMemory, FramesBeyondTheLengthAreFailedReads) {
  auto bytes = movies::patterned_movie(6, [](uint32_t) { return 300u; });
  ZervaMovie* whole = ZervaOpenMemory(bytes.data(), bytes.size(), 0);
  ASSERT_NE(whole, nullptr);
  // The start of frame 4 is where frame 3 ends.
  uint32_t third_end = open_movie_of(whole)->tables.frame_start(4);
  for (uint32_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(ZervaDecodeFrame(whole), 0u) << n;
    ZervaNextFrame(whole);
  }
  EXPECT_EQ(whole->read_failed, 0u);
  ZervaClose(whole);

  // Cut one byte short of frame 4's end: frames 1 to 3 decode, frame 4 is a failed read.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + third_end + 299);
  ZervaMovie* movie = ZervaOpenMemory(cut.data(), cut.size(), 0);
  ASSERT_NE(movie, nullptr);
  for (uint32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(ZervaDecodeFrame(movie), 0u) << n;
    ZervaNextFrame(movie);
  }
  // 1 reports the failed read of the 300-byte frame 4 cut one byte short.
  EXPECT_EQ(ZervaDecodeFrame(movie), 1u);
  EXPECT_EQ(movie->read_failed, 1u);
  ZervaGoto(movie, 2, 3);
  // Going back to a frame that read fine earlier still fails once read_failed is set.
  EXPECT_EQ(ZervaDecodeFrame(movie), 1u) << "a failed read is sticky";
  ZervaClose(movie);
}

// ---- reader providers ----

std::vector<uint8_t> provided_movie;
// The record the provider was opened with; foreign_records counts any operation called with
// another pointer.
zerva::ZervaReader* provided_record = nullptr;
int foreign_records = 0;
// The values service returns in turn; once the script is used up it answers 0.
std::vector<int32_t> service_script;
size_t service_calls = 0;

void check_record(zerva::ZervaReader* reader) {
  if (reader != provided_record) ++foreign_records;
}

int providing_open(zerva::ZervaReader* reader, const void*, uint32_t) {
  provided_record = reader;
  // kReaderContinue means read on from r->physical. Reads are clamped to the bytes left, so 0
  // comes back past the end, and physical moves past what was read.
  reader->ops.read_header = [](zerva::ZervaReader* r, uint32_t offset, void* destination, uint32_t count) -> uint32_t {
    check_record(r);
    uint32_t at = offset == zerva::kReaderContinue ? r->physical : offset;
    uint32_t got = at < provided_movie.size() ? std::min<uint32_t>(count, uint32_t(provided_movie.size() - at)) : 0;
    std::memcpy(destination, provided_movie.data() + at, got);
    r->physical = at + got;
    return got;
  };
  reader->ops.read_frame = [](zerva::ZervaReader* r, uint32_t, uint32_t offset, void* destination,
                              uint32_t count) -> uint32_t {
    check_record(r);
    std::memcpy(destination, provided_movie.data() + offset, count);
    return count;
  };
  // Always answers 65536, whatever is asked.
  reader->ops.buffer_size = [](zerva::ZervaReader* r, uint32_t) -> uint32_t {
    check_record(r);
    return 65536;
  };
  reader->ops.set_buffer = [](zerva::ZervaReader* r, void*, uint32_t, uint32_t, uint32_t) { check_record(r); };
  reader->ops.service = [](zerva::ZervaReader* r) -> int32_t {
    check_record(r);
    // service_calls counts each call that takes a scripted value, which the fill test checks.
    return service_calls < service_script.size() ? service_script[service_calls++] : 0;
  };
  reader->ops.close = [](zerva::ZervaReader* r) { check_record(r); };
  reader->ops.suspend_resume = [](zerva::ZervaReader* r, uint32_t) -> uint32_t {
    check_record(r);
    return 0;
  };
  return 1;
}

class ReaderProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Big enough not to be preloaded into a 64 KB buffer.
    provided_movie = movies::patterned_movie(40, [](uint32_t) { return 3000u; });
    provided_record = nullptr;
    foreign_records = 0;
    service_calls = 0;
    service_script.clear();
  }
};

TEST_F(ReaderProviderTest, TheProviderOpensInPlaceAndKeepsItsRecord) {
  ZervaInstallReader(providing_open);
  ZervaMovie* movie = ZervaOpen("provided", kZervaUseReader | kZervaNoReadingThread);
  ASSERT_NE(movie, nullptr);
  // The provider got the movie's own reader field, not a separate record.
  EXPECT_EQ(provided_record, &open_movie_of(movie)->reader) << "opened in the movie's own record";
  for (int i = 0; i < 40; ++i) {
    ZervaDecodeFrame(movie);
    ZervaNextFrame(movie);
  }
  ZervaClose(movie);
  EXPECT_EQ(foreign_records, 0) << "every operation came with the record the provider opened";
}

TEST_F(ReaderProviderTest, AFailingProviderSetsItsOwnText) {
  ZervaInstallReader([](zerva::ZervaReader*, const void*, uint32_t) {
    ZervaSetError("The disc is not in the drive.");
    return 0;
  });
  EXPECT_EQ(ZervaOpen("provided", kZervaUseReader), nullptr);
  EXPECT_STREQ(ZervaGetError(), "The disc is not in the drive.");
  // A provider that fails without setting a text leaves the general open error.
  ZervaInstallReader([](zerva::ZervaReader*, const void*, uint32_t) { return 0; });
  EXPECT_EQ(ZervaOpen("provided", kZervaUseReader), nullptr);
  EXPECT_STREQ(ZervaGetError(), "Error opening file.");
}

TEST_F(ReaderProviderTest, TheInitialFillGoesOnUntilTheServiceAnswersZero) {
  // A busy mutex (-1) is no reason to stop filling.
  service_script = {65536, -1, -1, 65536, -1, 65536, 0, 65536};
  ZervaInstallReader(providing_open);
  ZervaMovie* movie = ZervaOpen("provided", kZervaUseReader | kZervaNoReadingThread);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(service_calls, 7u);
  ZervaClose(movie);

  service_calls = 0;
  ZervaInstallReader(providing_open);
  movie = ZervaOpen("provided", kZervaUseReader | kZervaNoReadingThread | kZervaNoInitialFill);
  ASSERT_NE(movie, nullptr);
  // With kZervaNoInitialFill and no reading thread, the open never calls service.
  EXPECT_EQ(service_calls, 0u) << "no initial fill asked for";
  ZervaClose(movie);
}

// ---- what an open may cost ----

// The largest block the decoder asked for; blocks beyond 64 MB are refused, not allocated.
std::atomic<size_t> largest_request{0};
void* recording_allocate(size_t bytes) {
  if (bytes > largest_request.load()) largest_request = bytes;
  // Requests over 64 MB get kZervaAllocRefuse, not memory; every size asked for is still recorded
  // first.
  return bytes > (size_t{64} << 20) ? kZervaAllocRefuse : std::malloc(bytes);
}
void recording_release(void* block) { std::free(block); }

class PictureLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    largest_request = 0;
    ZervaSetAllocator(recording_allocate, recording_release);
  }
  // The default allocator and the default picture limit are restored so later tests are not
  // affected.
  void TearDown() override {
    ZervaSetAllocator(nullptr, nullptr);
    ZervaLimitPictureMemory(0);
  }
  // A small movie whose header claims a picture of width x height.
  static std::vector<uint8_t> claiming(uint32_t width, uint32_t height) {
    auto bytes = movies::patterned_movie(3, [](uint32_t) { return 200u; });
    // Width goes at offset 20 and height at 24 of the header; the frames are left as they are.
    zerva::store_le32(&bytes[20], width);
    zerva::store_le32(&bytes[24], height);
    return bytes;
  }
};

TEST_F(PictureLimitTest, APictureBeyondTheAddressSpaceIsRefusedBeforeAllocating) {
  const struct {
    uint32_t width, height;
  } cases[] = {{65536, 65536}, {40000, 40000}, {4294967295u, 4294967295u}, {4294967295u, 1}, {1, 4294967295u},
               {0x7FFFFFFF, 16}, {0x7FFFFFFF, 0}};
  for (const auto& c : cases) {
    auto bytes = claiming(c.width, c.height);
    largest_request = 0;
    EXPECT_EQ(ZervaOpenMemory(bytes.data(), bytes.size(), 0), nullptr) << c.width << " x " << c.height;
    EXPECT_STREQ(ZervaGetError(), "Out of memory.") << c.width << " x " << c.height;
    EXPECT_LT(largest_request.load(), size_t{1} << 20) << c.width << " x " << c.height << ": nothing big was asked for";
  }
}

TEST_F(PictureLimitTest, ALowerCapRefusesWhatTheCeilingAllows) {
  auto bytes = claiming(16384, 16384);  // 384 MB of planes in one set
  // A 64 MB cap lies far below the 384 MB this picture needs, so the open fails before allocating.
  ZervaLimitPictureMemory(64u << 20);
  EXPECT_EQ(ZervaOpenMemory(bytes.data(), bytes.size(), 0), nullptr);
  EXPECT_STREQ(ZervaGetError(), "Out of memory.");
  EXPECT_LT(largest_request.load(), size_t{1} << 20);
  // Without frame buffers the picture costs little: the movie opens for its sound.
  ZervaMovie* movie = ZervaOpenMemory(bytes.data(), bytes.size(), kZervaNoFrameBuffers);
  EXPECT_NE(movie, nullptr);
  ZervaClose(movie);

  auto fitting = claiming(2048, 2048);  // 12 MB of planes
  // The 64 MB cap from above is still set and this picture fits under it.
  movie = ZervaOpenMemory(fitting.data(), fitting.size(), 0);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(open_movie_of(movie)->frame_buffers->luma_width, 2048u);
  ZervaClose(movie);
  // A 4 MB cap refuses the same picture that 64 MB let through.
  ZervaLimitPictureMemory(4u << 20);
  EXPECT_EQ(ZervaOpenMemory(fitting.data(), fitting.size(), 0), nullptr);
  ZervaLimitPictureMemory(0);
  movie = ZervaOpenMemory(fitting.data(), fitting.size(), 0);
  EXPECT_NE(movie, nullptr) << "0 restores the ceiling";
  ZervaClose(movie);
}

// ---- settings an open consumes, and the sound output ----

TEST(OpenSettings, ThePendingReadRateGoesToTheOpenThatAsks) {
  temp_files::TempDir dir;
  std::string path = dir.write("m.zrv", movies::patterned_movie(40, [](uint32_t) { return 3000u; }));
  const uint32_t flags = kZervaUseReadAhead | kZervaNoReadingThread | kZervaNoInitialFill;
  const struct {
    uint32_t flags;
    uint32_t rate;
  } steps[] = {{flags, 0}, {flags | kZervaUseReadRate, 65536}, {flags | kZervaUseReadRate, 0}};
  ZervaSimulateReadRate(65536);
  for (const auto& step : steps) {
    ZervaSetReadAheadSize(65536);
    ZervaMovie* movie = ZervaOpen(path.c_str(), step.flags);
    ASSERT_NE(movie, nullptr);
    // 40 frames of 3000 bytes are not preloaded, so the reader stays on the read-ahead path.
    ASSERT_FALSE(movie->open_flags & kZervaPreload);
    EXPECT_EQ(open_movie_of(movie)->reader.simulated_rate, step.rate) << "flags " << std::hex << step.flags;
    ZervaClose(movie);
  }
}

// Counters never reset here, so the open-close counts below depend on this test running once.
int closed_a = 0, opened_a = 0, opened_b = 0;
int track_open_a(zerva::ZervaTrack* track, uint32_t, uint32_t, uint32_t, uint32_t, ZervaMovie*) {
  ++opened_a;
  track->ops.on_off = [](zerva::ZervaTrack*, uint32_t on) { return on; };
  track->ops.close = [](zerva::ZervaTrack*) { ++closed_a; };
  return 1;
}
// Output B has no close operation, so only A's closes are counted.
int track_open_b(zerva::ZervaTrack* track, uint32_t, uint32_t, uint32_t, uint32_t, ZervaMovie*) {
  ++opened_b;
  track->ops.on_off = [](zerva::ZervaTrack*, uint32_t on) { return on; };
  return 1;
}
zerva::ZervaTrackOpen output_a(void*) { return track_open_a; }
zerva::ZervaTrackOpen output_b(void*) { return track_open_b; }

TEST(OpenSettings, AnotherSoundOutputIsRefusedWhileTracksAreOpen) {
  zrvenc::MovieSpec recipe;
  recipe.width = 32;
  recipe.height = 32;
  recipe.tracks = {{4096, 22050u | zerva::kTrackStandard | zerva::kTrack16Bit, 0}};
  for (int n = 0; n < 4; ++n) {
    zrvenc::FrameSpec frame;
    frame.audio.resize(1);
    frame.video.assign(40, 0);
    recipe.frames.push_back(frame);
  }
  std::vector<uint8_t> bytes = zrvenc::write_movie(recipe);
  ASSERT_TRUE(ZervaInstallSoundOutput(output_a, nullptr));
  ZervaMovie* movie = ZervaOpenMemory(bytes.data(), bytes.size(), 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(open_movie_of(movie)->played_count, 1u);
  // While a track opened through A is live, another output is refused with 0 and the same output
  // again is accepted with 1.
  EXPECT_EQ(ZervaInstallSoundOutput(output_b, nullptr), 0u) << "a track of output A is open";
  EXPECT_EQ(ZervaInstallSoundOutput(output_a, nullptr), 1u) << "the same output again is no change";
  ZervaMovie* second = ZervaOpenMemory(bytes.data(), bytes.size(), 0);
  EXPECT_EQ(opened_b, 0);
  EXPECT_EQ(opened_a, 2) << "output A still serves new movies";
  ZervaClose(second);
  ZervaClose(movie);
  EXPECT_EQ(closed_a, 2);
  // With both movies closed no track is open, so B is accepted and serves the next open.
  EXPECT_EQ(ZervaInstallSoundOutput(output_b, nullptr), 1u) << "no track open any more";
  movie = ZervaOpenMemory(bytes.data(), bytes.size(), 0);
  EXPECT_EQ(opened_b, 1);
  ZervaClose(movie);
}

}  // namespace
