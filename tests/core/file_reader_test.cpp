/*
 * Checks the file reader behind movie playback. It covers rounding of the ring size, frame reads
 * served from the read-ahead ring or straight from the file, the short tail the ring never takes,
 * and a sticky failure on a truncated file. It also covers movies embedded at an offset in another
 * file, files still open for writing, a simulated transfer rate and suspend/resume. The OpenMovie
 * helper opens the file, probes its tables, sizes and installs the ring, and closes the reader;
 * service calls fill the ring ahead of the frame reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decoder/core/movie_format.h"
#include "decoder/core/reader.h"
#include "decoder/core/timer.h"
#include "fake_clock.h"
#include "movie_builders.h"
#include "os/os.h"
#include "temp_files.h"
#include "tools/common/movie_probe.h"

namespace {

using zerva::kReadPiece;
using zerva::kReaderContinue;
using zerva::ZervaReader;

// A reader open on a movie file, with the movie's tables probed and a ring of the given size.
struct OpenMovie {
  std::unique_ptr<ZervaReader> reader = std::make_unique<ZervaReader>();
  tools::MovieProbe probe;
  // The ring the reader fills; it belongs to the test and must stay alive while the reader is
  // open.
  std::vector<uint8_t> ring;

  OpenMovie(const std::string& path, uint32_t ring_request) {
    EXPECT_TRUE(zerva::file_reader_open(reader.get(), path.c_str(), 0));
    EXPECT_EQ(tools::probe_movie(reader.get(), &probe), "");
    // The reader rounds the request, as the buffer-size test shows; a size of 0 installs no ring
    // at all.
    uint32_t size = reader->ops.buffer_size(reader.get(), ring_request);
    ring.resize(size);
    // The movie length tells the reader where reading stops. The last argument is 0 here, whereas
    // the simulated-rate test passes 65536 to hold each piece back.
    reader->ops.set_buffer(reader.get(), size ? ring.data() : nullptr, size,
                           static_cast<uint32_t>(probe.header.movie_length()), 0);
  }
  // Runs before the members are destroyed, so the reader is closed while the ring it points into
  // still exists.
  ~OpenMovie() { reader->ops.close(reader.get()); }

  // Frames are numbered from 1 in the probe view but from 0 for the reader. With continue_at, the
  // reader is told to carry on from where the previous read ended instead of being given the
  // frame's start.
  uint32_t read_frame(uint32_t n, std::vector<uint8_t>* out, bool continue_at = false) {
    out->assign(probe.view.frame_size(n), 0);
    return reader->ops.read_frame(reader.get(), n - 1,
                                  continue_at ? kReaderContinue : probe.view.frame_start(n),
                                  out->data(), static_cast<uint32_t>(out->size()));
  }

  // Each byte of a patterned movie is a function of its file offset, so a frame is checked against
  // pattern_byte of its absolute position. Only the first difference is reported.
  void expect_frame(uint32_t n, const std::vector<uint8_t>& bytes) const {
    uint32_t start = probe.view.frame_start(n);
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != movies::pattern_byte(start + i)) {
        ADD_FAILURE() << "frame " << n << " byte " << i << " differs";
        return;
      }
  }

  // Service returns the bytes it added, so this tops the ring up until a call adds nothing.
  void fill() {
    while (reader->ops.service(reader.get()) > 0) {
    }
  }
};

TEST(FileReaderTest, BufferSizeIsRoundedUpTo64K) {
  ZervaReader reader{};
  temp_files::TempDir dir;
  std::string path = dir.write("m.zrv", movies::patterned_movie(2, [](uint32_t) { return 8u; }));
  ASSERT_TRUE(zerva::file_reader_open(&reader, path.c_str(), 0));
  // Each request rounds up to a multiple of 65536, e.g. 1000000 becomes 16 pieces, 1048576.
  // 0xFFFFFFFF cannot round up within 32 bits and yields the largest multiple, 0xFFFF0000.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0}, {1, 65536}, {65536, 65536}, {65537, 131072}, {1000000, 1048576}, {0xFFFFFFFF, 0xFFFF0000}};
  for (auto [asked, given] : cases) EXPECT_EQ(reader.ops.buffer_size(&reader, asked), given) << asked;
  reader.ops.close(&reader);
}

TEST(FileReaderTest, OpenFailsForAMissingFile) {
  ZervaReader reader{};
  temp_files::TempDir dir;
  EXPECT_EQ(zerva::file_reader_open(&reader, dir.file("absent.zrv").c_str(), 0), 0);
}

TEST(FileReaderTest, SequentialFramesThroughTheRingReadEveryByteOnce) {
  temp_files::TempDir dir;
  // Frame sizes of 3000 to 8982 bytes fall across piece boundaries in every position.
  auto movie = movies::patterned_movie(60, [](uint32_t n) { return 3000u + 997u * (n % 7); });
  OpenMovie open(dir.write("m.zrv", movie), 3 * kReadPiece);
  std::vector<uint8_t> frame;
  for (uint32_t n = 1; n <= 60; ++n) {
    if (n % 5 == 1) open.fill();
    ASSERT_EQ(open.read_frame(n, &frame, n > 1), open.probe.view.frame_size(n)) << n;
    open.expect_frame(n, frame);
  }
  // The bytes read from the file add up to exactly its size, so nothing was read twice.
  EXPECT_EQ(open.reader->total_read.load(), movie.size());
  EXPECT_EQ(open.reader->highest_fill.load(), 3 * kReadPiece);
  EXPECT_EQ(open.reader->failed.load(), 0u);
}

TEST(FileReaderTest, ReadAheadSkipsInsideTheRingAndDropsItWhenBehind) {
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(40, [](uint32_t) { return 10000u; });
  OpenMovie open(dir.write("m.zrv", movie), 4 * kReadPiece);
  open.fill();
  // 4 pieces, 262144 bytes, now sit in the ring ahead of the frames.
  ASSERT_EQ(open.reader->buffered.load(), int32_t(4 * kReadPiece));
  uint32_t read_so_far = open.reader->total_read.load();

  // Frame 5 lies inside what was read ahead: no file access.
  std::vector<uint8_t> frame;
  ASSERT_EQ(open.read_frame(5, &frame), open.probe.view.frame_size(5));
  open.expect_frame(5, frame);
  // Frame 5 was served from the ring, so total_read did not move.
  EXPECT_EQ(open.reader->total_read.load(), read_so_far);
  EXPECT_EQ(open.reader->logical, open.probe.view.frame_start(6));

  // Frame 2 is behind: the ring is dropped and the file sought.
  ASSERT_EQ(open.read_frame(2, &frame), open.probe.view.frame_size(2));
  open.expect_frame(2, frame);
  // Frame 2 precedes the ring's contents, so it was read straight from the file: total_read grows
  // by exactly its size and the ring is emptied.
  EXPECT_EQ(open.reader->total_read.load(), read_so_far + frame.size());
  EXPECT_EQ(open.reader->buffered.load(), 0);

  // Frame 30 lies beyond what was read: dropped and sought too.
  open.fill();
  // At 10000 bytes per frame, frame 30 starts past the 262144 bytes in the ring, so it is also
  // read directly.
  ASSERT_EQ(open.read_frame(30, &frame), open.probe.view.frame_size(30));
  open.expect_frame(30, frame);
  EXPECT_EQ(open.reader->buffered.load(), 0);
  // The following frame continues from where frame 30 ended.
  ASSERT_EQ(open.read_frame(31, &frame, true), open.probe.view.frame_size(31));
  open.expect_frame(31, frame);
}

TEST(FileReaderTest, TheLastPieceShorterThan64KIsReadByTheFrameReads) {
  temp_files::TempDir dir;
  // After the 88-byte header and index: two whole pieces and 40000 bytes.
  auto movie = movies::patterned_movie(10, [](uint32_t n) { return n < 10 ? 17000u : 18072u; });
  // Nine frames of 17000 plus one of 18072 make 171072 bytes, i.e. 88 + 131072 + 40000.
  ASSERT_EQ(movie.size(), 88u + 2 * kReadPiece + 40000);
  OpenMovie open(dir.write("m.zrv", movie), 8 * kReadPiece);
  EXPECT_EQ(open.reader->ops.service(open.reader.get()), int32_t(kReadPiece));
  EXPECT_EQ(open.reader->ops.service(open.reader.get()), int32_t(kReadPiece));
  // The 40000-byte tail is shorter than a piece, so service never fetches it even though the
  // 8-piece ring has room.
  EXPECT_EQ(open.reader->ops.service(open.reader.get()), 0);
  EXPECT_EQ(open.reader->full_level.load(), 2 * kReadPiece) << "as full as it gets";
  std::vector<uint8_t> frame;
  for (uint32_t n = 1; n <= 10; ++n) {
    ASSERT_EQ(open.read_frame(n, &frame, true), open.probe.view.frame_size(n));
    open.expect_frame(n, frame);
    EXPECT_EQ(open.reader->ops.service(open.reader.get()), 0);
  }
  EXPECT_EQ(open.reader->total_read.load(), movie.size());
}

TEST(FileReaderTest, ATruncatedFileSetsTheStickyFailedFlag) {
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(20, [](uint32_t) { return 20000u; });
  movie.resize(movie.size() - 50000);
  OpenMovie open(dir.write("m.zrv", movie), 2 * kReadPiece);
  std::vector<uint8_t> frame;
  uint32_t n = 1;
  for (; n <= 20; ++n) {
    open.fill();
    // Stops at the first frame that comes back short, where the missing 50000 bytes begin.
    if (open.read_frame(n, &frame, true) < open.probe.view.frame_size(n)) break;
    open.expect_frame(n, frame);
  }
  ASSERT_LE(n, 20u);
  EXPECT_EQ(open.reader->failed.load(), 1u);
  EXPECT_EQ(open.reader->ops.service(open.reader.get()), 0);
  // Once failed is set, even frame 1, which lies wholly within the file, delivers nothing.
  EXPECT_EQ(open.read_frame(1, &frame), 0u) << "nothing is delivered after a failure";
  EXPECT_EQ(open.reader->failed.load(), 1u);
}

TEST(FileReaderTest, AMovieInsideAnotherFileIsReadFromItsHandle) {
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(5, [](uint32_t) { return 1000u; });
  std::vector<uint8_t> file(12345 + movie.size(), 0xEE);
  std::copy(movie.begin(), movie.end(), file.begin() + 12345);
  std::string path = dir.write("prog.exe", file);
  os::FileHandle handle = os::file_open_read(path.c_str(), false);
  ASSERT_NE(handle, os::kNoFile);
  // The reader takes the handle's current position as the start of the movie, which base_offset
  // then shows.
  ASSERT_TRUE(os::file_seek(handle, 12345));
  {
    ZervaReader reader{};
    ASSERT_TRUE(zerva::file_reader_open(&reader, reinterpret_cast<const void*>(handle),
                                        zerva::kOpenFileHandle));
    EXPECT_EQ(reader.base_offset, 12345u);
    tools::MovieProbe probe;
    EXPECT_EQ(tools::probe_movie(&reader, &probe), "");
    std::vector<uint8_t> frame(probe.view.frame_size(3));
    // Reader frame index 2 is probe frame 3.
    ASSERT_EQ(reader.ops.read_frame(&reader, 2, probe.view.frame_start(3), frame.data(),
                                    static_cast<uint32_t>(frame.size())), frame.size());
    EXPECT_EQ(frame[0], movies::pattern_byte(probe.view.frame_start(3)));
    reader.ops.close(&reader);
  }
  // The caller's handle is still open.
  uint8_t byte = 0;
  ASSERT_TRUE(os::file_seek(handle, 0));
  EXPECT_EQ(os::file_read(handle, &byte, 1), 1);
  EXPECT_EQ(byte, 0xEE);
  os::file_close(handle);

  ZervaReader reader{};
  // A path ending in "|12345" opens the same embedded movie by name.
  EXPECT_EQ(tools::open_movie_file(path + "|12345", &reader), "");
  tools::MovieProbe probe;
  EXPECT_EQ(tools::probe_movie(&reader, &probe), "");
  reader.ops.close(&reader);
}

TEST(FileReaderTest, AFileBeingWrittenStillOpens) {
  temp_files::TempDir dir;
  // The writing handle stays open while the reader opens and probes the same file.
  os::FileHandle writer = os::file_create(dir.file("growing.zrv").c_str());
  ASSERT_NE(writer, os::kNoFile);
  auto movie = movies::patterned_movie(2, [](uint32_t) { return 8u; });
  os::file_write(writer, movie.data(), static_cast<uint32_t>(movie.size()));
  ZervaReader reader{};
  EXPECT_TRUE(zerva::file_reader_open(&reader, dir.file("growing.zrv").c_str(), 0));
  tools::MovieProbe probe;
  EXPECT_EQ(tools::probe_movie(&reader, &probe), "");
  reader.ops.close(&reader);
  os::file_close(writer);
}

TEST(FileReaderTest, SimulatedRateHoldsEachPieceBack) {
  testing_clock::ScopedFakeClock fake;
  QELTimerRead();
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(30, [](uint32_t) { return 10000u; });
  OpenMovie open(dir.write("m.zrv", movie), 2 * kReadPiece);
  // A rate of 65536 makes each 65536-byte piece cost 1000 ms of simulated time.
  open.reader->ops.set_buffer(open.reader.get(), open.ring.data(), 2 * kReadPiece,
                              static_cast<uint32_t>(movie.size()), 65536);
  // Each time slice given up passes a millisecond.
  open.reader->yield = [](ZervaReader*) { testing_clock::fake_clock().advance_ms(1); };
  uint32_t before = QELTimerRead();
  ASSERT_EQ(open.reader->ops.service(open.reader.get()), int32_t(kReadPiece));
  EXPECT_GE(QELTimerRead() - before, 1000u);
  EXPECT_LE(QELTimerRead() - before, 1002u);
  // A read that was already slow owes nothing more.
  open.reader->simulation_debt = -1500;
  before = QELTimerRead();
  ASSERT_EQ(open.reader->ops.service(open.reader.get()), int32_t(kReadPiece));
  EXPECT_EQ(QELTimerRead() - before, 0u);
  // The debt of -1500 absorbs the piece's 1000 ms, so there is no wait and -500 remains.
  EXPECT_EQ(open.reader->simulation_debt, -500);
}

TEST(FileReaderTest, SuspendStopsServiceAndResumeCanServeAtOnce) {
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(30, [](uint32_t) { return 10000u; });
  OpenMovie open(dir.write("m.zrv", movie), 2 * kReadPiece);
  ZervaReader* r = open.reader.get();
  // Suspending answers 1, and from then on service does nothing.
  EXPECT_EQ(r->ops.suspend_resume(r, zerva::kReaderSuspend | zerva::kReaderWaitOrServe), 1u);
  EXPECT_EQ(r->ops.service(r), 0);
  EXPECT_EQ(r->ops.suspend_resume(r, zerva::kReaderResume | zerva::kReaderWaitOrServe), 0u);
  // Resuming with kReaderWaitOrServe answered 0 and had already served one piece before returning.
  EXPECT_EQ(r->buffered.load(), int32_t(kReadPiece));
}

}  // namespace
