/*
 * Tests the header parser, the layout of the track tables and frame index, the derived values and
 * the movie writer, all on byte images built by the zrvenc writer. Most tests build a movie,
 * optionally change a field at a fixed header or index offset with put, then parse it again and
 * check the status, table reads or derived values. Header fields sit at fixed offsets inside the
 * first 44 bytes. The track tables start at 44, and the index follows them at 44 + 12 per track.
 * The writer test at the end checks the frame alignment and length words in those images.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoder/core/movie_format.h"
#include "movie_builders.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

using zerva::HeaderStatus;

// Each track gets sound need 1000 + t, the same format word and identifier 7 + t; frame n (from 0)
// has 10 + 2n video bytes of value n, and only the first frame is a key frame.
std::vector<uint8_t> small_movie(uint32_t frames = 3, uint32_t tracks = 0) {
  zrvenc::MovieSpec recipe;
  recipe.width = 32;
  recipe.height = 16;
  for (uint32_t t = 0; t < tracks; ++t) recipe.tracks.push_back({1000 + t, 0x80005622u, 7 + t});
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::FrameSpec frame;
    frame.key = n == 0;
    frame.audio.resize(tracks);
    frame.video.assign(10 + 2 * n, static_cast<uint8_t>(n));
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

HeaderStatus check(const std::vector<uint8_t>& movie) {
  zerva::MovieHeader header;
  return zerva::parse_header(movie.data(), movie.size(), &header);
}

// Writes a little-endian 32-bit value at a byte offset, to change a header or index field in
// place.
void put(std::vector<uint8_t>& movie, size_t offset, uint32_t value) {
  zerva::store_le32(movie.data() + offset, value);
}

TEST(MovieHeaderTest, RefusesWhatIsNotAMovie) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    HeaderStatus expected;
  };
  // Each change starts from a fresh 3-frame movie. The offsets are frame count 8, index count 16,
  // rate numerator 28, rate denominator 32 and the track field 40; fewer than 44 bytes cannot hold
  // the header. A zero frame count wins over a bad rate.
  const Case cases[] = {
      {"a sound movie", [](auto&) {}, HeaderStatus::Ok},
      {"version e", [](auto& m) { m[3] = 'e'; }, HeaderStatus::NotZerva},
      {"version j", [](auto& m) { m[3] = 'j'; }, HeaderStatus::NotZerva},
      {"upper-case version", [](auto& m) { m[3] = 'I'; }, HeaderStatus::NotZerva},
      {"bad signature", [](auto& m) { m[1] = 'r'; }, HeaderStatus::NotZerva},
      {"43 bytes", [](auto& m) { m.resize(43); }, HeaderStatus::NotZerva},
      {"no frames yet", [](auto& m) { put(m, 8, 0); }, HeaderStatus::NoFrames},
      {"no frames and bad rate", [](auto& m) { put(m, 8, 0); put(m, 28, 0); }, HeaderStatus::NoFrames},
      {"rate numerator 0", [](auto& m) { put(m, 28, 0); }, HeaderStatus::BadHeader},
      {"rate denominator 0", [](auto& m) { put(m, 32, 0); }, HeaderStatus::BadHeader},
      {"index count below frame count", [](auto& m) { put(m, 16, 2); }, HeaderStatus::BadHeader},
      {"index past the movie's end", [](auto& m) { put(m, 16, 0x40000000); }, HeaderStatus::BadHeader},
      {"tracks past the movie's end", [](auto& m) { put(m, 40, 0xFFFFFFFF); }, HeaderStatus::BadHeader},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> movie = small_movie();
    c.change(movie);
    EXPECT_EQ(check(movie), c.expected) << c.what;
  }
  // The four versions f, g, h and i are accepted unchanged.
  for (char version : std::string("fghi")) {
    std::vector<uint8_t> movie = small_movie();
    movie[3] = static_cast<uint8_t>(version);
    EXPECT_EQ(check(movie), HeaderStatus::Ok) << version;
  }
}

TEST(MovieHeaderTest, StatusTexts) {
  EXPECT_STREQ(zerva::header_status_text(HeaderStatus::NotZerva), "Not a Zerva file.");
  EXPECT_STREQ(zerva::header_status_text(HeaderStatus::NoFrames),
               "The file doesn't contain any compressed frames yet.");
  EXPECT_STREQ(zerva::header_status_text(HeaderStatus::BadHeader), "Error reading Zerva header.");
}

TEST(MovieHeaderTest, VersionFlags) {
  zerva::MovieHeader header{};
  const std::pair<char, uint32_t> cases[] = {
      {'f', 0x18000}, {'g', 0x18000}, {'h', 0x08000}, {'i', 0}};
  // Each version has its own flag word; i has none.
  for (auto [version, flags] : cases) {
    header.version = version;
    EXPECT_EQ(header.version_flags(), flags) << version;
  }
}

TEST(MovieIndexTest, TablesAndIndexLieWhereTheTrackCountPutsThem) {
  std::vector<uint8_t> movie = small_movie(4, 2);
  zerva::MovieHeader header;
  ASSERT_EQ(zerva::parse_header(movie.data(), movie.size(), &header), HeaderStatus::Ok);
  // Two tracks at 12 bytes each put the index at 44 + 24 = 68.
  EXPECT_EQ(header.index_offset(), 44u + 24);
  auto tables = zerva::tables_at(header, movie.data() + 44);
  // Table lookups count tracks from 0: track 1 was written with need 1001 and identifier 8.
  EXPECT_EQ(tables.sound_need_of(1), 1001u);
  EXPECT_EQ(zerva::load_le32(movie.data() + 44 + 8), 0x80005622u) << "format table at 44 + 4N";
  EXPECT_EQ(zerva::load_le32(movie.data() + 44 + 16), 7u) << "identifier table at 44 + 8N";
  EXPECT_EQ(tables.id_of(1), 8u);
  // Four frames need five index entries of 4 bytes, so frame 1 starts right after them at 88.
  EXPECT_EQ(tables.frame_start(1), 44u + 24 + 4 * 5);
  // Every frame starts with one empty audio packet per track.
  for (uint32_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(zerva::load_le32(movie.data() + tables.frame_start(n)), 0u);
    EXPECT_EQ(zerva::load_le32(movie.data() + tables.frame_start(n) + 4), 0u);
    // Two 4-byte empty audio packets plus the video: 18 bytes for frame 1, 24 for frame 4.
    EXPECT_EQ(tables.frame_size(n), 8u + 10 + 2 * (n - 1));
  }
  EXPECT_TRUE(zerva::index_consistent(header, tables));
}

TEST(MovieIndexTest, ContradictionsWithTheHeaderAreFound) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&, uint32_t index_at)> change;
  };
  const Case cases[] = {
      {"entries decrease", [](auto& m, uint32_t at) { put(m, at + 4, zerva::load_le32(&m[at]) - 2); }},
      {"end entry past the movie", [](auto& m, uint32_t at) { put(m, at + 12, static_cast<uint32_t>(m.size()) + 2); }},
      {"frame longer than the largest", [](auto& m, uint32_t) { put(m, 12, 11); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> movie = small_movie();
    zerva::MovieHeader header;
    ASSERT_EQ(zerva::parse_header(movie.data(), movie.size(), &header), HeaderStatus::Ok);
    c.change(movie, static_cast<uint32_t>(header.index_offset()));
    // Parsed again so that the header reflects a change to its own fields; with no tracks the
    // index starts at 44.
    zerva::parse_header(movie.data(), movie.size(), &header);
    EXPECT_FALSE(zerva::index_consistent(header, zerva::tables_at(header, movie.data() + 44))) << c.what;
  }
}

TEST(MovieDerivedTest, A916FrameMovieStartsAt3712AndEndsAtItsLength) {
  std::vector<uint8_t> movie = movies::patterned_movie(916, [](uint32_t) { return 100u; });
  zerva::MovieHeader header;
  ASSERT_EQ(zerva::parse_header(movie.data(), movie.size(), &header), HeaderStatus::Ok);
  auto tables = zerva::tables_at(header, movie.data() + 44);
  auto derived = zerva::derive_values(header, tables);
  // 916 frames need 917 index entries: 44 + 917 × 4 = 3712.
  EXPECT_EQ(derived.first_frame_offset, 3712u);
  // The last entry equals size_less_8 + 8, the end of the movie.
  EXPECT_EQ(tables.entry(916), header.size_less_8 + 8);
  EXPECT_EQ(derived.preload_size, movie.size() - 3712);
  EXPECT_EQ(derived.frame_data_size, header.size_less_8 - 3712);
  // key_every defaults to 1, so every frame is a key frame.
  EXPECT_TRUE(derived.all_key_frames);
}

TEST(MovieDerivedTest, PeakDataRateIsTheBusiestWindow) {
  // 100 frames at 30 fps; frames 41..70 are large. Raw entries: frame 1 is a key frame, so
  // windows starting at entry 0 carry one extra byte less.
  std::vector<uint8_t> movie = movies::patterned_movie(
      100, [](uint32_t n) { return n >= 41 && n <= 70 ? 1000u : 100u; }, 0);
  zerva::MovieHeader header;
  ASSERT_EQ(zerva::parse_header(movie.data(), movie.size(), &header), HeaderStatus::Ok);
  auto derived = zerva::derive_values(header, zerva::tables_at(header, movie.data() + 44));
  EXPECT_EQ(derived.rounded_rate, 30u);
  // At 30 per second the busiest one-second window is frames 41 to 70: 30 × 1000 = 30000 bytes,
  // starting at frame index 40.
  EXPECT_EQ(derived.peak_data_rate, 30000u);
  EXPECT_EQ(derived.peak_start_frame, 40u);
  EXPECT_FALSE(derived.all_key_frames) << "a single key frame at frame 1";
}

TEST(MovieDerivedTest, ShortMoviePeakIsScaledToOneSecond) {
  std::vector<uint8_t> movie = movies::patterned_movie(3, [](uint32_t) { return 500u; });
  zerva::MovieHeader header;
  ASSERT_EQ(zerva::parse_header(movie.data(), movie.size(), &header), HeaderStatus::Ok);
  auto tables = zerva::tables_at(header, movie.data() + 44);
  auto derived = zerva::derive_values(header, tables);
  uint64_t span = uint64_t{tables.entry(3)} - tables.entry(0);  // raw: entry 0 has the key bit
  // Three frames are shorter than a 30-frame second, so their span is scaled by 30 / 3.
  EXPECT_EQ(derived.peak_data_rate, span * 30 / 3);
  EXPECT_EQ(derived.peak_start_frame, 0u);
}

TEST(MovieDerivedTest, RoundedRate) {
  const struct {
    uint32_t numerator, denominator, rounded;
  } cases[] = {{30, 1, 30}, {30000, 1001, 30}, {25, 2, 13}, {1, 3, 1}, {1, 1000, 1},
               {0xFFFFFFFF, 1, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(zerva::rounded_rate(c.numerator, c.denominator), c.rounded)
        << c.numerator << "/" << c.denominator;
}

TEST(MovieWriterTest, FramesStartAtEvenOffsetsAndLargestFrameIsExact) {
  zrvenc::MovieSpec recipe;
  recipe.width = 7;
  recipe.height = 5;
  recipe.tracks.push_back({256, 0x80002B11u, 0});
  // Odd sizes 5 and 3 need padding for the next frame to start at an even offset. The 12-byte
  // frame's audio is marked empty.
  for (uint32_t size : {5u, 12u, 3u}) {
    zrvenc::FrameSpec frame;
    frame.audio.resize(1);
    frame.audio[0].empty = size == 12;
    frame.audio[0].decoded_bytes = 64;
    frame.audio[0].data.assign(size, 1);
    frame.video.assign(size, 2);
    recipe.frames.push_back(frame);
  }
  std::vector<uint8_t> movie = zrvenc::write_movie(recipe);
  zerva::MovieHeader header;
  ASSERT_EQ(zerva::parse_header(movie.data(), movie.size(), &header), HeaderStatus::Ok);
  auto tables = zerva::tables_at(header, movie.data() + 44);
  ASSERT_TRUE(zerva::index_consistent(header, tables));
  uint32_t largest = 0;
  for (uint32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(tables.frame_start(n) % 2, 0u);
    largest = std::max(largest, tables.frame_size(n));
  }
  EXPECT_EQ(header.largest_frame, largest);
  // Frame 1: audio length word 4 + 5, decoded count 64, five bytes, then the video.
  EXPECT_EQ(zerva::load_le32(&movie[tables.frame_start(1)]), 9u);
  EXPECT_EQ(zerva::load_le32(&movie[tables.frame_start(1) + 4]), 64u);
  // The empty audio packet has a length word of 0 even though 12 data bytes were given.
  EXPECT_EQ(zerva::load_le32(&movie[tables.frame_start(2)]), 0u);
  EXPECT_EQ(header.movie_length(), movie.size());
}

}  // namespace
