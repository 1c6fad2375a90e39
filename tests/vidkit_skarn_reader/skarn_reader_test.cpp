// The Skarn reader on movies from the test movie builder: pictures, palettes and sound come back
// as they were built; buffering, looping, the ring frame, corrupt frames and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/base/allocator.h"
#include "skarn_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace {

namespace sb = skarn_builder;
using namespace vidkit::skarn;

// A picture of n colours in 4 x 4 blocks, different per seed.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, uint32_t seed) {
  // Each pixel is (x * 3 + y * 5 + seed * 11) % 7 + seed, so a picture uses seven values from seed
  // to seed + 6. For example, x = 1, y = 0, seed = 0 gives 3. With seeds below 40 every value fits
  // in a byte.
  std::vector<uint8_t> p(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) p[size_t{y} * width + x] = static_cast<uint8_t>((x * 3 + y * 5 + seed * 11) % 7 + seed);
  return p;
}

// Two-colour blocks for mono runs.
std::vector<uint8_t> two_colour_picture(uint32_t width, uint32_t height, uint32_t seed) {
  // Inside any four-pixel-wide column x / 4 is fixed, so each 4 x 4 block holds at most two
  // values: 9 + seed where (x + y + seed) % 3 is 0, else 40 + x / 4. With kW = 64 the second value
  // runs from 40 to 55.
  std::vector<uint8_t> p(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) p[size_t{y} * width + x] = ((x + y + seed) % 3 == 0) ? 9 + seed : 40 + (x / 4);
  return p;
}

// Pixel pairs for version 4's double and half modes.
std::vector<uint8_t> paired_picture(uint32_t width, uint32_t height, uint32_t seed, bool half) {
  // Rows always come in equal pairs through sy = y / 2 * 2. Columns are paired only when half is
  // false, so x = 2 and x = 3 both use sx = 2. Values stay below 50.
  std::vector<uint8_t> p(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sx = half ? x : x / 2 * 2, sy = y / 2 * 2;
      p[size_t{y} * width + x] = static_cast<uint8_t>((sx * 7 + sy * 13 + seed) % 50);
    }
  return p;
}

// Every movie opened through the fixture is remembered, so a test that stops on a failed assertion
// still has its movies closed in TearDown. TearDown then checks that the memory file set has no
// handle left open.
struct Fixture : ::testing::Test {
  vidkit::MemoryFiles files;
  std::vector<SkarnMovie*> open_movies;
  // Puts the bytes in the memory file set under the name and opens them with no open flags. A
  // buffer of 0 asks for the default size that the stored-total test probes. Only a successful
  // open is recorded.
  SkarnMovie* open(const std::vector<uint8_t>& bytes, uint32_t buffer = 0, const char* name = "m.skn") {
    files.put(name, bytes);
    SkarnMovie* movie = skarn_open(files.ops(), name, 0, buffer);
    if (movie) open_movies.push_back(movie);
    return movie;
  }
  // A builder error is reported but does not stop the open, so the open's own result still shows
  // up in the test.
  SkarnMovie* open(const sb::Movie& recipe, uint32_t buffer = 0) {
    sb::Built built = sb::build(recipe);
    EXPECT_EQ(built.error, "");
    return open(built.bytes, buffer);
  }
  // The movie must be one this fixture opened and not yet closed. Taking it out of the list before
  // SkarnClose keeps TearDown from closing it a second time.
  void close(SkarnMovie* movie) {
    open_movies.erase(std::find(open_movies.begin(), open_movies.end(), movie));
    SkarnClose(movie);
  }
  void TearDown() override {
    for (SkarnMovie* m : open_movies) SkarnClose(m);
    EXPECT_EQ(files.open_handles(), 0u) << "a file was left open";
  }
};

// Frames of every block kind, cycling through pictures.
constexpr uint32_t kW = 64, kH = 32;

// Builds a movie of the test size in which each run of four frames uses a different mix of block
// kinds. Every third frame carries a palette change. The movie is the same in both format versions
// apart from the modes that only version 4 has.
sb::Movie mixed_movie(bool version4, uint32_t frames, uint32_t movie_flags = 0) {
  sb::Movie m;
  m.version4 = version4;
  m.width = kW;
  m.stored_height = kH;
  m.movie_flags = movie_flags;
  // When kRing is set, one extra ring frame is stored beyond frame_count. The ring test shows six
  // stored frames, 0 to 5, for a count of five.
  uint32_t stored = frames + (movie_flags & sb::kRing);
  m.frame_count = frames;
  // 64 x 32 pixels give 16 x 8 = 128 blocks of 4 x 4.
  const uint32_t blocks = kW / 4 * (kH / 4);
  for (uint32_t f = 0; f < stored; ++f) {
    sb::Frame frame;
    switch (f % 4) {
      case 0:
        frame.picture = picture(kW, kH, f);
        frame.runs = sb::runs_of(sb::kFull, blocks);
        break;
      case 1:
        frame.picture = two_colour_picture(kW, kH, f);
        // The runs total 10 + 6 + 3 + (128 - 19) = 128 blocks: mono, then skip, then solid, then
        // mono up to the last block.
        frame.runs = sb::runs_of(sb::kMono, 10);
        for (auto r : sb::runs_of(sb::kSkip, 6)) frame.runs.push_back(r);
        for (auto r : sb::runs_of(sb::kSolid, 3)) frame.runs.push_back(r);
        for (auto r : sb::runs_of(sb::kMono, blocks - 19)) frame.runs.push_back(r);
        break;
      case 2:
        frame.picture = paired_picture(kW, kH, f, false);
        // The first two runs cover 16 blocks, so the last run has to end at the 112 blocks that
        // remain.
        frame.runs = sb::runs_of(sb::kFull, 12, sb::FullMode::kDouble);
        for (auto r : sb::runs_of(sb::kSkip, 4)) frame.runs.push_back(r);
        frame.runs.push_back({sb::kFull, 63, sb::FullMode::kDouble});  // 2048, cut at the last block
        break;
      case 3:
        frame.picture = paired_picture(kW, kH, f, true);
        // Version 2 has no half mode, so its frame uses plain full blocks over an unpaired
        // picture.
        frame.runs = sb::runs_of(sb::kFull, 20, version4 ? sb::FullMode::kHalf : sb::FullMode::kFull);
        frame.runs.push_back({sb::kSolid, 62});
        if (!version4) frame.picture = picture(kW, kH, f);
        break;
    }
    // The doubled run from case 2 also becomes plain full for version 2, over a fresh unpaired
    // picture.
    if (!version4 && f % 4 == 2) {
      frame.picture = picture(kW, kH, f);
      for (auto& r : frame.runs) r.mode = sb::FullMode::kFull;
    }
    // Palette frames are 0, 3, 6 and so on. For frame 33, entry 0 is set to (33, 66 % 64 = 2, 63).
    if (f % 3 == 0) {
      frame.has_palette = true;
      // Set entry 0 to (f, 2f, 63), keep the rest.
      frame.palette_commands = {static_cast<uint8_t>(f % 64), static_cast<uint8_t>((2 * f) % 64), 63, 0xFF, 0xFE};
    }
    m.frames.push_back(frame);
  }
  return m;
}

struct Screen {
  std::vector<uint8_t> pixels;
  explicit Screen(size_t size) : pixels(size, 0xEE) {}
};

// Runs the 40-frame movie in both versions, streamed and held in a 1 MiB buffer. The screen is
// never cleared between frames, so expected must follow every frame in order, and skip blocks must
// keep the pixels of the frame before.
TEST_F(Fixture, PicturesOfEveryBlockKindComeBackInMemoryAndStreamed) {
  for (bool version4 : {false, true}) {
    for (uint32_t buffer : {0u, 1u << 20}) {
      SCOPED_TRACE(std::string(version4 ? "SKN4" : "SKN2") + (buffer ? " in memory" : " streamed"));
      sb::Movie recipe = mixed_movie(version4, 40);
      SkarnMovie* movie = open(recipe, buffer);
      ASSERT_NE(movie, nullptr);
      // The test movie is larger than the default buffer, so a buffer of 0 streams it and 1 MiB
      // holds it in memory.
      EXPECT_EQ((movie->open_flags & kSkarnInMemory) != 0, buffer != 0);
      std::vector<uint8_t> screen(kW * kH, 0xEE), expected = screen;
      ASSERT_TRUE(SkarnSetOutput(movie, 0, 0, kW, kH, screen.data()));
      // Two passes: after frame F - 1 comes frame 0, decoded over F - 1's picture.
      for (uint32_t step = 0; step < 80; ++step) {
        uint32_t f = step % 40;
        // current_frame wraps from 39 back to 0 because this movie has no ring frame.
        ASSERT_EQ(movie->current_frame, f) << step;
        SkarnDecodeFrame(movie);
        // apply_frame draws the recipe's frame over the expected picture, the same way the reader
        // draws over the screen.
        sb::apply_frame(recipe, recipe.frames[f], expected);
        ASSERT_EQ(screen, expected) << "frame " << f << " step " << step;
        EXPECT_EQ(movie->read_error, 0u);
        SkarnAdvanceFrame(movie);
      }
    }
  }
}

// Five frames plus the ring frame. Playback runs 0 to 5, and after the ring frame (5) it goes on
// at 1, so frame 0 is shown only once.
TEST_F(Fixture, RingFrameReplacesFrameZeroWhenLooping) {
  sb::Movie recipe = mixed_movie(true, 5, sb::kRing);
  for (uint32_t buffer : {0u, 1u << 20}) {
    SkarnMovie* movie = open(recipe, buffer);
    ASSERT_NE(movie, nullptr);
    std::vector<uint32_t> order;
    for (int i = 0; i < 12; ++i) {
      order.push_back(movie->current_frame);
      SkarnAdvanceFrame(movie);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1}));
    // Seeks may reach stored frame 5 but nothing past it. A refused seek leaves current_frame
    // where it was.
    EXPECT_TRUE(SkarnSeekFrame(movie, 5)) << "the ring frame itself";
    EXPECT_EQ(movie->current_frame, 5u);
    EXPECT_FALSE(SkarnSeekFrame(movie, 6));
    EXPECT_EQ(movie->current_frame, 5u) << "a refused seek changes nothing";
    EXPECT_TRUE(SkarnSeekFrame(movie, 0));
    EXPECT_EQ(movie->current_frame, 0u);
  }
}

// A 4 x 4 movie of three frames, each a single skip block, so only the palette changes from frame
// to frame.
TEST_F(Fixture, PaletteIsClearedAtFrameZeroAndChangesAreKeyedToFrames) {
  sb::Movie m;
  m.width = m.stored_height = 4;
  m.frame_count = 3;
  for (uint32_t f = 0; f < 3; ++f) {
    sb::Frame frame;
    frame.picture.assign(16, 1);
    frame.runs = sb::runs_of(sb::kSkip, 1);
    m.frames.push_back(frame);
  }
  // Frame 0 sets entry 0 to (16, 32, 63); frame 2 copies old entry 0 into entries 0 and 1 and
  // sets entry 2 to (1, 0, 0).
  m.frames[0].has_palette = true;
  m.frames[0].palette_commands = {16, 32, 63, 0xFF, 0xFE};
  m.frames[2].has_palette = true;
  m.frames[2].palette_commands = {0x41, 0, 1, 0, 0, 0xFF, 0xFC};
  SkarnMovie* movie = open(m);
  ASSERT_NE(movie, nullptr);
  // Opening already loads frame 0, so its palette change is reported before any decode. The
  // components 16, 32 and 63 read back as 65, 130 and 255.
  EXPECT_EQ(movie->palette_changed, 1u);
  EXPECT_EQ(movie->palette[0], 65);
  EXPECT_EQ(movie->palette[1], 130);
  EXPECT_EQ(movie->palette[2], 255);
  SkarnDecodeFrame(movie);
  EXPECT_EQ(movie->last_palette_frame, 0);
  SkarnAdvanceFrame(movie);
  // Frame 1 has no palette part, so no change is reported.
  EXPECT_EQ(movie->palette_changed, 0u);
  SkarnAdvanceFrame(movie);
  EXPECT_EQ(movie->palette_changed, 1u);
  // The nine bytes cover entries 0 to 2. Entry 0 keeps (65, 130, 255), and the component 1 set in
  // entry 2 reads back as 4.
  const uint8_t after_copy[] = {65, 130, 255, 0, 0, 0, 4, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(movie->palette, movie->palette + 9), std::vector<uint8_t>(after_copy, after_copy + 9));
  SkarnDecodeFrame(movie);
  // The loop's frame 0 starts from black: entry 2, set by frame 2, is black again.
  SkarnAdvanceFrame(movie);
  // Wrapping from frame 2 to frame 0 starts from a black palette and applies frame 0's commands
  // again. That is why entry 0 is rebuilt while entry 2 is cleared.
  EXPECT_EQ(movie->current_frame, 0u);
  EXPECT_EQ(movie->palette[6], 0);
  EXPECT_EQ(movie->palette[0], 65);
  EXPECT_EQ(movie->palette_changed, 1u) << "frame 2's change was the last reported";
  SkarnDecodeFrame(movie);
  // A rewind to a frame whose change was just reported rebuilds the palette, changed 0.
  SkarnAdvanceFrame(movie);
  // Seeking back to frame 0 rebuilds the same palette that was reported at the wrap, so no change
  // is reported.
  ASSERT_TRUE(SkarnSeekFrame(movie, 0));
  EXPECT_EQ(movie->palette[0], 65);
  EXPECT_EQ(movie->palette_changed, 0u);
}

// Each case is a one-frame movie whose size is set directly. frame_buffer_size counts the flag
// bits added to the size, while current_frame_size does not.
TEST_F(Fixture, StoredTotalDecidesMemoryOrStreamingAndFlagBitsCount) {
  struct Case {
    uint32_t frame_bytes, flags, buffer;
    bool in_memory;
  };
  // With the default buffer (8192), 4 x total / 5 <= 8192 up to a stored total of 10241.
  const Case cases[] = {
      {10240, 1, 0, true}, {10240, 2, 0, false}, {10236, 0, 0, true}, {10244, 0, 0, false},
      {10240, 2, 1, false},  // 1 rounds up to 4096, then 8192 at least
      {12288, 0, 8193, true},  // 8193 rounds up to 12288
  };
  // Traces with the default 8192: a total of 10240 + 1 = 10241 gives 4 x 10241 / 5 = 8192, so it
  // is in memory. A total of 10242 gives 8193, so it streams. With a buffer of 8193, which becomes
  // 12288, the total 12288 gives 9830, so it is in memory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_bytes + c.flags);
    sb::Movie m;
    m.width = m.stored_height = 4;
    m.frame_count = 1;
    sb::Frame frame;
    // The frame is raw zero bytes. The flag bits make the stored size point past them, and the
    // test expects those bytes to read as zeros.
    frame.raw.assign(c.frame_bytes, 0);
    frame.size_flags = c.flags;
    m.frames.push_back(frame);
    m.trees[3].source = sb::TreeSource::kAbsent;
    SkarnMovie* movie = open(m, c.buffer);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ((movie->open_flags & kSkarnInMemory) != 0, c.in_memory);
    EXPECT_EQ(movie->frame_buffer_size, c.frame_bytes + c.flags) << "flag bits included";
    // A movie held in memory keeps no file handle. A streamed movie keeps its handle.
    EXPECT_EQ(movie->file == vidkit::kNoFile, c.in_memory) << "a movie in memory has closed its file";
    EXPECT_EQ(movie->read_error, 0u) << "missing flag bytes read as zeros, no read error";
    EXPECT_EQ(movie->current_frame_size, c.frame_bytes);
    close(movie);
  }
}

// Cutting the last 2000 bytes from a streamed movie makes one of the later frames fail to read.
TEST_F(Fixture, ShortStreamedFrameFreezesTheMovie) {
  sb::Movie recipe = mixed_movie(false, 30);
  sb::Built built = sb::build(recipe);
  std::vector<uint8_t> bytes = built.bytes;
  bytes.resize(bytes.size() - 2000);
  files.put("short.skn", bytes);
  SkarnMovie* movie = skarn_open(files.ops(), "short.skn", 0, 0);
  ASSERT_NE(movie, nullptr);
  open_movies.push_back(movie);
  ASSERT_EQ(movie->open_flags & kSkarnInMemory, 0u);
  std::vector<uint8_t> screen(kW * kH, 0);
  SkarnSetOutput(movie, 0, 0, kW, kH, screen.data());
  uint32_t frames_before_error = 0;
  // The bound of 40 keeps the loop finite if no read error ever comes.
  while (!movie->read_error && frames_before_error < 40) {
    SkarnDecodeFrame(movie);
    SkarnAdvanceFrame(movie);
    ++frames_before_error;
  }
  // After the read error the movie is frozen. No palette change is reported, there is no video
  // part, decoding leaves the screen alone, seeks are refused, advancing only moves the counter,
  // and tracks give nothing.
  ASSERT_EQ(movie->read_error, 1u);
  EXPECT_LT(frames_before_error, 30u);
  EXPECT_EQ(movie->palette_changed, 0u);
  EXPECT_EQ(movie->video_part, nullptr);
  std::vector<uint8_t> before = screen;
  SkarnDecodeFrame(movie);
  EXPECT_EQ(screen, before);
  uint32_t frame = movie->current_frame;
  EXPECT_FALSE(SkarnSeekFrame(movie, 0));
  SkarnAdvanceFrame(movie);
  EXPECT_EQ(movie->current_frame, frame + 1) << "advancing only counts";
  uint8_t sound[64];
  EXPECT_EQ(SkarnReadTrack(movie, 0x2000, sound, sizeof sound), 0u);
}

// The largest block asked of the shared allocator while the hook is set. Blocks above 64 MB are
// refused rather than taken from the machine.
size_t largest_request = 0;
// Records the size of every request made while the hook is set.
void* record_request(size_t bytes) {
  largest_request = std::max(largest_request, bytes);
  return bytes > (64u << 20) ? kZervaAllocRefuse : nullptr;  // else the private heap serves it
}

// Writes value in little-endian order at the offset. For example, 0x30000000 becomes the bytes 00
// 00 00 30.
void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Sizes in a hostile header (patched into a built movie) ask for gigabytes; the reader takes no
// more than the file holds, and what the file does hold still plays.
TEST_F(Fixture, HostileSizesTakeNoMoreMemoryThanTheFileHolds) {
  // Each case patches one 32-bit field of a good 30-frame streamed movie. The reader must then
  // either refuse the file or play only the frames whose data is really there.
  sb::Movie recipe = mixed_movie(false, 30);
  const std::vector<uint8_t> good = sb::build(recipe).bytes;
  constexpr uint32_t kPatchedFrame = 20;
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    bool opens;
    uint32_t frames_that_play;  // before the read error
  };
  const Case cases[] = {
      {"frame tables of 3.75 GB", 12, 0x30000000, false, 0},
      {"frame tables of 20 GB with the ring frame", 12, 0xFFFFFFFF, false, 0},
      {"3.75 GB of tree data", 52, 0xF0000000, true, 0},
      {"a frame of 4 GB", 104 + 4 * kPatchedFrame, 0xFFFFFFF0, true, kPatchedFrame},
      {"the first frame 4 GB", 104, 0xFFFFFFF0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    put_le32(bytes, c.offset, c.value);
    // The ring bit makes the tables count one frame more than the patched count.
    if (c.offset == 12 && c.value == 0xFFFFFFFF) bytes[20] |= sb::kRing;
    files.put("hostile.skn", bytes);
    largest_request = 0;
    // The hook is set around the open, the playback and the close, so largest_request covers the
    // reader's whole life for that case.
    ZervaSetAllocator(record_request, nullptr);
    SkarnMovie* movie = skarn_open(files.ops(), "hostile.skn", 0, 0);
    std::vector<uint8_t> screen(kW * kH, 0xEE), expected = screen;
    uint32_t played = 0;
    if (movie) {
      SkarnSetOutput(movie, 0, 0, kW, kH, screen.data());
      for (; played < 30 && !movie->read_error; ++played) {
        SkarnDecodeFrame(movie);
        // Frames that do play must still match the recipe, so the patch may only affect the data
        // it touches.
        sb::apply_frame(recipe, recipe.frames[played], expected);
        EXPECT_EQ(screen, expected) << "frame " << played;
        SkarnAdvanceFrame(movie);
      }
      SkarnClose(movie);
    }
    ZervaSetAllocator(nullptr, nullptr);
    EXPECT_EQ(movie != nullptr, c.opens);
    EXPECT_EQ(played, c.frames_that_play);
    // The file, the read buffer and the code tables' lookup tables, with the allocator's room.
    EXPECT_LT(largest_request, bytes.size() + (64u << 10)) << "for a file of " << bytes.size() << " bytes";
  }
}

// frame_time is the rate x 100 when the rate is positive, the rate's magnitude when it is
// negative, and 0 for a rate of 0. For example, 42949673 x 100 = 4294967300, which wraps to 4, and
// INT32_MIN gives 0x80000000.
TEST_F(Fixture, HeaderFieldsFlagsAndFrameTime) {
  struct Case {
    int32_t rate;
    uint32_t movie_flags;
    uint32_t frame_time;
    uint32_t layout_flag;
    uint32_t height;
  };
  const Case cases[] = {
      {66, 0, 6600, 0, kH},
      {-1500, 2, 1500, kSkarnInterlaced, 2 * kH},
      {0, 4, 0, kSkarnLineDoubled, 2 * kH},
      {0, 6, 0, 0, kH},
      {42949673, 0, 4, 0, kH},  // rate x 100 wraps modulo 2^32
      {INT32_MIN, 0, 0x80000000u, 0, kH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    sb::Movie m = mixed_movie(false, 2);
    m.frame_rate = c.rate;
    m.movie_flags = c.movie_flags;
    sb::Built built = sb::build(m);
    files.put("h.skn", built.bytes);
    // All flag bits up to bit 21 are passed except open-by-handle, so the check shows exactly
    // which bits the reader clears.
    SkarnMovie* movie = skarn_open(files.ops(), "h.skn", 0x3FFFFFu & ~kSkarnOpenByHandle, 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->frame_time, c.frame_time);
    EXPECT_EQ(movie->header.height, c.height);
    EXPECT_EQ(movie->open_flags, (0x3FFFFFu & ~kSkarnOpenByHandle & ~kSkarnClearedOpenFlags) | c.layout_flag)
        << "bits 13 to 21 cleared; bit 9 of the given flags kept";
    SkarnClose(movie);
  }
}

// Stored lines land on every second screen line when interlaced and are copied to both lines of
// each pair when line doubled. The output must be 2 x kH lines high in both layouts.
TEST_F(Fixture, InterlacedAndLineDoubledPicturesReachTheirLines) {
  for (uint32_t layout : {sb::kInterlaced, sb::kLineDoubled}) {
    sb::Movie m = mixed_movie(false, 1, layout);
    SkarnMovie* movie = open(m);
    ASSERT_NE(movie, nullptr);
    std::vector<uint8_t> screen(kW * 2 * kH, 0xEE), stored(kW * kH, 0xEE);
    EXPECT_FALSE(SkarnSetOutput(movie, 0, 0, kW, 2 * kH - 1, screen.data())) << "the reported height is doubled";
    ASSERT_TRUE(SkarnSetOutput(movie, 0, 0, kW, 2 * kH, screen.data()));
    SkarnDecodeFrame(movie);
    sb::apply_frame(m, m.frames[0], stored);
    for (uint32_t y = 0; y < 2 * kH; ++y) {
      std::vector<uint8_t> line(screen.begin() + y * kW, screen.begin() + (y + 1) * kW);
      // Interlaced odd lines keep the 0xEE fill. Every other screen line y shows stored line y /
      // 2.
      std::vector<uint8_t> want = (layout == sb::kInterlaced && y % 2)
                                      ? std::vector<uint8_t>(kW, 0xEE)
                                      : std::vector<uint8_t>(stored.begin() + y / 2 * kW, stored.begin() + (y / 2 + 1) * kW);
      EXPECT_EQ(line, want) << "line " << y << " layout " << layout;
    }
  }
}

// The screen is (kW + 8) x (kH + 4), so a picture placed at (8, 4) fills it to the last pixel.
// Shifting one column or one row overflows it.
TEST_F(Fixture, OutputTooSmallForThePictureIsRefused) {
  SkarnMovie* movie = open(mixed_movie(false, 1));
  ASSERT_NE(movie, nullptr);
  std::vector<uint8_t> screen((kW + 8) * (kH + 4), 0xEE);
  EXPECT_TRUE(SkarnSetOutput(movie, 8, 4, kW + 8, kH + 4, screen.data()));
  EXPECT_FALSE(SkarnSetOutput(movie, 9, 4, kW + 8, kH + 4, screen.data()));
  EXPECT_FALSE(SkarnSetOutput(movie, 8, 5, kW + 8, kH + 4, screen.data()));
  // A refused call also drops the output that was accepted before it, so decoding then writes
  // nowhere.
  EXPECT_EQ(movie->output, nullptr);
  SkarnDecodeFrame(movie);
  EXPECT_EQ(screen, std::vector<uint8_t>((kW + 8) * (kH + 4), 0xEE)) << "a refused buffer is never written";
}

// Frame 1 of each movie is replaced by a raw frame of the given type. Track 0 gets a descriptor,
// so a read of any audio part in the frame would be attempted.
TEST_F(Fixture, CorruptFramesChangeNothing) {
  // Raw frames after a good frame 0: each has a fault of its own.
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"palette length byte 0", 1, {0, 0, 0, 0}},
      {"palette part past the frame", 1, {2, 0, 0, 0}},
      {"palette component above 63", 1, {1, 64, 0, 0}},
      {"palette commands past the part", 1, {1, 0x80, 0x40, 0}},
      {"audio length below 4", 2, {3, 0, 0, 0}},
      {"audio part past the frame", 2, {12, 0, 0, 0, 1, 2, 3, 4}},
      {"audio length word cut", 3, {1, 0xFF, 0xFF, 0xFF, 8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sb::Movie m = mixed_movie(false, 2);
    m.track_descriptors[0] = 22050;
    m.frames[1].raw = c.bytes;
    // Raw frames are padded to a multiple of 4 bytes. For example, 6 bytes become (6 + 3) & ~3 =
    // 8.
    m.frames[1].raw.resize((c.bytes.size() + 3) & ~size_t{3}, 0);
    m.frames[1].raw_type = c.type;
    SkarnMovie* movie = open(m);
    ASSERT_NE(movie, nullptr);
    std::vector<uint8_t> screen(kW * kH, 0);
    SkarnSetOutput(movie, 0, 0, kW, kH, screen.data());
    SkarnDecodeFrame(movie);
    std::vector<uint8_t> palette(movie->palette, movie->palette + 768);
    std::vector<uint8_t> picture = screen;
    // Moving into the corrupt frame must leave the palette, the sound and the screen exactly as
    // frame 0 left them.
    SkarnAdvanceFrame(movie);
    EXPECT_EQ(movie->palette_changed, 0u);
    EXPECT_EQ(std::vector<uint8_t>(movie->palette, movie->palette + 768), palette);
    uint8_t sound[64];
    EXPECT_EQ(SkarnReadTrack(movie, 0x2000, sound, sizeof sound), 0u);
    SkarnDecodeFrame(movie);
    EXPECT_EQ(screen, picture);
    close(movie);
  }
}

// Frame 1 gets an 8-byte part on track 2. Frame 2 is made empty so that its stored size is 0.
TEST_F(Fixture, PartsAreCutByTheFrameTypeAloneAndEmptyFramesAreLegal) {
  sb::Movie m = mixed_movie(false, 3);
  // Track 2 has no descriptor, yet its part is cut (and skipped) before the video part.
  m.frames[1].audio[2] = {1, 2, 3, 4, 5, 6, 7, 8};
  m.frames[1].has_audio[2] = true;
  m.frames[2].raw = {};
  m.frames[2].runs.clear();
  SkarnMovie* movie = open(m);
  ASSERT_NE(movie, nullptr);
  std::vector<uint8_t> screen(kW * kH, 0xEE), expected = screen;
  ASSERT_TRUE(SkarnSetOutput(movie, 0, 0, kW, kH, screen.data()));
  SkarnDecodeFrame(movie);
  sb::apply_frame(m, m.frames[0], expected);
  SkarnAdvanceFrame(movie);
  EXPECT_NE(movie->audio_parts[2], nullptr);
  // The 12-byte head is the cut track-2 part. The video part starts after it.
  EXPECT_EQ(movie->head_size, 12u);
  SkarnDecodeFrame(movie);
  sb::apply_frame(m, m.frames[1], expected);
  EXPECT_EQ(screen, expected) << "the video part starts after the cut part";
  uint8_t sound[16];
  // A track with no descriptor still gives back its 8 bytes as they are stored.
  EXPECT_EQ(SkarnReadTrack(movie, 0x2000u << 2, sound, sizeof sound), 8u);
  // A frame of size 0: no parts, an empty video part.
  SkarnAdvanceFrame(movie);
  EXPECT_EQ(movie->current_frame_size, 0u);
  EXPECT_EQ(movie->head_size, 0u);
  EXPECT_EQ(movie->video_part_size, 0u);
  EXPECT_EQ(movie->read_error, 0u);
  // Decoding an empty video part must be harmless.
  SkarnDecodeFrame(movie);
}

// Each bad file is opened by name and must give no movie. The default open flags and buffer are
// used.
TEST_F(Fixture, BadHeadersFailTheOpen) {
  sb::Movie good = mixed_movie(false, 2);
  std::vector<uint8_t> bytes = sb::build(good).bytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> wrong = bytes;
  wrong[3] = '3';
  cases.push_back({"signature", wrong});
  cases.push_back({"shorter than the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 50)});
  // Zero frames are tried with and without the ring bit. With the ring bit, the single stored
  // frame is the ring frame.
  for (uint32_t flags : {0u, 1u}) {
    sb::Movie none;
    none.frame_count = 0;
    none.movie_flags = flags;
    none.frames.resize(flags);
    // Only the ring variant has a frame whose picture needs filling.
    none.frames.empty() ? void() : void(none.frames[0].picture.assign(256, 0));
    cases.push_back({"no frames", sb::build(none).bytes});
  }
  sb::Movie small_tree = mixed_movie(false, 2);
  // A size override of 8 makes the full tree's data longer than the size recorded for it.
  small_tree.trees[2].size_override = 8;
  cases.push_back({"tree larger than its header size", sb::build(small_tree).bytes});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.put("bad.skn", c.bytes);
    EXPECT_EQ(skarn_open(files.ops(), "bad.skn", 0, 0), nullptr);
  }
  EXPECT_EQ(skarn_open(files.ops(), "missing.skn", 0, 0), nullptr);
  EXPECT_EQ(skarn_open(files.ops(), nullptr, 0, 0), nullptr);
}

// The movie sits after 5000 bytes of filler inside a larger file. It is opened through a handle
// that the caller has already placed at the movie's start.
TEST_F(Fixture, OpenByHandleReadsFromTheHandlesPositionAndLeavesItOpen) {
  sb::Movie recipe = mixed_movie(true, 6);
  std::vector<uint8_t> movie_bytes = sb::build(recipe).bytes;
  std::vector<uint8_t> bytes(5000, 0x5A);  // a "program" in front
  bytes.insert(bytes.end(), movie_bytes.begin(), movie_bytes.end());
  files.put("program.exe", bytes);
  for (uint32_t buffer : {0u, 1u << 20}) {
    vidkit::FileHandle handle = files.ops().open(files.ops().context, "program.exe", vidkit::FileOpenKind::kReadOnly);
    files.ops().seek(handle, 5000);
    SkarnMovie* movie = skarn_open(files.ops(), handle, kSkarnOpenByHandle, buffer, 5000);
    ASSERT_NE(movie, nullptr);
    // Data starts after the handle's offset, the header, 5 x 6 bytes for the six frames, and the
    // tree data.
    EXPECT_EQ(movie->data_start, 5000 + kSkarnHeaderBytes + 5 * 6 + movie->header.tree_data_size);
    EXPECT_EQ(movie->open_flags & kSkarnOpenByHandle, kSkarnOpenByHandle);
    std::vector<uint8_t> screen(kW * kH, 0xEE), expected = screen;
    SkarnSetOutput(movie, 0, 0, kW, kH, screen.data());
    for (uint32_t f = 0; f < 6; ++f) {
      SkarnDecodeFrame(movie);
      sb::apply_frame(recipe, recipe.frames[f], expected);
      EXPECT_EQ(screen, expected) << f;
      SkarnAdvanceFrame(movie);
    }
    SkarnClose(movie);
    // SkarnClose leaves the caller's handle open. The test closes it itself so that TearDown sees
    // no handles.
    EXPECT_EQ(files.open_handles(), 1u) << "the caller's handle stays open";
    files.ops().close(handle);
  }
  // An open by handle at kSkarnInvalidHandleStart gives no movie.
  EXPECT_EQ(skarn_open(files.ops(), reinterpret_cast<void*>(8), kSkarnOpenByHandle, 0, kSkarnInvalidHandleStart),
            nullptr);
}

// A 16 x 4 movie holds four blocks, all of them full blocks.
TEST_F(Fixture, HandWrittenTreesLongCodesAndKeptSubTrees) {
  sb::Movie m;
  m.width = 16;
  m.stored_height = 4;
  m.frame_count = 2;
  // The map tree: a chain of 40 leaves (codes up to 39 bits); the colour tree absent; the full
  // tree keeps the map tree's sub-trees across it.
  m.trees[0].source = sb::TreeSource::kChain;
  // Leaf i is i x 0x0101, plus 0x8000 for odd i. For example, leaf 3 is 0x8303 and leaf 39 is
  // 0xA727.
  for (uint32_t i = 0; i < 40; ++i) m.trees[0].chain.leaves.push_back(i * 0x0101 | (i % 2 ? 0x8000 : 0));
  m.trees[1].source = sb::TreeSource::kAbsent;
  m.trees[2].source = sb::TreeSource::kChain;
  m.trees[2].chain.keep_low = m.trees[2].chain.keep_high = true;
  // The full tree's leaves are 0xA727, 0x8303 and 0x0000.
  m.trees[2].chain.leaves = {m.trees[0].chain.leaves[39], m.trees[0].chain.leaves[3], m.trees[0].chain.leaves[0]};
  for (uint32_t f = 0; f < 2; ++f) {
    sb::Frame frame;
    frame.picture.assign(64, 0);
    // Full blocks take their pairs from the full tree's leaves.
    uint32_t a = m.trees[2].chain.leaves[f], b = m.trees[2].chain.leaves[2];
    for (uint32_t blk = 0; blk < 4; ++blk)
      for (uint32_t y = 0; y < 4; ++y) {
        uint8_t* line = frame.picture.data() + y * 16 + blk * 4;
        line[0] = b & 0xFF;
        line[1] = b >> 8;
        line[2] = a & 0xFF;
        line[3] = a >> 8;
      }
    frame.runs = sb::runs_of(sb::kFull, 4);
    m.frames.push_back(frame);
  }
  // The type tree from statistics: full runs of 4.
  sb::Built built = sb::build(m);
  ASSERT_EQ(built.error, "");
  SkarnMovie* movie = open(built.bytes);
  ASSERT_NE(movie, nullptr);
  std::vector<uint8_t> screen(64, 0xEE), expected = screen;
  SkarnSetOutput(movie, 0, 0, 16, 4, screen.data());
  for (uint32_t f = 0; f < 2; ++f) {
    SkarnDecodeFrame(movie);
    sb::apply_frame(m, m.frames[f], expected);
    EXPECT_EQ(screen, expected) << f;
    SkarnAdvanceFrame(movie);
  }
}

// ---- sound ----

std::vector<uint8_t> tone(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> s(bytes);
  // Samples are 128 + (i x (3 + seed)) % 40 - 20, plus 9 on every seventh byte, so each stays
  // between 108 and 156.
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<uint8_t>(128 + ((i * (3 + seed)) % 40) - 20 + (i % 7 == 0 ? 9 : 0));
  return s;
}

// One frame carries a part on each of the seven tracks. Track k is read by the track bit 0x2000 <<
// k.
TEST_F(Fixture, TracksComeBackPlainSkarnCodedAndZervaCoded) {
  sb::Movie m = mixed_movie(false, 3);
  m.track_descriptors[0] = 22050;                                            // plain 8-bit mono
  m.track_descriptors[1] = 0x80000000u | 0x30000000u | 22050;                // Skarn 16-bit stereo
  m.track_descriptors[2] = 0x80000000u | 11025;                              // Skarn 8-bit mono
  m.track_descriptors[3] = 0x80000000u | 0x10000000u | 11025;                // Skarn 8-bit stereo
  m.track_descriptors[4] = 0x80000000u | 0x20000000u | 11025;                // Skarn 16-bit mono
  m.track_descriptors[5] = 0x80000000u | 0x08000000u | 0x10000000u | 22050;  // Zerva stereo
  m.track_descriptors[6] = 0x0C000000u | 22050;  // bit 31 clear: plain whatever bits 26, 27 say
  std::vector<uint8_t> sounds[7];
  sounds[0] = tone(300, 0);
  // Sizes are whole sample frames for each layout: 200 x 4 bytes for 16-bit stereo, 150 x 2 for
  // 8-bit stereo and 99 x 2 for 16-bit mono. Track 2's 257 bytes are odd on purpose, which 8-bit
  // mono allows.
  sounds[1] = tone(4 * 200, 1);
  sounds[2] = tone(257, 2);
  sounds[3] = tone(2 * 150, 3);
  sounds[4] = tone(2 * 99, 4);
  sounds[6] = tone(40, 6);
  // 3000 stereo frames of 16-bit samples, with values from -1000 to 999: 12000 bytes in all.
  std::vector<int16_t> zerva(2 * 3000);
  for (size_t i = 0; i < zerva.size(); ++i) zerva[i] = static_cast<int16_t>((i * 97) % 2000 - 1000);
  m.frames[0].audio[0] = sb::plain_part(sounds[0]);
  m.frames[0].audio[1] = sb::skarn_sound_part(sounds[1], true, true);
  m.frames[0].audio[2] = sb::skarn_sound_part(sounds[2], false, false);
  m.frames[0].audio[3] = sb::skarn_sound_part(sounds[3], true, false);
  m.frames[0].audio[4] = sb::skarn_sound_part(sounds[4], false, true);
  m.frames[0].audio[5] = sb::zerva_sound_part(zerva, 22050, 2, false);
  m.frames[0].audio[6] = sb::plain_part(sounds[6]);
  for (int k = 0; k < 7; ++k) m.frames[0].has_audio[k] = true;
  SkarnMovie* movie = open(m);
  ASSERT_NE(movie, nullptr);
  std::vector<uint8_t> out(1 << 16);
  for (int k : {0, 1, 2, 3, 4, 6}) {
    SCOPED_TRACE(k);
    std::fill(out.begin(), out.end(), 0);
    uint32_t n = SkarnReadTrack(movie, 0x2000u << k, out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_EQ(n, sounds[k].size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), sounds[k]);
  }
  uint32_t n = SkarnReadTrack(movie, 0x2000u << 5, out.data(), static_cast<uint32_t>(out.size()));
  // The Zerva track returns whole decoded blocks. The count may pass 12000 bytes by less than 2 x
  // 2048 x 2 = 8192 bytes.
  EXPECT_GE(n, zerva.size() * 2) << "whole blocks until the count is reached";
  EXPECT_LT(n, zerva.size() * 2 + 2 * 2048 * 2);
  // A destination too small for the decoded sound gives 0 bytes and sets track_overflow.
  EXPECT_EQ(SkarnReadTrack(movie, 0x2000u << 5, out.data(), 1000), 0u) << "more than the destination holds";
  EXPECT_EQ(movie->track_overflow, 1u);
  EXPECT_EQ(SkarnReadTrack(movie, (0x2000u << 2) | (0x2000u << 4), out.data(), 4096), sounds[2].size())
      << "the lowest track bit counts";
  EXPECT_EQ(SkarnReadTrack(movie, 0x1000, out.data(), 4096), 0u) << "no track bit";
  SkarnAdvanceFrame(movie);
  // After advancing to frame 1, which has no audio parts, every track reads as empty.
  EXPECT_EQ(SkarnReadTrack(movie, 0x2000, out.data(), 4096), 0u) << "no part in this frame";
}

// Cases for track 0 coded as Skarn 8-bit mono, where the part's unpacked size U is not a usable
// byte count. result is what SkarnReadTrack returns.
TEST_F(Fixture, UnpackedSizesThatAreNoCount) {
  struct Case {
    const char* what;
    std::vector<uint8_t> part;
    uint32_t result;
    bool writes;
  };
  std::vector<uint8_t> sound = tone(100, 5);
  std::vector<uint8_t> no_data = sb::skarn_sound_part(sound, false, false, 0xFFFFFFFF, true);
  std::vector<Case> cases = {
      {"data bit 0: U reported, nothing written", no_data, 100, false},
      {"U of 0", sb::skarn_sound_part(sound, false, false, 0), 0, false},
      {"U with bit 31", sb::skarn_sound_part(sound, false, false, 0x80000000u), 0, false},
      {"U all ones", sb::skarn_sound_part(sound, false, false, 0xFFFFFFFEu), 0, false},
      {"no room for U", {1, 2, 3}, 0, false},
      {"U not whole frames: cut at U", sb::skarn_sound_part(sound, false, true, 99), 99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sb::Movie m = mixed_movie(false, 1);
    m.track_descriptors[0] = 0x80000000u | 11025;
    m.frames[0].audio[0] = c.part;
    m.frames[0].has_audio[0] = true;
    SkarnMovie* movie = open(m);
    ASSERT_NE(movie, nullptr);
    // The buffer holds 300 bytes, but only 200 are offered. The 0xAB fill shows whether a byte was
    // written and that out[result] was left alone.
    std::vector<uint8_t> out(300, 0xAB);
    EXPECT_EQ(SkarnReadTrack(movie, 0x2000, out.data(), 200), c.result);
    EXPECT_EQ(out[0] != 0xAB, c.writes);
    EXPECT_EQ(out[c.result], 0xAB) << "nothing past the count";
    close(movie);
  }
}

// ---- log lines ----

// Natively the debugger output is standard error; under Windows the lines are checked through the
// debugger in skarn_reader_win32_test.cpp.
#ifndef _WIN32
TEST_F(Fixture, LogLinesForEachFailure) {
  // With logging on, each open writes a "SkarnOpen - file:" line, followed by a reason or the
  // returned address. Every line ends in CRLF.
  skarn_set_logging(true);
  sb::Movie good = mixed_movie(false, 2);
  std::vector<uint8_t> bytes = sb::build(good).bytes;
  std::vector<uint8_t> wrong = bytes;
  wrong[0] = 'X';
  files.put("good.skn", bytes);
  files.put("wrong.skn", wrong);
  struct Case {
    const char* name;
    std::string log;
  };
  const Case cases[] = {
      {"missing.skn", "SkarnOpen - file: missing.skn\r\nCouldn't open the Skarn file\r\n"},
      {"wrong.skn", "SkarnOpen - file: wrong.skn\r\nWasn't a Skarn file\r\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(skarn_open(files.ops(), c.name, 0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
  }
  testing::internal::CaptureStderr();
  SkarnMovie* movie = skarn_open(files.ops(), "good.skn", 0, 0);
  SkarnClose(movie);
  // The address is logged in decimal, the same number on the open line and on the close line.
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(movie));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SkarnOpen - file: good.skn\r\nSkarnOpen returned: " + address +
                                                        "\r\nSkarnClose: " + address + "\r\n");
  sb::Movie small_tree = mixed_movie(false, 2);
  small_tree.trees[2].size_override = 8;
  files.put("trees.skn", sb::build(small_tree).bytes);
  testing::internal::CaptureStderr();
  EXPECT_EQ(skarn_open(files.ops(), "trees.skn", 0, 0), nullptr);
  std::string trees_log = testing::internal::GetCapturedStderr();
  // An rfind at position 0 tests only the prefix, so the text after the tree name is free.
  EXPECT_EQ(trees_log.rfind("SkarnOpen - file: trees.skn\r\nMalformed Skarn trees: full tree", 0), 0u) << trees_log;
  EXPECT_EQ(trees_log.substr(trees_log.size() - 2), "\r\n");
  // With logging off, a failed open writes nothing to standard error.
  skarn_set_logging(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(skarn_open(files.ops(), "wrong.skn", 0, 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
#endif

}  // namespace
