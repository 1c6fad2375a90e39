// The DirectShow picture and sound readers under Wine, on files our own writers make: every
// frame of an uncompressed AVI compared with what was written, reading forwards, seeking back and
// restarting; its sound and a wave file byte for byte; files DirectShow refuses, with the frame
// and sound readers going on to their next kinds. Every test ends by closing its readers, which
// must release the graph's streaming thread (a hang fails the run by its time limit). GStreamer's
// error lines on standard error during refused files are expected.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "tests/vidkit_avi/avi_test_support.h"
#include "tests/vidkit_still_avi_kinds/kind_test_support.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/platform/media_types/directshow_ops.h"
#include "vidkit/input/platform/media_types/media_types.h"
#include "vidkit/input/sound/sound_source.h"
#include "vidkit/vidkit.h"

namespace {

namespace avi = vidkit::avi;
namespace media = vidkit::media;

// At 24 bits a 64-pixel row holds 192 bytes of picture, and shows_frame compares just those bytes
// of each stored row.
constexpr int kWidth = 64, kHeight = 48, kFrames = 10;
// Each frame carries 1470 samples of 4 bytes (two 16-bit channels), which is 5880 bytes, so the
// ten frames write 58800 bytes of sound.
constexpr uint32_t kSamplesPerFrame = 1470;  // 22050 Hz at 15 frames per second

// Keeps every written frame and the whole sound stream so that what the readers return can be
// compared byte for byte.
struct WrittenMovie {
  std::string name;
  std::vector<std::vector<uint8_t>> frames;  // bottom-up rows, 24 bits
  std::vector<uint8_t> sound;                // 16-bit stereo
};

// An uncompressed 24-bit AVI of random pictures at 15 frames per second with 16-bit stereo sound.
WrittenMovie write_movie(const temp_files::TempDir& dir) {
  WrittenMovie movie;
  movie.name = dir.file("movie.avi");
  // A fixed seed makes every call write the same pictures and the same sound.
  std::mt19937 random(11);
  std::unique_ptr<avi::AviWriter> writer;
  // These are EXPECT rather than ASSERT because gtest's fatal assertions return from the function
  // and only compile in functions returning void.
  EXPECT_EQ(avi::AviWriter::create(vidkit::platform_file_ops(), movie.name.c_str(), {}, {}, &writer), avi::AviStatus::kOk);
  avi::VideoStreamSettings video;
  video.rate = 15;
  video.scale = 1;
  video.format = avi_test::make_format(kWidth, kHeight, 24);
  EXPECT_EQ(writer->add_video_stream(video), avi::AviStatus::kOk);
  // Two channels at 22050 Hz and 16 bits, the format the sound test expects to read back.
  EXPECT_EQ(writer->add_sound_stream({2, 22050, 16, 0}), avi::AviStatus::kOk);
  const size_t stride = size_t(avi::dib_row_bytes(kWidth, 24));
  for (int f = 0; f < kFrames; ++f) {
    movie.frames.push_back(avi_test::random_picture(random, kWidth, kHeight, 24, stride));
    EXPECT_EQ(writer->write_frame(movie.frames.back().data(), movie.frames.back().size(), true, nullptr, 0),
              avi::AviStatus::kOk);
    // One frame's share of sound, 5880 bytes, written after each frame.
    std::vector<uint8_t> sound(kSamplesPerFrame * 4);
    for (uint8_t& b : sound) b = uint8_t(random());
    EXPECT_EQ(writer->write_sound(sound.data(), uint32_t(sound.size())), avi::AviStatus::kOk);
    // The concatenation, in write order, is what the sound reader must return.
    movie.sound.insert(movie.sound.end(), sound.begin(), sound.end());
  }
  EXPECT_EQ(writer->close(), avi::AviStatus::kOk);
  return movie;
}

// Builds a PCM wave file: a 44-byte RIFF header with a 16-byte fmt chunk, followed by the data
// chunk.
std::vector<uint8_t> wave_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size counts everything after its own 8 bytes: 4 for WAVE, 24 for the fmt chunk, 8 for
  // the data chunk's header, plus the data itself.
  avi_test::put32(out, uint32_t(36 + data.size()));
  tag("WAVE");
  tag("fmt ");
  avi_test::put32(out, 16);
  avi_test::put16(out, 1);
  avi_test::put16(out, channels);
  avi_test::put32(out, rate);
  // Bytes per second; one channel at 22050 Hz and 16 bits gives 44100.
  avi_test::put32(out, rate * channels * bits / 8);
  // Block align, the bytes in one sample frame: 2 in that mono 16-bit case.
  avi_test::put16(out, uint16_t(channels * bits / 8));
  avi_test::put16(out, bits);
  tag("data");
  avi_test::put32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Every test reaches the DirectShow functions through this table, and a missing table is recorded
// as a failure.
const media::DirectShowOps& ops() {
  const media::DirectShowOps* table = media::directshow_ops();
  EXPECT_NE(table, nullptr);
  return *table;
}

// The reader's picture equals the frame written, row for row.
::testing::AssertionResult shows_frame(const DirectShowPictureReader* r, const std::vector<uint8_t>& frame) {
  const size_t stride = size_t(avi::dib_row_bytes(kWidth, 24));
  // The reader keeps rows in stored, bottom-up order and steps back one stride per picture row, so
  // the step must be exactly minus the stride. The rows are then compared in stored order, kWidth
  // * 3 bytes each.
  if (r->row_step != -int32_t(stride)) return ::testing::AssertionFailure() << "row step " << r->row_step;
  for (int y = 0; y < kHeight; ++y)
    if (std::memcmp(r->pixels + size_t(y) * stride, frame.data() + size_t(y) * stride, size_t(kWidth) * 3) != 0)
      return ::testing::AssertionFailure() << "stored row " << y << " differs";
  return ::testing::AssertionSuccess();
}

// Used only in failure messages: it returns the index of the first written frame equal to the
// reader's picture, or -1 when none matches.
int frame_shown(const DirectShowPictureReader* r, const WrittenMovie& movie) {
  for (int f = 0; f < kFrames; ++f) {
    if (shows_frame(r, movie.frames[size_t(f)])) return f;
  }
  return -1;
}

// Compares the library's own GUID copies with the SDK's definitions byte for byte, 16 bytes each,
// and compares its size and offset constants with the SDK's struct layouts.
TEST(DirectShowIdentifiers, OurCopiesEqualThePlatformsOwn) {
  struct Case {
    const media::Guid* ours;
    const GUID* platform;
  } cases[] = {
      {&media::kMajorVideo, &MEDIATYPE_Video},         {&media::kMajorAudio, &MEDIATYPE_Audio},
      {&media::kSubtypeRgb1, &MEDIASUBTYPE_RGB1},      {&media::kSubtypeRgb4, &MEDIASUBTYPE_RGB4},
      {&media::kSubtypeRgb8, &MEDIASUBTYPE_RGB8},      {&media::kSubtypeRgb565, &MEDIASUBTYPE_RGB565},
      {&media::kSubtypeRgb555, &MEDIASUBTYPE_RGB555},  {&media::kSubtypeRgb24, &MEDIASUBTYPE_RGB24},
      {&media::kSubtypeRgb32, &MEDIASUBTYPE_RGB32},    {&media::kSubtypeArgb32, &MEDIASUBTYPE_ARGB32},
      {&media::kSubtypePcm, &MEDIASUBTYPE_PCM},        {&media::kFormatVideoInfo, &FORMAT_VideoInfo},
      {&media::kFormatVideoInfo2, &FORMAT_VideoInfo2}, {&media::kFormatMpegVideo, &FORMAT_MPEGVideo},
      {&media::kFormatMpeg2Video, &FORMAT_MPEG2Video}, {&media::kFormatWaveFormatEx, &FORMAT_WaveFormatEx},
  };
  // Streaming &c - cases prints the index of the failing case.
  for (const Case& c : cases) EXPECT_EQ(std::memcmp(c.ours->bytes, c.platform, 16), 0) << &c - cases;
  EXPECT_EQ(media::kVideoInfoSize, sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(media::kAverageFrameTimeOffset, offsetof(VIDEOINFOHEADER, AvgTimePerFrame));
  EXPECT_EQ(media::kVideoInfoBitmapOffset, offsetof(VIDEOINFOHEADER, bmiHeader));
  EXPECT_EQ(media::kWaveFormatSize, sizeof(PCMWAVEFORMAT));
}

TEST(DirectShowPictures, EveryFrameOfAnUncompressedAviAsWritten) {
  temp_files::TempDir dir;
  const WrittenMovie movie = write_movie(dir);
  DirectShowPictureReader* r = ops().open_pictures(movie.name.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, uint32_t(kWidth));
  EXPECT_EQ(r->height, uint32_t(kHeight));
  EXPECT_EQ(r->bits, 24u);
  EXPECT_EQ(r->frame_count, uint32_t(kFrames));
  // The rate is 100-nanosecond units over the average frame time: 10000000 / 666667 is 15 frames
  // per second, with 666666.67 rounded to 666667.
  EXPECT_EQ(r->rate_numerator, 10000000u);
  EXPECT_EQ(r->rate_denominator, 666667u);
  EXPECT_EQ(r->has_sound, 1u);
  EXPECT_EQ(r->has_alpha, 0u);
  // The reported size is the file's own byte count, and stored_size is that count shared among the
  // frames by integer division.
  EXPECT_EQ(r->file_size, kind_test::read_bytes(movie.name).size());
  EXPECT_EQ(r->stored_size, uint32_t(r->file_size / kFrames));
  EXPECT_NE(r->graph, nullptr);
  for (int f = 0; f < kFrames; ++f) {
    // With no seek, each fetch returns 1 and gives the next frame in written order.
    ASSERT_EQ(ops().fetch_frame(r), 1) << f;
    EXPECT_TRUE(shows_frame(r, movie.frames[size_t(f)])) << "frame " << f << " shows " << frame_shown(r, movie);
  }
  // Past the end the last picture stays.
  EXPECT_EQ(ops().fetch_frame(r), 0);
  EXPECT_TRUE(shows_frame(r, movie.frames.back()));
  ops().close_pictures(r);
}

// Writing next_frame before a fetch seeks. The steps go forward, back, one frame on, to the start,
// to the last frame and into the middle; after each fetch next_frame is one past the frame shown,
// for example 10 after frame 9.
TEST(DirectShowPictures, ForwardToFrameSixThenBackToTwoAndToTheStart) {
  temp_files::TempDir dir;
  const WrittenMovie movie = write_movie(dir);
  DirectShowPictureReader* r = ops().open_pictures(movie.name.c_str());
  ASSERT_NE(r, nullptr);
  struct Step {
    uint32_t frame;
  } steps[] = {{6}, {2}, {3}, {0}, {9}, {5}};
  for (const Step& s : steps) {
    r->next_frame = s.frame;
    ASSERT_EQ(ops().fetch_frame(r), 1) << s.frame;
    EXPECT_EQ(frame_shown(r, movie), int(s.frame));
    EXPECT_EQ(r->next_frame, s.frame + 1);
  }
  ops().close_pictures(r);
}

// Round 0 closes a reader that never fetched, while rounds 1 and 2 close after one fetch with the
// graph still running.
TEST(DirectShowPictures, ClosingWithTheStreamBlockedInTheSinkReturns) {
  temp_files::TempDir dir;
  const WrittenMovie movie = write_movie(dir);
  for (int round = 0; round < 3; ++round) {
    DirectShowPictureReader* r = ops().open_pictures(movie.name.c_str());
    ASSERT_NE(r, nullptr);
    if (round > 0) {
      ASSERT_EQ(ops().fetch_frame(r), 1);
    }
    ops().close_pictures(r);  // the streaming thread is waiting in the sink here
  }
}

TEST(DirectShowSound, TheAvisSoundTrackAsWrittenAndAgainAfterAReset) {
  temp_files::TempDir dir;
  const WrittenMovie movie = write_movie(dir);
  // The second argument picks the sound track: 0 is the movie's only one, and 2 is refused below.
  DirectShowSoundReader* s = ops().open_sound(movie.name.c_str(), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rate, 22050u);
  EXPECT_EQ(s->channels, 2u);
  EXPECT_EQ(s->bits, 16u);
  // The length is in bytes: 58800 for this movie.
  EXPECT_EQ(s->length, movie.sound.size());
  for (int pass = 0; pass < 2; ++pass) {
    // The buffer has 4096 spare bytes past the written length and is cut back to that length
    // before comparing.
    std::vector<uint8_t> got(movie.sound.size() + 4096, 0xEE);
    uint32_t total = 0, read;
    while ((read = ops().read_sound(s, got.data() + total, 5000)) > 0 && total < movie.sound.size()) total += read;
    EXPECT_EQ(total, movie.sound.size()) << "pass " << pass;
    got.resize(movie.sound.size());
    EXPECT_TRUE(got == movie.sound) << "pass " << pass;
    // After a reset, the second pass must give the same bytes again from the start.
    ASSERT_EQ(ops().reset_sound(s), 1);
  }
  ops().close_sound(s);
  // There is no second sound track.
  EXPECT_EQ(ops().open_sound(movie.name.c_str(), 2), nullptr);
}

TEST(DirectShowSound, AWaveFileThroughTheSoundReadersDirectShowKind) {
  temp_files::TempDir dir;
  // 44100 random bytes make one second of 16-bit mono sound at 22050 Hz.
  std::vector<uint8_t> samples(44100);
  std::mt19937 random(3);
  for (uint8_t& b : samples) b = uint8_t(random());
  const std::string name = dir.write("tone.wav", wave_file(1, 22050, 16, samples));
  vidkit::sound::SourceRequest request;
  request.files = &vidkit::platform_file_ops();
  request.name = name;
  // Opens the file through the sound source's DirectShow kind rather than the raw table, so the
  // reported format, text and kind are checked as well.
  vidkit::sound::OpenedSource opened = vidkit::sound::open_directshow_sound(request);
  ASSERT_EQ(opened.outcome, vidkit::sound::SourceOpenOutcome::kOpened);
  EXPECT_STREQ(opened.format_text, "DirectShow");
  EXPECT_EQ(opened.kind, uint32_t(SFILE_DIRECTSHOW));
  EXPECT_EQ(opened.format.rate, 22050u);
  EXPECT_EQ(opened.format.channels, 1u);
  EXPECT_EQ(opened.format.bits, 16u);
  EXPECT_EQ(opened.format.length, samples.size());
  std::vector<uint8_t> got(samples.size() + 1000);
  uint32_t total = 0, read;
  while (total < got.size() && (read = opened.source->read(got.data() + total, 3000)) > 0) total += read;
  EXPECT_EQ(total, samples.size());
  got.resize(samples.size());
  EXPECT_TRUE(got == samples);
}

// A 3000-byte file of 'x' and a name that is never created are each refused by the picture reader,
// the sound reader and the frame reader's DirectShow kind. The kind reports kNotThisKind, so
// detection goes on to other kinds.
TEST(DirectShowRefusals, TextAndMissingFilesOpenNothingAndDetectionGoesOn) {
  temp_files::TempDir dir;
  const std::string text = dir.write("notes.txt", std::vector<uint8_t>(3000, 'x'));
  const std::string missing = dir.file("missing.avi");
  for (const std::string& name : {text, missing}) {
    EXPECT_EQ(ops().open_pictures(name.c_str()), nullptr) << name;
    EXPECT_EQ(ops().open_sound(name.c_str(), 0), nullptr) << name;
    EXPECT_EQ(vidkit::frames::open_directshow_kind(kind_test::request(name)).outcome,
              vidkit::frames::OpenOutcome::kNotThisKind);
  }
}

// An 8-bit RLE-coded AVI, 32 x 16 with a 256-colour palette, that DirectShow must refuse and the
// general opener must give to the AVI kind.
TEST(DirectShowRefusals, AnRleAviFallsThroughToTheAviKind) {
  temp_files::TempDir dir;
  const std::string name = dir.file("rle.avi");
  std::mt19937 random(5);
  const std::vector<uint32_t> palette = avi_test::random_palette(random, 256);
  std::unique_ptr<avi::AviWriter> writer;
  ASSERT_EQ(avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer), avi::AviStatus::kOk);
  avi::VideoStreamSettings video;
  video.rate = 15;
  video.format = avi_test::make_format(32, 16, 8, avi::kBiRle8, palette);
  ASSERT_EQ(writer->add_video_stream(video), avi::AviStatus::kOk);
  // An 8-bit row of 32 pixels is 32 bytes, the stride the encoder reads the random picture with.
  const size_t stride = size_t(avi::dib_row_bytes(32, 8));
  for (int f = 0; f < 4; ++f) {
    std::vector<uint8_t> picture = avi_test::random_picture(random, 32, 16, 8, stride);
    std::vector<uint8_t> coded = avi_test::encode_rle8(picture.data(), 32, 16, stride);
    ASSERT_EQ(writer->write_frame(coded.data(), coded.size(), true, nullptr, 0), avi::AviStatus::kOk);
  }
  ASSERT_EQ(writer->close(), avi::AviStatus::kOk);

  EXPECT_EQ(ops().open_pictures(name.c_str()), nullptr);
  // The general frame reader, handed the same file, reports the AVI kind, which shows that
  // detection went past DirectShow.
  GFile* file = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr, nullptr,
                          kind_test::record_message);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->format_text, "AVI");
  GFileClose(file);
}

TEST(DirectShowKinds, TheFrameReaderReadsTheAviAsDirectShowFromItsFirstIndex) {
  temp_files::TempDir dir;
  const WrittenMovie movie = write_movie(dir);
  GFile* file = GFileOpen(movie.name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                          nullptr, kind_test::record_message);
  ASSERT_NE(file, nullptr);
  // The general opener picks DirectShow for the uncompressed movie.
  EXPECT_STREQ(file->format_text, "DirectShow");
  GFileClose(file);

  vidkit::frames::KindOpen kind = vidkit::frames::open_directshow_kind(kind_test::request(movie.name));
  ASSERT_EQ(kind.outcome, vidkit::frames::OpenOutcome::kOpened);
  const vidkit::frames::SourceProperties& p = kind.reader->properties();
  EXPECT_EQ(p.format_code, uint32_t(GFILE_DIRECTSHOW));
  EXPECT_EQ(p.width, kWidth);
  EXPECT_EQ(p.height, kHeight);
  EXPECT_EQ(p.bits, 24);
  EXPECT_EQ(p.frame_count, uint32_t(kFrames));
  EXPECT_TRUE(p.has_sound);
  kind_test::NoSkipping progress;
  // Starts at frame 4, so the reads below give frames 4, 5 and 6.
  kind.reader->start_at(4, progress);
  for (int f = 4; f < 7; ++f) {
    vidkit::frames::SourceFrame frame;
    vidkit::frames::ReadOutcome outcome = kind.reader->read_frame(&frame);
    ASSERT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
    EXPECT_FALSE(outcome.ended);
    // The picture's top row is the last stored row.
    const size_t stride = size_t(avi::dib_row_bytes(kWidth, 24));
    EXPECT_EQ(std::memcmp(frame.picture.row(0), movie.frames[size_t(f)].data() + stride * (kHeight - 1), kWidth * 3), 0)
        << f;
    // The picture's bottom row is the first stored row.
    EXPECT_EQ(std::memcmp(frame.picture.row(kHeight - 1), movie.frames[size_t(f)].data(), kWidth * 3), 0) << f;
  }
  // A reset goes back to the first frame.
  kind.reader->reset();
  kind.reader->start_at(0, progress);
  vidkit::frames::SourceFrame frame;
  kind.reader->read_frame(&frame);
  // After the reset and start_at(0), the picture's bottom row is frame 0's first stored row.
  EXPECT_EQ(std::memcmp(frame.picture.row(kHeight - 1), movie.frames[0].data(), kWidth * 3), 0);
}

}  // namespace
