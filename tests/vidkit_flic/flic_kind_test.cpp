// The frame reader's FLIC kind through its SourceReader, on files the FLIC writer made: the
// properties, the pictures at the row step with their margins, palettes on change and on the
// first read, skipping by decoding, and the reset to frame 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::frames;
using Bytes = std::vector<uint8_t>;

struct Recorder : SkipProgress {
  std::vector<uint32_t> skipped;
  void skipping(uint32_t i) override { skipped.push_back(i); }
  void crashed(const CrashReport&) override { ADD_FAILURE() << "no crash expected"; }
};

struct FlicKind : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vidkit_flic_kind_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Frame n of a 6 x 3 animation is n + 1 everywhere; frames 0 and 2 bring palettes.
  std::string write(const char* name, int32_t code, uint32_t frames) {
    const std::string path = (dir / name).string();
    QELOFlic* writer = QELOFlicCreate(path.c_str(), 6, 3, code);
    EXPECT_NE(writer, nullptr);
    for (uint32_t n = 0; n < frames; ++n) {
      Bytes pixels(18, uint8_t(n + 1)), palette(768, uint8_t(10 * n));
      EXPECT_TRUE(QELOFlicPutNext(writer, pixels.data(), n == 0 || n == 2 ? palette.data() : nullptr));
    }
    QELOFlicClose(writer);
    return path;
  }
};

TEST_F(FlicKind, PropertiesAndPictures) {
  const std::string path = write("anim.flc", -4000, 4);
  KindOpen open = open_flic_kind({path});
  ASSERT_EQ(open.outcome, OpenOutcome::kOpened);
  const SourceProperties& p = open.reader->properties();
  EXPECT_EQ(p.format_code, uint32_t(GFILE_FLIC));
  EXPECT_EQ(p.format_text, "Flic");
  EXPECT_EQ(p.opened_name, path);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.height, 4);
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(p.rate_numerator, 100000);
  EXPECT_EQ(p.rate_denominator, 4000);
  EXPECT_EQ(p.frame_count, 4u);

  Recorder progress;
  open.reader->start_at(0, progress);
  const bool brings[] = {true, false, true, false, true};  // frame 0 again brings its palette
  for (uint32_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    SourceFrame frame;
    ReadOutcome outcome = open.reader->read_frame(&frame);
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(frame.picture.bits, 8);
    EXPECT_EQ(frame.picture.width, 8);
    EXPECT_EQ(frame.picture.height, 4);
    EXPECT_EQ(frame.picture.row_step, 8);
    EXPECT_EQ(frame.brings_palette, brings[n]);
    EXPECT_EQ(frame.palette_changed, n == 0);
    EXPECT_GT(frame.data_size, 0u);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(frame.picture.row(y)[x], x < 6 && y < 3 ? (n % 4) + 1 : 0) << x << "," << y;
    EXPECT_EQ(frame.picture.palette[0], n % 4 >= 2 ? 20 : 0);
  }
}

TEST_F(FlicKind, SkippingAndReset) {
  const std::string path = write("skip.flc", 66, 5);
  KindOpen open = open_flic_kind({path});
  ASSERT_EQ(open.outcome, OpenOutcome::kOpened);
  // Milliseconds are stored as the header's speed and come back as a 10-microsecond code.
  EXPECT_EQ(open.reader->properties().rate_numerator, 100000);
  EXPECT_EQ(open.reader->properties().rate_denominator, 6600);
  Recorder progress;
  open.reader->start_at(3, progress);
  EXPECT_EQ(progress.skipped, (std::vector<uint32_t>{0, 1, 2}));
  SourceFrame frame;
  open.reader->read_frame(&frame);
  EXPECT_EQ(frame.picture.row(0)[0], 4);
  // The palette met while skipping comes with the first read.
  EXPECT_TRUE(frame.brings_palette);
  EXPECT_TRUE(frame.palette_changed);
  EXPECT_EQ(frame.picture.palette[0], 20);
  open.reader->reset();
  open.reader->start_at(0, progress);
  open.reader->read_frame(&frame);
  EXPECT_EQ(frame.picture.row(0)[0], 1);
  EXPECT_TRUE(frame.palette_changed);
}

TEST_F(FlicKind, OtherFilesAreNotFlics) {
  const std::string path = (dir / "not.flc").string();
  QELFile* file = QELFileCreate(0, path.c_str());
  ASSERT_NE(file, nullptr);
  QELFilePut(file, "RIFF....WAVE", 12);
  QELFileClose(file);
  EXPECT_EQ(open_flic_kind({path}).outcome, OpenOutcome::kNotThisKind);
  EXPECT_EQ(open_flic_kind({(dir / "missing").string()}).outcome, OpenOutcome::kNotThisKind);
  // The name as given: without an extension ".flc" is tried.
  write("bare.flc", -4000, 1);
  KindOpen bare = open_flic_kind({(dir / "bare").string()});
  ASSERT_EQ(bare.outcome, OpenOutcome::kOpened);
  EXPECT_EQ(bare.reader->properties().opened_name, (dir / "bare.flc").string());
}

}  // namespace
