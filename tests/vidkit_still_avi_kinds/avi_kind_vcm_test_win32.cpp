// The AVI kind on the platform's codecs under wine64: frames decoded through VCM by codecs the
// test installs in its process, and the crash guard around a real ICM_DECOMPRESS that faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "tests/vidkit_still_avi_kinds/kind_test_support.h"
#include "tests/vidkit_vcm/test_codecs_win32.h"
#include "vidkit/input/avi/avi_file.h"

namespace {

using namespace kind_test;
using vidkit::frames::open_avi_kind;
namespace avi = vidkit::avi;

// The movie's size and length. shows_frame and both tests use them, and five frames leave two
// frames after the third one, which is the one that faults in the crash test.
constexpr int kWidth = 10, kHeight = 6, kFrames = 5;

// Palette index of pixel (x, y) in frame f. Each frame adds 37 to every index, so consecutive
// frames differ at every pixel; frame 1 at x 2, y 3 gives 37 + 10 + 33 = 80.
uint8_t index_at(int frame, int x, int y) { return uint8_t((frame * 37 + x * 5 + y * 11) & 255); }
// Colour of a palette entry, kept to 24 bits so it compares with a pixel whose fourth byte is
// masked off; index 80 gives 80 * 0x010203 = 0x50A0F0.
uint32_t colour_of(uint8_t index) { return uint32_t(index) * 0x010203u & 0xFFFFFF; }

// Frames stored as plain indices (width x height bytes) under `fourcc`, rows bottom-up.
void write_indexed_movie(const std::string& name, DWORD fourcc) {
  std::unique_ptr<avi::AviWriter> writer;
  // A failed ASSERT here returns from this helper only, so the calling test goes on and its own
  // open assertion reports the result.
  ASSERT_EQ(avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer), avi::AviStatus::kOk);
  // An 8-bit format under the given fourcc with all 256 palette entries set from colour_of, so
  // each decoded 24-bit pixel can be predicted from its index.
  avi::VideoStreamSettings video;
  video.format.width = kWidth;
  video.format.height = kHeight;
  video.format.bit_count = 8;
  video.format.compression = fourcc;
  video.format.colour_count = 256;
  for (int i = 0; i < 256; ++i) video.format.colours[i] = colour_of(uint8_t(i));
  ASSERT_EQ(writer->add_video_stream(video), avi::AviStatus::kOk);
  for (int f = 0; f < kFrames; ++f) {
    // Each frame is width x height bytes, 60 here; stored row kHeight - 1 - y holds picture row y,
    // so the bottom row comes first.
    std::vector<uint8_t> stored(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) stored[size_t(kHeight - 1 - y) * kWidth + x] = index_at(f, x, y);
    ASSERT_EQ(writer->write_frame(stored.data(), stored.size(), true, nullptr, 0), avi::AviStatus::kOk);
  }
  // The file must be closed before the kind opens it.
  ASSERT_EQ(writer->close(), avi::AviStatus::kOk);
}

::testing::AssertionResult shows_frame(const SourceFrame& frame, int f) {
  // The codecs must deliver 24-bit pictures at the movie's size; any other shape fails at once,
  // with the shape in the message.
  if (frame.picture.width != kWidth || frame.picture.height != kHeight || frame.picture.bits != 24)
    return ::testing::AssertionFailure() << "picture " << frame.picture.width << " x " << frame.picture.height << " at "
                                         << frame.picture.bits << " bits";
  // Compares the low 24 bits of every pixel with the palette colour of frame f's index and reports
  // the first pixel that differs.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if ((pixel(frame.picture, x, y) & 0xFFFFFF) != colour_of(index_at(f, x, y)))
        return ::testing::AssertionFailure() << "frame " << f << " pixel " << x << "," << y;
  return ::testing::AssertionSuccess();
}

TEST(AviKindVcm, FramesDecodeThroughAnInstalledCodec) {
  temp_files::TempDir dir;
  // The codecs stay installed while this object lives, which covers every read below.
  test_codecs::Installed codecs;
  ASSERT_TRUE(codecs.ok);
  const std::string name = dir.file("vcm.avi");
  write_indexed_movie(name, test_codecs::kPaletteCodec);
  KindOpen opened = open_avi_kind(request(name));
  ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
  // The movie stores 8-bit indices, but the kind reports the 24 bits the codec decodes to.
  EXPECT_EQ(opened.reader->properties().bits, 24);
  NoSkipping no_skipping;
  // Starting at frame 1 must not report any skipping; NoSkipping fails the test if it does.
  opened.reader->start_at(1, no_skipping);
  for (int f = 1; f < kFrames; ++f) {
    SourceFrame frame;
    auto outcome = opened.reader->read_frame(&frame);
    EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
    EXPECT_TRUE(shows_frame(frame, f));
    // data_size is the stored frame's byte count (60), not the size of the decoded picture.
    EXPECT_EQ(frame.data_size, uint32_t(kWidth * kHeight));
  }
}

TEST(AviKindVcm, ACodecFaultingInsideDecompressionIsReplacedByTheLastGoodFrame) {
  temp_files::TempDir dir;
  // With the flags cleared, the first crash in run 0 reports CrashedFirstTime, and the crash in
  // run 1 reports Crashed.
  vidkit::crash_flags_clear_for_testing();
  const std::string name = dir.file("crash.avi");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Installing the codecs again starts its count of decompressions again: the third faults.
    test_codecs::Installed codecs;
    ASSERT_TRUE(codecs.ok);
    // The movie is written once and read again in run 1 with freshly installed codecs.
    if (run == 0) write_indexed_movie(name, test_codecs::kCrashingCodec);
    KindOpen opened = open_avi_kind(request(name));
    ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
    NoSkipping no_skipping;
    opened.reader->start_at(0, no_skipping);
    for (int f = 0; f < kFrames; ++f) {
      SourceFrame frame;
      auto outcome = opened.reader->read_frame(&frame);
      // The third decompression faults: the reader delivers frame 1 again, and the two frames
      // after it still decode normally.
      if (f == 2) {
        EXPECT_EQ(outcome.crash.guard,
                  run == 0 ? vidkit::GuardResult::CrashedFirstTime : vidkit::GuardResult::Crashed);
        EXPECT_EQ(outcome.crash.kind, vidkit::CrashKind::Avi);
        EXPECT_TRUE(shows_frame(frame, 1));
      } else {
        EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed) << f;
        EXPECT_TRUE(shows_frame(frame, f));
      }
    }
  }
}

}  // namespace
