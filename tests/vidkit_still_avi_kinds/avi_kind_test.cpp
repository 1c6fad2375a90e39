// The frame reader's AVI kind through its reader interface, on files written by our AVI writer:
// what opens and why not, the properties, reading by position, stored sizes with the sound bytes
// per frame, palettes, 1- and 4-bit frames as 8-bit indices, and the crash guard around the
// frame decoder (a codec table whose decoder faults on a chosen frame).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "tests/vidkit_avi/avi_test_support.h"
#include "tests/vidkit_still_avi_kinds/kind_test_support.h"
#include "vidkit/input/frame_reader/kinds/avi_kind.h"

namespace {

using namespace kind_test;
using vidkit::frames::open_avi_kind;
namespace avi = vidkit::avi;

struct Movie {
  avi::BitmapFormat format;                // as stored
  std::vector<std::vector<uint8_t>> stored; // what write_frame gets, per frame
  std::vector<std::vector<uint8_t>> rows;   // the picture of each frame: bottom-up rows at `bits`
  int bits = 24;                            // depth of `rows`
  uint32_t rate = 15, scale = 1;
  uint32_t sound_samples_per_frame = 0;     // 16-bit stereo at 22050 Hz when not 0
  std::vector<bool> delta;                  // frames stored as changes to the one before
};

size_t row_bytes(int width, int bits) { return size_t(avi::dib_row_bytes(width, uint32_t(bits))); }

void write_movie(const std::string& name, const Movie& movie) {
  std::unique_ptr<avi::AviWriter> writer;
  ASSERT_EQ(avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer), avi::AviStatus::kOk);
  avi::VideoStreamSettings video;
  video.rate = movie.rate;
  video.scale = movie.scale;
  video.format = movie.format;
  ASSERT_EQ(writer->add_video_stream(video), avi::AviStatus::kOk);
  if (movie.sound_samples_per_frame) ASSERT_EQ(writer->add_sound_stream({2, 22050, 16, 0}), avi::AviStatus::kOk);
  for (size_t f = 0; f < movie.stored.size(); ++f) {
    const auto& frame = movie.stored[f];
    const bool key = f >= movie.delta.size() || !movie.delta[f];
    ASSERT_EQ(writer->write_frame(frame.data(), frame.size(), key, nullptr, 0), avi::AviStatus::kOk);
    if (movie.sound_samples_per_frame) {
      std::vector<uint8_t> sound(movie.sound_samples_per_frame * 4, 7);
      ASSERT_EQ(writer->write_sound(sound.data(), uint32_t(sound.size())), avi::AviStatus::kOk);
    }
  }
  ASSERT_EQ(writer->close(), avi::AviStatus::kOk);
}

// A movie of `frames` random pictures stored uncompressed, or run-length coded for bits 8 and 4
// with `rle` (RLE8 frames after the first as changes to the one before with `delta`).
Movie random_movie(int width, int height, int bits, int frames, bool rle = false, uint32_t seed = 5,
                   bool delta = false) {
  std::mt19937 random(seed);
  Movie movie;
  movie.bits = bits;
  std::vector<uint32_t> palette;
  if (bits <= 8) palette = avi_test::random_palette(random, 1 << bits);
  uint32_t compression = !rle ? avi::kBiRgb : bits == 8 ? avi::kBiRle8 : avi::kBiRle4;
  movie.format = avi_test::make_format(width, height, uint16_t(bits), compression, palette);
  const size_t stride = row_bytes(width, bits);
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> picture = avi_test::random_picture(random, width, height, bits, stride, bits <= 8 ? 1 << bits : 256);
    movie.rows.push_back(picture);
    if (!rle) {
      movie.stored.push_back(picture);
    } else {
      const bool as_delta = delta && bits == 8 && f > 0;
      movie.delta.push_back(as_delta);
      movie.stored.push_back(bits == 8 ? avi_test::encode_rle8(picture.data(), width, height, stride,
                                                               as_delta ? movie.rows[size_t(f - 1)].data() : nullptr)
                                       : avi_test::encode_rle4(picture.data(), width, height, stride));
    }
  }
  return movie;
}

// Pixel (x, y), y from the top, of a frame's bottom-up rows: the index for 8 bits and below,
// else blue | green << 8 | red << 16.
uint32_t expected(const Movie& movie, int frame, int x, int y) {
  const int bits = movie.bits, height = movie.format.height;
  const uint8_t* row = movie.rows[size_t(frame)].data() + size_t(height - 1 - y) * row_bytes(movie.format.width, bits);
  switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: {
      const uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
      return vidkit::picture::pack_bgra((v & 31) << 3, ((v >> 5) & 31) << 3, ((v >> 10) & 31) << 3);
    }
    case 24: return vidkit::picture::pack_bgra(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    default: return vidkit::picture::pack_bgra(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
  }
}

::testing::AssertionResult holds_frame(const SourceFrame& got, const Movie& movie, int frame) {
  const int width = movie.format.width, height = movie.format.height;
  if (got.picture.width != width || got.picture.height != height)
    return ::testing::AssertionFailure() << "size " << got.picture.width << " x " << got.picture.height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t have = movie.bits <= 8 ? got.picture.row(y)[x] : pixel(got.picture, x, y) & 0xFFFFFF;
      uint32_t want = expected(movie, frame, x, y);
      if (have != want)
        return ::testing::AssertionFailure() << "frame " << frame << " pixel " << x << "," << y << ": " << have
                                             << " instead of " << want;
    }
  if (movie.bits <= 8) {
    if (!got.brings_palette || got.picture.palette == nullptr) return ::testing::AssertionFailure() << "no palette";
    for (uint32_t i = 0; i < movie.format.colour_count; ++i) {
      const uint32_t c = movie.format.colours[i];
      const uint8_t* rgb = got.picture.palette + 3 * i;
      if (rgb[0] != ((c >> 16) & 255) || rgb[1] != ((c >> 8) & 255) || rgb[2] != (c & 255))
        return ::testing::AssertionFailure() << "palette entry " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(AviKind, OpensByNameWithTheStreamsPropertiesAndReadsFromTheFirstIndex) {
  temp_files::TempDir dir;
  Movie movie = random_movie(13, 7, 24, 6);
  movie.rate = 30000 * 3;
  movie.scale = 1001 * 3;
  write_movie(dir.file("clip.avi"), movie);

  KindOpen opened = open_avi_kind(request(dir.file("clip")));
  ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
  const auto& p = opened.reader->properties();
  EXPECT_EQ(p.format_code, uint32_t(GFILE_AVI));
  EXPECT_EQ(p.format_text, "AVI");
  EXPECT_EQ(p.opened_name, dir.file("clip.avi"));
  EXPECT_EQ(p.width, 13);
  EXPECT_EQ(p.height, 7);
  EXPECT_EQ(p.bits, 24);
  EXPECT_EQ(p.rate_numerator, 30000);
  EXPECT_EQ(p.rate_denominator, 1001);
  EXPECT_EQ(p.frame_count, 6u);
  EXPECT_FALSE(p.has_sound);
  EXPECT_FALSE(p.has_alpha);

  NoSkipping no_skipping;
  // Frames 3 and 4 (indices 2 and 3), then back to the start after a reset.
  opened.reader->start_at(2, no_skipping);
  for (int index : {2, 3}) {
    SourceFrame frame;
    auto outcome = opened.reader->read_frame(&frame);
    EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
    EXPECT_TRUE(holds_frame(frame, movie, index));
    EXPECT_EQ(frame.data_size, uint32_t(movie.stored[size_t(index)].size()));
    EXPECT_FALSE(frame.brings_palette);
  }
  opened.reader->reset();
  opened.reader->start_at(0, no_skipping);
  SourceFrame frame;
  opened.reader->read_frame(&frame);
  EXPECT_TRUE(holds_frame(frame, movie, 0));
}

TEST(AviKind, EveryDepthComesAtItsOwnBitsAndIndexedOnesAsEightBitsWithTheirPalette) {
  temp_files::TempDir dir;
  struct Case {
    const char* label;
    int bits;
    bool rle;
    int delivered_bits;
  } cases[] = {
      {"1 bit", 1, false, 8},  {"4 bits", 4, false, 8}, {"RLE4", 4, true, 8},    {"8 bits", 8, false, 8},
      {"RLE8", 8, true, 8},    {"16 bits", 16, false, 16}, {"32 bits", 32, false, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // An odd width: rows of 1- and 4-bit pictures end inside a byte.
    Movie movie = random_movie(21, 9, c.bits, 3, c.rle, uint32_t(c.bits));
    const std::string name = dir.file(std::string(c.label) + ".avi");
    write_movie(name, movie);
    KindOpen opened = open_avi_kind(request(name));
    ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
    EXPECT_EQ(opened.reader->properties().bits, c.delivered_bits);
    NoSkipping no_skipping;
    opened.reader->start_at(0, no_skipping);
    for (int f = 0; f < 3; ++f) {
      SourceFrame frame;
      opened.reader->read_frame(&frame);
      EXPECT_EQ(frame.picture.bits, c.delivered_bits);
      EXPECT_TRUE(holds_frame(frame, movie, f));
    }
  }
}

TEST(AviKind, SoundBytesPerFrameJoinTheStoredSize) {
  temp_files::TempDir dir;
  Movie movie = random_movie(16, 4, 8, 5);
  movie.sound_samples_per_frame = 1470;
  write_movie(dir.file("sound.avi"), movie);
  KindOpen opened = open_avi_kind(request(dir.file("sound.avi")));
  ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
  EXPECT_TRUE(opened.reader->properties().has_sound);
  NoSkipping no_skipping;
  opened.reader->start_at(4, no_skipping);
  SourceFrame frame;
  opened.reader->read_frame(&frame);
  EXPECT_TRUE(holds_frame(frame, movie, 4));
  // 1470 samples of 16 bits in 2 channels per frame.
  EXPECT_EQ(frame.data_size, uint32_t(16 * 4 + 1470 * 4));
}

TEST(AviKind, OutcomesOfFilesItDoesNotRead) {
  temp_files::TempDir dir;
  write_bytes(dir.file("text.avi"), std::vector<uint8_t>(300, 'x'));
  Movie unknown = random_movie(8, 8, 8, 2);
  unknown.format.compression = avi::make_fourcc('z', 'z', 'z', 'z');
  write_movie(dir.file("unknown.avi"), unknown);
  Movie still = random_movie(8, 8, 24, 2);
  write_movie(dir.file("present.avi"), still);
  struct Case {
    const char* given;
    OpenOutcome outcome;
  } cases[] = {
      {"missing", OpenOutcome::kNotThisKind},       // ".avi" appended, and no such file
      {"missing.avi", OpenOutcome::kNotThisKind},
      {"present.bin", OpenOutcome::kNotThisKind},   // an extension of its own: nothing appended
      {"text.avi", OpenOutcome::kNoStream},
      {"unknown", OpenOutcome::kNoDecoder},
      {"present", OpenOutcome::kOpened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    KindOpen opened = open_avi_kind(request(dir.file(c.given)));
    EXPECT_EQ(opened.outcome, c.outcome);
    EXPECT_EQ(opened.reader != nullptr, c.outcome == OpenOutcome::kOpened);
  }
}

TEST(AviKind, ARateOrScaleOfZeroIsLeftForTheFrameReaderToReplace) {
  temp_files::TempDir dir;
  for (auto [rate, scale] : {std::pair{0u, 1u}, std::pair{25u, 0u}}) {
    // The writer refuses such rates: the stream header is patched after writing.
    write_movie(dir.file("rate.avi"), random_movie(4, 4, 24, 1));
    std::vector<uint8_t> bytes = read_bytes(dir.file("rate.avi"));
    const size_t header = avi_test::find_id(bytes, "strh");
    ASSERT_NE(header, std::string::npos);
    avi_test::set32(bytes, header + 8 + 20, scale);
    avi_test::set32(bytes, header + 8 + 24, rate);
    write_bytes(dir.file("rate.avi"), bytes);
    KindOpen opened = open_avi_kind(request(dir.file("rate.avi")));
    ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
    EXPECT_LE(opened.reader->properties().rate_numerator, 0);
  }
}

TEST(AviKind, IndexedRowsExpandLeftmostPixelFirst) {
  struct Case {
    uint32_t bits;
    std::vector<uint8_t> row;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {1, {0xB1, 0x80}, {1, 0, 1, 1, 0, 0, 0, 1, 1}},
      {4, {0x12, 0x3F, 0xA0}, {1, 2, 3, 15, 10}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.pixels.size(), 0xEE);
    vidkit::frames::expand_indexed_row(c.row.data(), c.bits, int32_t(c.pixels.size()), out.data());
    EXPECT_EQ(out, c.pixels) << c.bits << " bits";
  }
}

// ---- crash guard ----

// The built-in codecs, plus a decoder for frames stored as 8-bit rows under 'tcrs' that faults on
// a chosen decode call.
struct FaultingDecoder {
  static inline int fault_at = 0;  // 1-based decode call that faults
  static inline int calls = 0;
  static inline int marker = 0;
  static constexpr uint32_t kFourcc = avi::make_fourcc('t', 'c', 'r', 's');
  static avi::FrameDecoder* mine() { return reinterpret_cast<avi::FrameDecoder*>(&marker); }

  static avi::FrameDecoder* open(const avi::BitmapFormat& stored, avi::BitmapFormat* output) {
    if (stored.compression != kFourcc) return avi::builtin_frame_codecs().open_decoder(stored, output);
    *output = stored;
    output->compression = avi::kBiRgb;
    return mine();
  }
  static bool decode(avi::FrameDecoder* decoder, const uint8_t* data, size_t size, bool key, const uint32_t* colours,
                     uint32_t count, uint8_t* pixels, size_t pixels_size) {
    if (++calls == fault_at) {
      std::memset(pixels, 0x33, pixels_size);  // the codec had started writing when it faulted
      vidkit::guard_raise_fault();
    }
    if (decoder != mine()) return avi::builtin_frame_codecs().decode(decoder, data, size, key, colours, count, pixels, pixels_size);
    std::memcpy(pixels, data, std::min(size, pixels_size));
    return true;
  }
  static void close(avi::FrameDecoder* decoder) {
    if (decoder != mine()) avi::builtin_frame_codecs().close_decoder(decoder);
  }
  static const avi::FrameCodecOps& ops() {
    static const avi::FrameCodecOps table = [] {
      avi::FrameCodecOps t = avi::builtin_frame_codecs();
      t.open_decoder = open;
      t.decode = decode;
      t.close_decoder = close;
      return t;
    }();
    return table;
  }
};

struct ChosenCodecs {
  ChosenCodecs() { vidkit::frames::use_avi_kind_codecs(&FaultingDecoder::ops()); }
  ~ChosenCodecs() { vidkit::frames::use_avi_kind_codecs(nullptr); }
};

TEST(AviKind, ACrashingDecoderGivesTheLastGoodPictureAndIsReportedOnceAProcess) {
  temp_files::TempDir dir;
  ChosenCodecs chosen;
  vidkit::crash_flags_clear_for_testing();
  Movie movie = random_movie(12, 5, 8, 5);
  movie.format.compression = FaultingDecoder::kFourcc;
  const std::string name = dir.file("crash.avi");
  write_movie(name, movie);
  const uint32_t file_bytes = uint32_t(read_bytes(name).size());
  NoSkipping no_skipping;

  // The third frame faults: the second is delivered again; the fourth decodes as usual.
  FaultingDecoder::fault_at = 3;
  FaultingDecoder::calls = 0;
  {
    KindOpen opened = open_avi_kind(request(name));
    ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
    opened.reader->start_at(0, no_skipping);
    const vidkit::GuardResult guards[] = {vidkit::GuardResult::Completed, vidkit::GuardResult::Completed,
                                          vidkit::GuardResult::CrashedFirstTime, vidkit::GuardResult::Completed};
    const int shown[] = {0, 1, 1, 3};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      SourceFrame frame;
      auto outcome = opened.reader->read_frame(&frame);
      EXPECT_EQ(outcome.crash.guard, guards[i]);
      EXPECT_TRUE(holds_frame(frame, movie, shown[i]));
      if (guards[i] != vidkit::GuardResult::Completed) {
        EXPECT_EQ(outcome.crash.kind, vidkit::CrashKind::Avi);
        EXPECT_TRUE(outcome.crash.send_crash_text);
        EXPECT_EQ(frame.data_size, file_bytes / 5);
      } else {
        EXPECT_EQ(frame.data_size, 12u * 5u);
      }
    }
  }
  // A fault on the very first frame: black at the source size, and no first-time report again.
  FaultingDecoder::fault_at = 1;
  FaultingDecoder::calls = 0;
  KindOpen opened = open_avi_kind(request(name));
  ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
  opened.reader->start_at(2, no_skipping);
  SourceFrame frame;
  auto outcome = opened.reader->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Crashed);
  EXPECT_EQ(frame.picture.width, 12);
  EXPECT_EQ(frame.picture.height, 5);
  EXPECT_TRUE(all_black(frame.picture));
  // A frame the index does not hold is handled like a crash of the decoder.
  opened.reader->start_at(7, no_skipping);
  outcome = opened.reader->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Crashed);
}

TEST(AviKind, AfterACrashTheNextFrameIsDecodedFromItsKeyFrameOnAFreshDecoder) {
  temp_files::TempDir dir;
  ChosenCodecs chosen;
  // Run-length frames each stored as the changes to the one before: decoding the frame after the
  // crash onto what the crashing codec left would give wrong pixels.
  Movie movie = random_movie(17, 6, 8, 6, true, 9, true);
  const std::string name = dir.file("delta.avi");
  write_movie(name, movie);
  FaultingDecoder::fault_at = 3;
  FaultingDecoder::calls = 0;
  KindOpen opened = open_avi_kind(request(name));
  ASSERT_EQ(opened.outcome, OpenOutcome::kOpened);
  NoSkipping no_skipping;
  opened.reader->start_at(0, no_skipping);
  const int shown[] = {0, 1, 1, 3, 4, 5};
  for (int i = 0; i < 6; ++i) {
    SourceFrame frame;
    auto outcome = opened.reader->read_frame(&frame);
    EXPECT_EQ(outcome.crash.guard != vidkit::GuardResult::Completed, i == 2) << i;
    EXPECT_TRUE(holds_frame(frame, movie, shown[i])) << i;
  }
}

}  // namespace
