// Raw frame files: header checks, rate values, palette and pixel records, files that end early,
// and the frame reader's raw kind (pictures, palettes, skipping, reset).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "raw_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/raw/raw_reader.h"

namespace {

using namespace vidkit::raw;
using raw_test::RawBuilder;
using raw_test::test_palette;
using raw_test::test_pixels;

// Stores the bytes as "f.raw" in the caller's memory file table and opens that name through the
// table's file operations; a null result means the raw reader refused the file.
std::unique_ptr<RawReader> open_bytes(vidkit::MemoryFiles& files, const std::vector<uint8_t>& bytes) {
  files.put("f.raw", bytes);
  return RawReader::open(files.ops(), "f.raw");
}

// Each case builds a one-frame header at rate 4000. Both sides open from 1 up to 8192. Zero,
// negative or 8193 on either side is refused, and the signature must match exactly, so "RAWb"
// fails.
TEST(RawHeader, SizesAndSignature) {
  struct Case {
    const char* signature;
    int32_t width, height;
    bool opens;
  } cases[] = {
      {"RAWB", 1, 1, true},      {"RAWB", 8192, 8192, true}, {"RAWB", 0, 5, false},   {"RAWB", 5, 0, false},
      {"RAWB", 8193, 5, false},  {"RAWB", 5, 8193, false},   {"RAWB", -4, 5, false},  {"RAWb", 5, 5, false},
  };
  for (const Case& c : cases) {
    vidkit::MemoryFiles files;
    EXPECT_EQ(open_bytes(files, RawBuilder(1, c.width, c.height, 4000, c.signature).bytes()) != nullptr, c.opens)
        << c.signature << " " << c.width << "x" << c.height;
  }
  vidkit::MemoryFiles files;
  std::vector<uint8_t> short_header = RawBuilder(1, 4, 4, 4000).bytes();
  // The header is the 4-byte signature plus four 4-byte words, 20 bytes in all. Cutting it to 19
  // leaves the rate word incomplete, so the open must fail.
  short_header.resize(19);
  EXPECT_EQ(open_bytes(files, short_header), nullptr);
}

TEST(RawHeader, RateValues) {
  struct Case {
    int32_t value, numerator, denominator;
  } cases[] = {
      // Positive: a frame time in 10-microsecond units; negative: in milliseconds.
      {4000, 25, 1}, {100000, 1, 1}, {3, 100000, 3}, {-40, 25, 1}, {-3, 1000, 3}, {-1000, 1, 1},
      {0, 0, 1},     {INT_MIN, 125, 268435456},      {INT_MAX, 100000, INT_MAX},
  };
  // Worked values: 4000 units of 10 microseconds are 40 ms, giving 25/1, and 3 units give
  // 100000/3. INT_MIN as milliseconds is 2147483648 ms, giving 1000/2147483648, which reduces to
  // 125/268435456. 0 gives 0/1.
  for (const Case& c : cases) {
    const RawRate rate = raw_rate(c.value);
    EXPECT_EQ(rate.numerator, c.numerator) << c.value;
    EXPECT_EQ(rate.denominator, c.denominator) << c.value;
  }
}

// A 5 x 3 picture stored with a row step of 8, so each row has 3 margin bytes. Since the buffer
// starts zeroed, rows() can prove the reader never writes past the width.
struct Picture {
  static constexpr int32_t kWidth = 5, kHeight = 3, kStep = 8;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kStep * kHeight, 0);
  std::array<uint8_t, 768> palette{};

  // The reader reports in its result whether the palette and the pixels were replaced. Buffers it
  // leaves alone keep the previous frame's contents.
  RawFrameRead read(RawReader& reader) { return reader.read_frame(pixels.data(), kStep, palette.data()); }
  // The picture as rows of the width, the margin checked to stay 0.
  std::vector<uint8_t> rows() const {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < kHeight; ++y) {
      result.insert(result.end(), pixels.begin() + y * kStep, pixels.begin() + y * kStep + kWidth);
      for (int32_t x = kWidth; x < kStep; ++x) EXPECT_EQ(pixels[y * kStep + x], 0) << "margin at " << x << "," << y;
    }
    return result;
  }
};

// The records, in order: palette 9, palette p1, pixels f1, pixels f2, palette p2, kind 7, kind 1.
// A pixel record closes a frame, so they split into four frames as the comments below trace.
TEST(RawRecords, PalettesAndPixelsOfEachFrame) {
  const auto p1 = test_palette(1), p2 = test_palette(2);
  const auto f1 = test_pixels(5, 3, 10), f2 = test_pixels(5, 3, 20);
  vidkit::MemoryFiles files;
  auto reader = open_bytes(files, RawBuilder(4, 5, 3, 4000).palette(test_palette(9)).palette(p1).pixels(f1)
                                      .pixels(f2).palette(p2).record(7).record(1).bytes());
  ASSERT_NE(reader, nullptr);
  Picture picture;
  // Frame 1: two palettes, the later wins, then pixels into rows of the 4-aligned step.
  RawFrameRead read = picture.read(*reader);
  EXPECT_TRUE(read.palette);
  EXPECT_TRUE(read.pixels);
  EXPECT_EQ(picture.rows(), f1);
  EXPECT_EQ(picture.palette, p1);
  // Frame 2: pixels only.
  read = picture.read(*reader);
  EXPECT_FALSE(read.palette);
  EXPECT_EQ(picture.rows(), f2);
  // Frame 3: a palette and an unknown kind: no new pixels.
  read = picture.read(*reader);
  // The unknown kind 7 ends frame 3 without pixels, so the buffer still holds f2 while the palette
  // becomes p2.
  EXPECT_TRUE(read.palette);
  EXPECT_FALSE(read.pixels);
  EXPECT_EQ(picture.rows(), f2);
  EXPECT_EQ(picture.palette, p2);
  // Frame 4: a pixel record cut before any pixel.
  read = picture.read(*reader);
  EXPECT_FALSE(read.pixels);
  EXPECT_EQ(picture.rows(), f2);
  // Back to the first record.
  reader->rewind();
  // After rewind the first frame reads both palettes and f1 again, so the later palette p1 wins
  // once more.
  picture.read(*reader);
  EXPECT_EQ(picture.rows(), f1);
  EXPECT_EQ(picture.palette, p1);
}

TEST(RawRecords, FilesThatEndEarly) {
  const auto old_pixels = test_pixels(5, 3, 40);
  const auto new_pixels = test_pixels(5, 3, 90);
  const std::vector<uint8_t> whole = RawBuilder(3, 5, 3, 4000).pixels(old_pixels).palette(test_palette(3)).pixels(new_pixels).bytes();
  const size_t second = 20 + 4 + 15;  // where the second frame's records start
  // The offset of the second frame's records is worked out as the 20-byte header, the first pixel
  // record's 4-byte kind and its 5 * 3 pixels, 39 bytes. Each cut then lands inside the palette
  // record (kind plus 768 bytes) or the pixel record that follows it.
  struct Case {
    const char* what;
    size_t size;
    bool palette_changed;
    size_t new_bytes;  // of the second frame's pixels
  } cases[] = {
      {"record kind cut", second + 2, false, 0},
      {"palette cut", second + 4 + 700, false, 0},
      {"pixel kind cut", second + 4 + 768 + 3, true, 0},
      {"pixels cut in the first row", second + 4 + 768 + 4 + 3, true, 3},
      {"pixels cut in the last row", second + 4 + 768 + 4 + 12, true, 12},
      {"whole", whole.size(), true, 15},
  };
  for (const Case& c : cases) {
    vidkit::MemoryFiles files;
    // Every cut keeps the header and the first frame whole, so the open always succeeds.
    auto reader = open_bytes(files, std::vector<uint8_t>(whole.begin(), whole.begin() + c.size));
    ASSERT_NE(reader, nullptr);
    Picture picture;
    // The first read puts the old pixels into the picture, so the second read shows how much of
    // frame 2 lands on top of them.
    picture.read(*reader);
    const RawFrameRead read = picture.read(*reader);
    EXPECT_EQ(read.palette, c.palette_changed) << c.what;
    // The palette is replaced only when all 768 bytes arrived. A cut at 700 leaves the zeroed
    // palette, which differs from test_palette(3).
    EXPECT_EQ(picture.palette == test_palette(3), c.palette_changed) << c.what;
    std::vector<uint8_t> expected = old_pixels;
    // New bytes overwrite the old in order. With 12 new bytes, rows 0 and 1 and the first two
    // pixels of row 2 are new.
    std::copy(new_pixels.begin(), new_pixels.begin() + c.new_bytes, expected.begin());
    EXPECT_EQ(picture.rows(), expected) << c.what;
    // Later frames find nothing and keep the picture.
    picture.read(*reader);
    EXPECT_EQ(picture.rows(), expected) << c.what;
  }
}

// The kind reads files from the platform's file table: a folder of its own per test.
class RawKind : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so concurrent test processes and
  // separate tests never share files. TearDown deletes the folder.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vidkit_raw_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any open.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::unique_ptr<vidkit::frames::SourceReader> open(const std::string& name) {
    vidkit::frames::OpenRequest request;
    request.name = name;
    vidkit::frames::KindOpen opened = vidkit::frames::open_raw_kind(request);
    // The outcome and the reader must agree: kOpened exactly when a reader is handed back.
    EXPECT_EQ(opened.outcome == vidkit::frames::OpenOutcome::kOpened, opened.reader != nullptr);
    return std::move(opened.reader);
  }
  std::filesystem::path dir_;
};

// Records the indices that start_at reports as skipped. A crash report fails the test.
struct SkipLog : vidkit::frames::SkipProgress {
  std::vector<uint32_t> skipped;
  void skipping(uint32_t i) override { skipped.push_back(i); }
  void crashed(const vidkit::frames::CrashReport&) override { ADD_FAILURE() << "raw files do not crash"; }
};

// Copies only width bytes of each row, dropping the row step's padding, so the result compares
// directly with test_pixels.
std::vector<uint8_t> frame_rows(const vidkit::frames::SourceFrame& frame) {
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < frame.picture.height; ++y)
    rows.insert(rows.end(), frame.picture.row(y), frame.picture.row(y) + frame.picture.width);
  return rows;
}

TEST_F(RawKind, PropertiesAndNames) {
  const std::string path = write("movie.raw", RawBuilder(7, 5, 3, -40).pixels(test_pixels(5, 3, 1)).bytes());
  const std::string stem = path.substr(0, path.size() - 4);
  // The stem has no ".raw", yet it opens and opened_name is the full path with the extension. The
  // header rate of -40 ms gives 25/1, and pictures are 8-bit with a palette.
  auto source = open(stem);
  ASSERT_NE(source, nullptr);
  const auto& p = source->properties();
  EXPECT_EQ(p.format_code, uint32_t(GFILE_RAW));
  EXPECT_EQ(p.format_text, "");
  EXPECT_EQ(p.opened_name, path);
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(p.rate_numerator, 25);
  EXPECT_EQ(p.rate_denominator, 1);
  EXPECT_EQ(p.frame_count, 7u);
  EXPECT_FALSE(p.has_sound);
  EXPECT_FALSE(p.has_alpha);
  // A name with an extension is taken as it is; other files are not raw files.
  EXPECT_EQ(open(stem + ".RAW"), nullptr);
  // A "RIFF" signature makes the file not a raw file, even under the .raw extension.
  write("other.raw", RawBuilder(1, 5, 3, 1, "RIFF").bytes());
  EXPECT_EQ(open((dir_ / "other").string()), nullptr);
  // A zero frame count and a zero rate are left to the frame reader.
  write("empty.raw", RawBuilder(0, 5, 3, 0).bytes());
  auto empty = open((dir_ / "empty.raw").string());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->properties().frame_count, 0u);
  EXPECT_EQ(empty->properties().rate_numerator, 0);
}

TEST_F(RawKind, DeliversFramesWithTheirPalettes) {
  const auto f1 = test_pixels(6, 2, 1), f2 = test_pixels(6, 2, 50);
  const std::string path = write("a.raw", RawBuilder(3, 6, 2, 4000).pixels(f1).palette(test_palette(4)).pixels(f2).bytes());
  auto source = open(path);
  ASSERT_NE(source, nullptr);
  SkipLog log;
  source->start_at(0, log);
  vidkit::frames::SourceFrame frame;
  // Frame 1: no palette record yet; the first read hands over the (black) palette.
  EXPECT_FALSE(source->read_frame(&frame).ended);
  EXPECT_EQ(frame.picture.bits, 8);
  EXPECT_EQ(frame.picture.width, 6);
  // A width of 6 is padded to a row step of 8, a multiple of 4, while data_size stays the 6 * 2
  // stored pixels.
  EXPECT_EQ(frame.picture.row_step, 8);
  EXPECT_EQ(frame.data_size, 12u);
  EXPECT_TRUE(frame.brings_palette);
  EXPECT_EQ(frame_rows(frame), f1);
  // The padding bytes after the width are zero.
  EXPECT_EQ(frame.picture.row(0)[6], 0);
  EXPECT_EQ(frame.picture.row(1)[7], 0);
  // The palette record sits before frame 2's pixels, so this frame brings test_palette(4).
  source->read_frame(&frame);
  EXPECT_TRUE(frame.brings_palette);
  EXPECT_EQ(std::memcmp(frame.picture.palette, test_palette(4).data(), 768), 0);
  EXPECT_EQ(frame_rows(frame), f2);
  // Past the records: the picture repeats, no palette news.
  source->read_frame(&frame);
  EXPECT_FALSE(frame.brings_palette);
  EXPECT_EQ(frame_rows(frame), f2);
  EXPECT_TRUE(log.skipped.empty());
}

TEST_F(RawKind, SkipsLeadingFramesKeepingTheirPalettes) {
  const auto f1 = test_pixels(4, 4, 1), f2 = test_pixels(4, 4, 2), f3 = test_pixels(4, 4, 3);
  const std::string path =
      write("s.raw", RawBuilder(3, 4, 4, 4000).pixels(f1).palette(test_palette(8)).pixels(f2).pixels(f3).bytes());
  auto source = open(path);
  ASSERT_NE(source, nullptr);
  SkipLog log;
  source->start_at(2, log);
  // Starting at frame 2 passes over frames 0 and 1 in order and reports each as skipped.
  EXPECT_EQ(log.skipped, (std::vector<uint32_t>{0, 1}));
  vidkit::frames::SourceFrame frame;
  source->read_frame(&frame);
  EXPECT_EQ(frame_rows(frame), f3);
  // The palette came with skipped frame 2, yet the first delivered frame still carries it.
  EXPECT_TRUE(frame.brings_palette);
  EXPECT_EQ(std::memcmp(frame.picture.palette, test_palette(8).data(), 768), 0);
  // Reset: back to the first record with a black palette and picture.
  source->reset();
  log.skipped.clear();
  // A second start at 0 after reset skips nothing.
  source->start_at(0, log);
  source->read_frame(&frame);
  EXPECT_EQ(frame_rows(frame), f1);
  // Byte 5 is colour 1's blue, which test_palette(8) would set to 9, so 0 shows the palette went
  // back to black.
  EXPECT_EQ(frame.picture.palette[5], 0);
  EXPECT_TRUE(log.skipped.empty());
}

}  // namespace
