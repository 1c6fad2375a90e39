// The frame reader end to end: detection on files the tests write, Zerva pixels against the
// decoder's own copy, conversions from synthetic sources of every depth, 8-bit output,
// skipping texts, the crash guard, reset, cancel and lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/frame_reader/detection.h"
#include "vidkit/input/frame_reader/frame_reader.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::frames;
namespace fs = std::filesystem;
using vidkit::CrashKind;

// ---- messages ----

struct Message {
  // One recorded callback message: the text, with a null pointer stored as an empty string, and
  // the severity the reader passed.
  std::string text;
  uint32_t severity;
};
// Every message the readers send, in the order sent. SetUp clears it before each test, and tests
// clear it again so that counts belong to one open or one call.
std::vector<Message> g_messages;
uint32_t g_progress_answer = 0;       // answer to progress texts
uint32_t g_cancel_after_progress = 0; // nonzero: answer 1 from this progress text on (1-based)
// Counts only progress texts that contain " frame ". It is compared 1-based with
// g_cancel_after_progress, so a value of 3 answers 0 twice and then 1 from the third such text on.
uint32_t g_progress_count = 0;

// Every reader opened here gets this callback. The answer matters only for per-frame progress
// texts: 1 from the chosen count on (the tests expect the reader to treat that as cancel),
// otherwise g_progress_answer. Every other message gets 0.
uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  g_messages.push_back({text != nullptr ? text : "", severity});
  if (severity == VIDKIT_PROGRESS && std::strstr(text, " frame ") != nullptr) {
    ++g_progress_count;
    if (g_cancel_after_progress != 0 && g_progress_count >= g_cancel_after_progress) return 1;
    return g_progress_answer;
  }
  return 0;
}

// Matches by substring and keeps the recording order. Tests use it both to count texts and to
// check the severity of the first match.
std::vector<Message> messages_with(const std::string& part) {
  std::vector<Message> found;
  for (const Message& m : g_messages)
    if (m.text.find(part) != std::string::npos) found.push_back(m);
  return found;
}

// ---- files ----

class TempFolder {
 public:
  // The process id and a static counter name the folder, so each fixture instance in one run gets
  // a fresh, empty folder.
  TempFolder() {
    static int counter = 0;
    path_ = fs::temp_directory_path() / ("frame_reader_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  // The error_code overload of remove_all does not throw, so a folder that cannot be removed never
  // throws from a destructor.
  ~TempFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  // Returns a string rather than a path so tests can join it to text and pass c_str() straight to
  // the C interface.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// ASSERT_NE here returns only from this helper; the test goes on and fails later when it opens the
// file. An empty vector still creates a zero-length file.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Each movie frame n is test-sequence frame 7n with n's digits drawn on it, so neighbouring frames
// differ and a wrong frame index shows up in a pixel comparison.
zrvenc::BgraPicture movie_picture(uint32_t n, uint32_t width, uint32_t height) {
  zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n * 7, width, height);
  zrvenc::draw_text(picture, 2, 2, std::to_string(n), 2, 0xFFFFFFFFu);
  return picture;
}

// A Zerva movie of `frames` frames of the test sequence.
std::vector<uint8_t> zerva_movie(uint32_t width, uint32_t height, uint32_t frames, uint32_t rate = 30,
                                 bool alpha = false) {
  // A key frame every 10 frames means the 12- and 24-frame movies mix key frames with frames that
  // depend on earlier ones.
  zrvenc::EncoderSettings settings{
      .width = width, .height = height, .rate_numerator = rate, .quality = 90, .key_interval = 10, .alpha = alpha};
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::BgraPicture picture = movie_picture(n, width, height);
    zrvenc::FrameSpec frame;
    // The row step is width*4 bytes. The test expects an empty string back from encode for every
    // frame.
    EXPECT_EQ(encoder.encode(picture.bytes.data(), size_t{width} * 4, &frame), "");
    movie.frames.push_back(std::move(frame));
  }
  return zrvenc::write_movie(movie);
}

// A PCM wave file: rate, channels, 16-bit samples, `data_bytes` bytes of sound.
std::vector<uint8_t> wave_file(uint32_t rate, uint16_t channels, uint32_t data_bytes) {
  // Builds the 44-byte PCM wave header by hand, little-endian. For example, 22050 Hz stereo gives
  // a byte rate of 22050*2*2 = 88200 and a block size of 4.
  std::vector<uint8_t> bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data
  // chunk header, which is 36, plus the sound bytes.
  put32(36 + data_bytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  // Format tag 1 is plain PCM. The chunk length of 16 just before it is the fixed size of this fmt
  // body.
  put16(1);
  put16(channels);
  put32(rate);
  put32(rate * channels * 2);
  put16(channels * 2);
  put16(16);
  tag("data");
  put32(data_bytes);
  // The sound itself is zeros. With data_bytes 0 the file has a header and no samples, which the
  // detection table expects to fail.
  bytes.resize(bytes.size() + data_bytes, 0);
  return bytes;
}

// The decoder's own pictures of a movie file: decode, copy whole 32-bit pictures, next.
std::vector<std::vector<uint32_t>> decoder_pictures(const std::string& path, bool alpha = false) {
  std::vector<std::vector<uint32_t>> pictures;
  // The reference opens the movie directly with the decoder, bypassing the frame reader, so the
  // reader's output can be compared with it pixel for pixel.
  ZervaMovie* movie = vidkit::open_zerva_movie(path.c_str(), kZervaNoReadingThread | (alpha ? kZervaAlpha : 0));
  EXPECT_NE(movie, nullptr) << ZervaGetError();
  if (movie == nullptr) return pictures;
  // One buffer of width*height pixels is reused for every frame. push_back stores a copy of it
  // each time.
  std::vector<uint32_t> picture(size_t{movie->width} * movie->height);
  for (uint32_t n = 0; n < movie->frame_count; ++n) {
    EXPECT_EQ(ZervaDecodeFrame(movie), 0u);
    // The destination pitch is passed in bytes (width*4). The last argument adds the top bit only
    // for the first frame.
    vidkit::copy_zerva_frame(movie, picture.data(), int32_t(movie->width * 4), movie->height, 0, 0,
                             5 | (n == 0 ? 0x80000000u : 0));
    // Without alpha the fourth byte is cleared, because the reader clears it unless
    // GFILE_KEEP_ALPHA is given (see the alpha test).
    if (!alpha)
      for (uint32_t& p : picture) p &= 0x00FFFFFFu;
    pictures.push_back(picture);
    // Advances only after the copy, so picture n is taken from decoded frame n.
    ZervaNextFrame(movie);
  }
  ZervaClose(movie);
  return pictures;
}

// Deleter for GFilePointer. Readers close when the pointer leaves scope or is reset, and
// unique_ptr never calls the deleter for a null pointer, so failed opens need no handling.
struct GFileCloser {
  void operator()(GFile* file) const { GFileClose(file); }
};
using GFilePointer = std::unique_ptr<GFile, GFileCloser>;

// Every GFileOpen argument except the name, flags and first and last frame is left at the values
// used throughout these tests. The messages go to record_message.
GFilePointer open_simple(const std::string& name, uint32_t flags = 0, int32_t first = 0, int32_t last = 0) {
  return GFilePointer(GFileOpen(name.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, first, last, 0, 0, 256, 0, 0, 0,
                                nullptr, nullptr, record_message));
}

// Reads one frame with contrast 0, brightness 100 and factor 1.0. Brightness 100 leaves the
// picture unchanged (the chain test shows 150 changes it). A zero return, as on cancel or failure,
// gives false.
bool get(GFile* file) { return GFileGet(file, 0, 0, 0, 100, 1.0f, 0) != 0; }

// The delivered 32-bit frame, rows of frame width pixels.
std::vector<uint32_t> delivered(const GFile* file) {
  // Copies frame_width pixels from each row and skips any padding up to output_pitch. A
  // 3-pixel-wide frame with a 16-byte pitch yields 3 pixels per row.
  std::vector<uint32_t> pixels(size_t(file->frame_width) * file->frame_height);
  for (uint32_t y = 0; y < file->frame_height; ++y)
    std::memcpy(&pixels[size_t(y) * file->frame_width], file->output_buffer + size_t(y) * file->output_pitch,
                size_t(file->frame_width) * 4);
  return pixels;
}

// Every test starts with no messages, neutral progress answers and cleared crash flags. Without
// this, the once-per-process crash warning and any leftover cancel setting would leak from one
// test into the next.
class FrameReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    g_progress_answer = 0;
    g_cancel_after_progress = 0;
    g_progress_count = 0;
    vidkit::crash_flags_clear_for_testing();
  }
  // A new temporary folder for each test, removed with everything in it when the fixture is
  // destroyed.
  TempFolder folder_;
};

// ---- detection ----

// An AVI file with a PCM sound stream and no video: 8000 Hz, 16-bit stereo, `bytes` of sound.
void write_sound_only_avi(const std::string& name, uint32_t bytes) {
  // The writer is created through the platform file operations and closed explicitly so the AVI is
  // complete on disk before any reader opens it. Each ASSERT returns from the helper on failure.
  std::unique_ptr<vidkit::avi::AviWriter> writer;
  ASSERT_EQ(vidkit::avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer),
            vidkit::avi::AviStatus::kOk);
  vidkit::avi::SoundStreamSettings settings;
  settings.channels = 2;
  settings.samples_per_second = 8000;
  settings.bits_per_sample = 16;
  ASSERT_EQ(writer->add_sound_stream(settings), vidkit::avi::AviStatus::kOk);
  const std::vector<uint8_t> sound(bytes, 0x11);
  ASSERT_EQ(writer->write_sound(sound.data(), bytes), vidkit::avi::AviStatus::kOk);
  ASSERT_EQ(writer->close(), vidkit::avi::AviStatus::kOk);
}

TEST_F(FrameReaderTest, DetectionTable) {
  write_bytes(folder_ / "movie.zrv", zerva_movie(32, 16, 3));
  // 8000 Hz, 2 channels and 2 bytes per sample give 32000 bytes per second, so 96000 bytes is
  // three seconds.
  write_sound_only_avi(folder_ / "voice.avi", 8000 * 4 * 3);  // three seconds
  write_bytes(folder_ / "sound.wav", wave_file(22050, 2, 22050 * 4 * 2));  // two seconds
  write_bytes(folder_ / "silence.wav", wave_file(22050, 2, 0));
  write_bytes(folder_ / "junk.dat", std::vector<uint8_t>(100, 0x5A));
  write_bytes(folder_ / "bad.zrv", std::vector<uint8_t>(300, 0));
  // frames is checked as both total_frames and output_frame_count. A sound-only input counts 15
  // frames per second plus one: 2 s gives 31 and 3 s gives 46.
  struct Case {
    const char* given;
    bool opens;
    uint32_t format_code;
    const char* format_text;
    const char* stored;  // the name field's file name
    uint32_t frames;
  } cases[] = {
      {"movie.zrv", true, GFILE_ZERVA, "Zerva", "movie.zrv", 3},
      {"movie", true, GFILE_ZERVA, "Zerva", "movie.zrv", 3},  // ".zrv" appended to a bare name
      {"sound.wav", true, GFILE_SOUND_ONLY, "Sound-only", "sound.wav", 31},  // 2 s x 15 + 1
      {"sound", true, GFILE_SOUND_ONLY, "Sound-only", "sound.wav", 31},
      {"voice.avi", true, GFILE_SOUND_ONLY, "Sound-only", "voice.avi", 46},  // no video: the sound reader's
      {"voice", true, GFILE_SOUND_ONLY, "Sound-only", "voice.avi", 46},
      {"silence.wav", false, 0, "", "", 0},  // no sound: no frames
      {"junk.dat", false, 0, "", "", 0},     // nothing knows it
      {"bad.zrv", false, 0, "", "", 0},
      {"missing.zrv", false, 0, "", "", 0},  // an extension and no such file
      {"missing", false, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Cleared for each case so that the single expected "Error opening: " message belongs to this
    // name alone.
    g_messages.clear();
    const std::string name = folder_ / c.given;
    GFilePointer file = open_simple(name);
    if (!c.opens) {
      EXPECT_EQ(file, nullptr);
      const auto errors = messages_with("Error opening: ");
      ASSERT_EQ(errors.size(), 1u);
      // The error names the full path exactly as given, even for a bare name that had no extension
      // added.
      EXPECT_EQ(errors[0].text, "Error opening: " + name);
      EXPECT_EQ(errors[0].severity, uint32_t{VIDKIT_ERROR});
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->format_code, c.format_code);
    EXPECT_STREQ(file->format_text, c.format_text);
    // name holds the file actually found, so a bare "movie" is stored as "movie.zrv" inside the
    // folder.
    EXPECT_EQ(std::string(file->name), folder_ / c.stored);
    EXPECT_EQ(file->total_frames, c.frames);
    EXPECT_EQ(file->output_frame_count, c.frames);
    // file_size is the size on disk of the stored file, not of the name that was given.
    EXPECT_EQ(file->file_size, fs::file_size(folder_ / c.stored));
  }
}

// A sound-only input delivers 4 x 4 pictures at 8 bits and 15 frames per second. The first frame
// is 16 pixels, all zero.
TEST_F(FrameReaderTest, SoundOnlyDeliversBlankPictures) {
  write_bytes(folder_ / "s.wav", wave_file(8000, 1, 8000 * 2));
  GFilePointer file = open_simple(folder_ / "s.wav");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->source_width, 4u);
  EXPECT_EQ(file->source_height, 4u);
  EXPECT_EQ(file->source_bits, 8u);
  EXPECT_EQ(file->has_sound, 1u);
  EXPECT_EQ(file->file_rate_numerator, 15);
  EXPECT_EQ(file->file_rate_denominator, 1);
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(delivered(file.get()), std::vector<uint32_t>(16, 0));
}

TEST_F(FrameReaderTest, LongNamesAreCutInTheRecordOnly) {
  // The folder path plus 150 characters and ".zrv" is longer than 127 characters. The file must
  // still open under its full name while the name field keeps only the first 127.
  const std::string long_name(150, 'n');
  write_bytes(folder_ / (long_name + ".zrv"), zerva_movie(16, 16, 2));
  GFilePointer file = open_simple(folder_ / long_name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::strlen(file->name), 127u);
  EXPECT_EQ(std::string(file->name), (folder_ / (long_name + ".zrv")).substr(0, 127));
}

// A raw frame file of 8-bit frames: a palette record, then one pixel record per frame.
std::vector<uint8_t> raw_file(uint32_t width, uint32_t height, uint32_t frames, int32_t rate_value) {
  // Layout: the four-byte tag, then frame count, width, height, the rate value (signed, cast) and
  // a zero word. After that come a 768-byte palette and, for each frame, a word of 1 followed by
  // width*height index bytes.
  std::vector<uint8_t> bytes = {'R', 'A', 'W', 'B'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  put32(frames);
  put32(width);
  put32(height);
  put32(uint32_t(rate_value));
  put32(0);
  // Byte i of the palette is i/3, so entry k is (k,k,k). The list test relies on entry 100 being
  // 100.
  for (int i = 0; i < 768; ++i) bytes.push_back(uint8_t(i / 3));
  for (uint32_t n = 0; n < frames; ++n) {
    put32(1);
    // Index of pixel i in frame n is n*16+i, truncated to a byte. For example, frame 1 of a 4 x 2
    // clip holds indices 16..23.
    for (uint32_t i = 0; i < width * height; ++i) bytes.push_back(uint8_t(n * 16 + i));
  }
  return bytes;
}

void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_F(FrameReaderTest, DetectionOfListsNumberedNamesAndRawFiles) {
  write_bytes(folder_ / "a.zrv", zerva_movie(16, 16, 3));
  write_bytes(folder_ / "clip.raw", raw_file(8, 4, 5, -100));
  for (int n = 1; n <= 3; ++n) write_bytes(folder_ / ("shot0" + std::to_string(n) + ".raw"), raw_file(4, 4, 2, -100));
  // The list holds a comment line, a blank line and an entry ending in " /S2". a.zrv (3 frames)
  // from its second frame gives 2, and clip.raw adds 5, for 7 in all. The upper-case ".LST" must
  // still be detected.
  write_text(folder_ / "two.LST", "# two inputs\n" + folder_ / "a.zrv" + " /S2\n\n" + folder_ / "clip.raw" + "\n");
  write_text(folder_ / "empty.lst", "# nothing\n");
  // The second entry does not exist, so the whole list fails to open with one "Error opening: "
  // message.
  write_text(folder_ / "broken.lst", folder_ / "a.zrv" + "\n" + folder_ / "none.zrv" + "\n");
  struct Case {
    std::string given;
    bool opens;
    uint32_t format_code;
    const char* format_text;
    uint32_t frames;
    const char* error;
  } cases[] = {
      {"clip.raw", true, GFILE_RAW, "", 5, nullptr},
      {"clip", true, GFILE_RAW, "", 5, nullptr},
      {"two.LST", true, GFILE_LIST, "List", 2 + 5, nullptr},
      {"shot??.raw", true, GFILE_LIST, "List", 3 * 2, nullptr},
      {"empty.lst", false, 0, "", 0, "No files in the list file."},
      {"broken.lst", false, 0, "", 0, "Error opening: "},
      {"missing.lst", false, 0, "", 0, "Error opening: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    g_messages.clear();
    GFilePointer file = open_simple(folder_ / c.given);
    if (!c.opens) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(messages_with(c.error).size(), 1u);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->format_code, c.format_code);
    EXPECT_STREQ(file->format_text, c.format_text);
    EXPECT_EQ(file->output_frame_count, c.frames);
    // Each promised frame must actually be delivered, including frames from every entry of a list.
    for (uint32_t n = 0; n < c.frames; ++n) ASSERT_TRUE(get(file.get()));
  }
}

TEST_F(FrameReaderTest, ListsNestedTooDeeply) {
  write_bytes(folder_ / "a.zrv", zerva_movie(16, 16, 1));
  // list1 names the movie, list k names list k-1: eight levels open, nine do not.
  write_text(folder_ / "list1.lst", folder_ / "a.zrv" + "\n");
  // list k names list k-1, so list8 is eight levels deep and list9 is nine.
  for (int k = 2; k <= 9; ++k)
    write_text(folder_ / ("list" + std::to_string(k) + ".lst"), folder_ / ("list" + std::to_string(k - 1) + ".lst") + "\n");
  GFilePointer file = open_simple(folder_ / "list8.lst");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(get(file.get()));
  // The first reader is closed and the messages are cleared, so only list9's open is counted
  // below.
  file.reset();
  g_messages.clear();
  EXPECT_EQ(open_simple(folder_ / "list9.lst"), nullptr);
  ASSERT_EQ(messages_with("List files nested too deeply.").size(), 1u);
  EXPECT_EQ(messages_with("List files nested too deeply.")[0].severity, uint32_t{VIDKIT_ERROR});
}

TEST_F(FrameReaderTest, ListFramesInEightBits) {
  // Raw entries keep their indices and palettes; a list of a raw file and itself.
  write_bytes(folder_ / "clip.raw", raw_file(4, 2, 2, -100));
  write_text(folder_ / "l.lst", folder_ / "clip.raw" + "\n" + folder_ / "clip.raw" + " /S2\n");
  // Flags 1 asks for 8-bit output; the eight-bit source test below expects true_colour_output 0
  // with it.
  GFilePointer file = open_simple(folder_ / "l.lst", 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->output_frame_count, 3u);
  // The first entry gives clip frames 0 and 1 (first index 0 and 16). The second entry with /S2
  // starts at clip frame 2, so it also shows 16.
  const uint8_t first_index[] = {0, 16, 16};
  for (uint8_t index : first_index) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(file->output_buffer[0], index);
    // Row 1, column 3 of a 4-wide picture is pixel 7, so its index is the frame's first index plus
    // 7.
    EXPECT_EQ(file->output_buffer[file->output_pitch + 3], index + 7);
    EXPECT_EQ(file->output_palette[100][0], 100);
  }
}

// ---- Zerva pixels ----

TEST_F(FrameReaderTest, ZervaFramesAreTheDecodersPictures) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(48, 32, 12));
  const auto reference = decoder_pictures(path);
  ASSERT_EQ(reference.size(), 12u);
  GFilePointer file = open_simple(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->source_width, 48u);
  EXPECT_EQ(file->source_height, 32u);
  EXPECT_EQ(file->source_bits, 32u);
  // 48 is already a multiple of 4, so rows are exactly 48*4 = 192 bytes with no padding.
  EXPECT_EQ(file->output_pitch, 48u * 4);
  for (uint32_t n = 0; n < 12; ++n) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(delivered(file.get()), reference[n]) << "frame " << n + 1;
    EXPECT_GT(file->frame_data_size, 0u);
  }
  // Past the end the last picture is delivered again.
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(delivered(file.get()), reference[11]);
  // Repeating the last picture reads nothing more from the source: the count stays at 12.
  EXPECT_EQ(file->source_frames_read, 12u);

  // Reset: the same pictures from the first frame.
  GFileReset(file.get());
  // Reset zeroes the read count, and the next three calls must decode from the first frame again.
  EXPECT_EQ(file->source_frames_read, 0u);
  for (uint32_t n = 0; n < 3; ++n) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(delivered(file.get()), reference[n]) << "after reset, frame " << n + 1;
  }
}

// Unchanged 32-bit frames go straight into the output buffer; frames through a chain step go
// through the reader's own picture. Switching between the two, dropping frames and a window
// wider than the picture must all deliver the decoder's pictures.
TEST_F(FrameReaderTest, ZervaFramesInPlaceAndThroughTheChainAlternate) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(48, 32, 24));
  const auto reference = decoder_pictures(path);
  ASSERT_EQ(reference.size(), 24u);
  // Frame window 52 x 32: four black columns right of the picture, rows of 208 bytes.
  GFilePointer file(GFileOpen(path.c_str(), 0, 0, 0, 15, 1, 0, 0, 0, 0, 52, 32, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                              nullptr, record_message));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->output_pitch, 52u * 4);
  // Output frame k shows source frame 2k; brightness 150 runs the chain for that read only.
  const int32_t brightness[] = {100, 100, 150, 100, 150, 150, 100, 100, 150, 100, 100, 100};
  for (uint32_t k = 0; k < 12; ++k) {
    SCOPED_TRACE("output frame " + std::to_string(k));
    ASSERT_TRUE(GFileGet(file.get(), 0, 0, 0, brightness[k], 1.0f, 0) != 0);
    const std::vector<uint32_t> frame = delivered(file.get());
    std::vector<uint32_t> picture;
    for (uint32_t y = 0; y < 32; ++y) {
      // Takes the 48 picture columns of each 52-wide row. The loop that follows checks the 4 extra
      // columns are black.
      picture.insert(picture.end(), frame.begin() + y * 52, frame.begin() + y * 52 + 48);
      for (uint32_t x = 48; x < 52; ++x) ASSERT_EQ(frame[y * 52 + x], 0u) << "outside the picture";
    }
    // Brightness 100 must match the decoder exactly, whichever path the previous frame took.
    // Brightness 150 only has to differ, which proves the chain ran.
    if (brightness[k] == 100)
      EXPECT_EQ(picture, reference[2 * k]);
    else
      EXPECT_NE(picture, reference[2 * k]) << "the chain ran";
  }
  // After a reset the second output frame is source frame 2 again, so the 2k mapping restarts from
  // zero.
  GFileReset(file.get());
  ASSERT_TRUE(get(file.get()));
  ASSERT_TRUE(get(file.get()));
  std::vector<uint32_t> frame = delivered(file.get()), picture;
  for (uint32_t y = 0; y < 32; ++y) picture.insert(picture.end(), frame.begin() + y * 52, frame.begin() + y * 52 + 48);
  EXPECT_EQ(picture, reference[2]) << "after reset";
}

TEST_F(FrameReaderTest, ZervaAlphaIsKeptOnlyWhenAsked) {
  const std::string path = folder_ / "alpha.zrv";
  write_bytes(path, zerva_movie(32, 32, 2, 30, true));
  const auto with_alpha = decoder_pictures(path, true);
  GFilePointer file = open_simple(path, GFILE_KEEP_ALPHA);
  ASSERT_NE(file, nullptr);
  // has_alpha comes from the movie itself and keep_alpha from the open flag.
  EXPECT_EQ(file->has_alpha, 1u);
  EXPECT_EQ(file->keep_alpha, 1u);
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(delivered(file.get()), with_alpha[0]);
  bool some_alpha = false;
  // Checks that the reference really has nonzero alpha, so the comparison above could fail if
  // alpha were dropped.
  for (uint32_t p : with_alpha[0]) some_alpha = some_alpha || (p >> 24) != 0;
  EXPECT_TRUE(some_alpha);
  // Assigning a new reader closes the previous one through the deleter.
  file = open_simple(path);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(get(file.get()));
  auto cleared = with_alpha[0];
  for (uint32_t& p : cleared) p &= 0x00FFFFFFu;
  EXPECT_EQ(delivered(file.get()), cleared) << "the fourth byte is cleared without keep alpha";

  write_bytes(folder_ / "plain.zrv", zerva_movie(16, 16, 1));
  // A movie without alpha reports has_alpha 0 even when GFILE_KEEP_ALPHA is given.
  file = open_simple(folder_ / "plain.zrv", GFILE_KEEP_ALPHA);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->has_alpha, 0u);
}

TEST_F(FrameReaderTest, SkippingLeadingZervaFrames) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(32, 32, 8));
  const auto reference = decoder_pictures(path);
  // Output at twice the rate: skipped frame i shows as output frame 2i + 1.
  GFilePointer file(GFileOpen(path.c_str(), 0, 0, 0, 60, 1, 0, 0, 0, 0, 0, 0, 4, 6, 0, 0, 256, 0, 0, 0, nullptr,
                              "Reading", record_message));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->source_frame_count, 3u);
  EXPECT_EQ(file->output_frame_count, 6u);
  ASSERT_TRUE(get(file.get()));
  const auto skipping = messages_with("Skipping frame");
  ASSERT_EQ(skipping.size(), 3u);
  // Skip texts use output numbering at the doubled rate: source indices 0, 1, 2 become output
  // frames 1, 3, 5. Only the first has severity 1.
  const char* texts[] = {"Skipping frame 1...", "Skipping frame 3...", "Skipping frame 5..."};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(skipping[i].text, texts[i]);
    EXPECT_EQ(skipping[i].severity, i == 0 ? 1u : 0u);
  }
  EXPECT_EQ(delivered(file.get()), reference[3]);
  const auto progress = messages_with("Reading frame");
  ASSERT_EQ(progress.size(), 1u);
  // Source index 3 is output frame 2*3+1 = 7. The title passed at open replaces the word before
  // "frame".
  EXPECT_EQ(progress[0].text, "Reading frame 7 of 12...");
  // The rest of the range, each source frame twice.
  const int expected[] = {3, 4, 4, 5, 5};
  for (int n : expected) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(delivered(file.get()), reference[size_t(n)]);
  }
  // Reset skips again.
  g_messages.clear();
  GFileReset(file.get());
  ASSERT_TRUE(get(file.get()));
  // Reset goes through the same three skip texts again before the first frame.
  EXPECT_EQ(messages_with("Skipping frame").size(), 3u);
  EXPECT_EQ(delivered(file.get()), reference[3]);
}

TEST_F(FrameReaderTest, CancelByAnsweringTheProgressText) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(16, 16, 5));
  GFilePointer file = open_simple(path);
  ASSERT_NE(file, nullptr);
  // The third per-frame progress text answers 1, so the third call is cancelled and returns false.
  g_cancel_after_progress = 3;
  EXPECT_TRUE(get(file.get()));
  EXPECT_TRUE(get(file.get()));
  EXPECT_FALSE(get(file.get()));
  // Only the two completed calls count as delivered.
  EXPECT_EQ(file->output_frames_delivered, 2u) << "a cancelled call delivers nothing";
  const auto progress = messages_with("Processing frame");
  ASSERT_EQ(progress.size(), 3u);
  // With no title given, progress texts read "Processing frame n of 5...".
  EXPECT_EQ(progress[0].text, "Processing frame 1 of 5...");
  EXPECT_EQ(progress[2].text, "Processing frame 3 of 5...");
}

TEST_F(FrameReaderTest, ScalingAndPlacementOfAZervaMovie) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(64, 32, 2));
  const auto reference = decoder_pictures(path);
  // x = -10 with a window as wide as the picture: a 10-pixel black band at the left.
  GFilePointer file(GFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, -10, 4, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                              nullptr, record_message));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(get(file.get()));
  const auto frame = delivered(file.get());
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // Columns 0 to 9 and rows 28 to 31 have no source pixel behind them and must be black.
      const uint32_t expected = x < 10 || y >= 28 ? 0 : reference[0][size_t(y + 4) * 64 + (x - 10)];
      ASSERT_EQ(frame[size_t(y) * 64 + x], expected) << x << ", " << y;
    }
  }
  // Halved with the box filter: the picture chain's own result on the decoder's picture.
  file.reset(GFileOpen(path.c_str(), GFILE_BOX_FILTER, 0, 0, 0, 0, -1500, -1500, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0,
                       0, nullptr, nullptr, record_message));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->scaled_width, 32u);
  EXPECT_EQ(file->scaled_height, 16u);
  EXPECT_EQ(file->source_bits, 32u);
  // The box filter flag must show up as filter_kind 2, the same value the reference chain is given
  // below.
  EXPECT_EQ(file->filter_kind, 2u);
  EXPECT_EQ(file->open_flags, GFILE_BOX_FILTER);
  ASSERT_TRUE(get(file.get()));
  // The first get has created the first resampler.
  EXPECT_NE(file->resamplers[0], nullptr);
  vidkit::picture::PictureChain chain;
  vidkit::picture::PictureView source, result;
  source.start = reinterpret_cast<const uint8_t*>(reference[0].data());
  source.row_step = 64 * 4;
  source.width = 64;
  source.height = 32;
  vidkit::picture::ChainOptions options;
  options.filter_kind = 2;
  // Runs the picture chain directly on the decoder's picture with the same filter kind. This gives
  // the exact pixels the reader must produce at 32 x 16.
  ASSERT_TRUE(vidkit::picture::run_picture_chain(&chain, source, 32, 16, options, &result));
  const auto halved = delivered(file.get());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      uint32_t want;
      std::memcpy(&want, result.row(y) + x * 4, 4);
      // The reader's output has its fourth byte cleared without keep alpha, so the reference is
      // masked the same way.
      ASSERT_EQ(halved[size_t(y) * 32 + x], want & 0x00FFFFFFu) << x << ", " << y;
    }
  // The chain built by run_picture_chain is destroyed here, after its result has been read.
  vidkit::picture::destroy_picture_chain(&chain);
}

TEST_F(FrameReaderTest, TooLargeScalingFailsTheOpen) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(64, 32, 1));
  // This scale value on the width alone must make the open itself fail, with exactly one "too
  // large" message.
  GFilePointer file(GFileOpen(path.c_str(), 0, 0, 0, 0, 0, -1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                              nullptr, record_message));
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(messages_with("The scaled picture is too large.").size(), 1u);
}

// ---- synthetic sources ----

struct SyntheticPicture {
  // Defaults describe a 32-bit 1 x 1 picture. Tests that set only width and bytes rely on the
  // 32-bit depth and a height of 1.
  int32_t bits = 32;
  int32_t width = 1, height = 1;
  std::vector<uint8_t> bytes;
  // Read only for 8-bit pictures, where it needs 768 bytes (256 RGB triples).
  std::vector<uint8_t> palette;  // 768 bytes for 8 bits
};

// A source of pictures given by the test. It cannot seek; it crashes (through the guard's seam)
// on the reads listed.
class SyntheticSource final : public SourceReader {
 public:
  // Properties come from the first picture, so the list must not be empty, and every picture is
  // assumed to share its size and depth. The frame count is the number of pictures.
  SyntheticSource(std::vector<SyntheticPicture> pictures, Fraction rate, std::vector<uint32_t> crash_reads = {})
      : pictures_(std::move(pictures)), crash_reads_(std::move(crash_reads)) {
    properties_.format_code = GFILE_RAW;
    properties_.width = pictures_[0].width;
    properties_.height = pictures_[0].height;
    properties_.bits = pictures_[0].bits;
    properties_.rate_numerator = rate.numerator;
    properties_.rate_denominator = rate.denominator;
    properties_.frame_count = uint32_t(pictures_.size());
    properties_.opened_name = "synthetic";
  }
  // Reports each skipped index to the progress object, then continues from first_index. starts
  // records every start so tests can see that a reset restarts at the same place.
  void start_at(uint32_t first_index, SkipProgress& progress) override {
    for (uint32_t i = 0; i < first_index; ++i) progress.skipping(i);
    next_ = first_index;
    starts.push_back(first_index);
  }
  // reads_ counts calls from 1 and does not restart on reset. A call whose number is in
  // crash_reads_ raises a fault under the guard, returns the crash, and consumes that picture's
  // index.
  ReadOutcome read_frame(SourceFrame* frame) override {
    ReadOutcome outcome;
    ++reads_;
    for (uint32_t crash : crash_reads_) {
      if (crash != reads_) continue;
      outcome.crash.guard = vidkit::guarded_call(CrashKind::Stills, [](void*) { vidkit::guard_raise_fault(); }, nullptr);
      outcome.crash.kind = CrashKind::Stills;
      // The replacement: the last good picture, as it was.
      frame->picture = last_;
      ++next_;
      return outcome;
    }
    // Indices past the end are clamped to the last picture, so reads beyond the list repeat it.
    const SyntheticPicture& p = pictures_[std::min<size_t>(next_, pictures_.size() - 1)];
    indices_read.push_back(next_);
    ++next_;
    frame->picture.start = p.bytes.data();
    frame->picture.bits = p.bits;
    frame->picture.width = p.width;
    frame->picture.height = p.height;
    // No row padding: a 3-wide 24-bit picture has 9-byte rows and a 2-wide 32-bit one has 8-byte
    // rows.
    frame->picture.row_step = intptr_t(p.width) * p.bits / 8;
    if (p.bits == 8) {
      frame->picture.palette = p.palette.data();
      frame->brings_palette = true;
    }
    frame->data_size = uint32_t(p.bytes.size());
    // The view points into pictures_, which lives as long as the source, so a later crash can
    // return it.
    last_ = frame->picture;
    return outcome;
  }
  // Rewinds only the picture index. The crash schedule keeps counting.
  void reset() override { next_ = 0; }

  // Public so tests can check the source's calls after ownership has moved into the reader.
  std::vector<uint32_t> starts;
  std::vector<uint32_t> indices_read;

 private:
  std::vector<SyntheticPicture> pictures_;
  std::vector<uint32_t> crash_reads_;
  uint32_t next_ = 0;
  uint32_t reads_ = 0;
  vidkit::picture::PictureView last_;
};

// Arguments for the synthetic and list tests: the name "synthetic", the given flags and
// record_message as callback. Tests change individual fields on the returned copy.
OpenArguments synthetic_arguments(uint32_t flags = 0) {
  OpenArguments arguments;
  arguments.name = "synthetic";
  arguments.flags = flags;
  arguments.callback = record_message;
  arguments.frames_to_analyse = 65536;
  return arguments;
}

// One 2 x 2 picture per frame, its pixels numbered by frame.
std::vector<SyntheticPicture> numbered_pictures(int count) {
  std::vector<SyntheticPicture> pictures;
  for (int n = 0; n < count; ++n) {
    SyntheticPicture p;
    p.width = 2;
    p.height = 2;
    p.bits = 32;
    p.bytes.resize(16, 0);
    for (int i = 0; i < 4; ++i) {
      p.bytes[size_t(i) * 4] = uint8_t(n);
      p.bytes[size_t(i) * 4 + 1] = uint8_t(i);
    }
    pictures.push_back(p);
  }
  return pictures;
}

TEST_F(FrameReaderTest, RateConversionPicksSourceFrames) {
  struct Case {
    const char* what;
    int32_t in_n, in_d, out_n, out_d;
    int frames;
    std::vector<uint32_t> shown;  // source index of each output frame
  } cases[] = {
      {"30 to 15 takes every other frame", 30, 1, 15, 1, 10, {0, 2, 4, 6, 8}},
      {"30 to 60 shows each frame twice", 30, 1, 60, 1, 3, {0, 0, 1, 1, 2, 2}},
      {"25 to 10", 25, 1, 10, 1, 10, {0, 2, 5, 7}},
      {"same rate", 0, 0, 0, 0, 4, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenArguments arguments = synthetic_arguments();
    // The input rate given here overrides the 30/1 the source reports.
    arguments.input_rate_numerator = c.in_n;
    arguments.input_rate_denominator = c.in_d;
    arguments.output_rate_numerator = c.out_n;
    arguments.output_rate_denominator = c.out_d;
    auto source = std::make_unique<SyntheticSource>(numbered_pictures(c.frames), Fraction{30, 1});
    GFilePointer file(open_frame_reader(std::move(source), arguments));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->output_frame_count, c.shown.size());
    for (uint32_t index : c.shown) {
      ASSERT_TRUE(get(file.get()));
      EXPECT_EQ(file->output_buffer[0], index);
    }
    // Every further frame repeats the last without reading.
    const uint32_t read = file->source_frames_read;
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(file->output_buffer[0], c.shown.back());
    EXPECT_EQ(file->source_frames_read, read);
  }
}

TEST_F(FrameReaderTest, InvalidRatesAreWarnedAbout) {
  OpenArguments arguments = synthetic_arguments();
  // A negative output rate is ignored with a warning. The source reports 0/1, so the reader falls
  // back to 15 frames per second for both rates.
  arguments.output_rate_numerator = -25;
  arguments.output_rate_denominator = 1;
  GFilePointer file(open_frame_reader(std::make_unique<SyntheticSource>(numbered_pictures(3), Fraction{0, 1}), arguments));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->file_rate_numerator, 15);
  EXPECT_EQ(file->output_rate_numerator, 15);
  ASSERT_EQ(messages_with("Ignoring a frame rate that is not positive.").size(), 1u);
  ASSERT_EQ(messages_with("The input has no valid frame rate; 15 frames per second is used.").size(), 1u);
  // The first message containing "frame rate" is a warning.
  EXPECT_EQ(messages_with("frame rate")[0].severity, uint32_t{VIDKIT_WARNING});
}

TEST_F(FrameReaderTest, TrueColourFromEveryDepth) {
  // One 3 x 2 picture per depth holding the same colours; bottom row reversed.
  const uint32_t colours[6] = {0x000000, 0xF80800, 0x0010F8, 0x808080, 0xFFFFFF, 0x08F010};  // 0xRRGGBB
  struct Depth {
    int32_t bits;
    bool keep_alpha;
  } depths[] = {{8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
  for (const Depth& depth : depths) {
    SCOPED_TRACE(std::to_string(depth.bits) + (depth.keep_alpha ? " bits keeping alpha" : " bits"));
    SyntheticPicture p;
    p.bits = depth.bits;
    p.width = 3;
    p.height = 2;
    p.palette.assign(768, 0);
    for (int i = 0; i < 6; ++i) {
      const uint32_t c = colours[i];
      const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
      switch (depth.bits) {
        case 8:
          // The 8-bit picture uses indices 10 to 15, and those palette entries hold the colours.
          p.bytes.push_back(uint8_t(i + 10));
          p.palette[size_t(i + 10) * 3] = r;
          p.palette[size_t(i + 10) * 3 + 1] = g;
          p.palette[size_t(i + 10) * 3 + 2] = b;
          break;
        case 16: {
          // 5-5-5 packing keeps the top five bits of each channel. So the expected colour is
          // masked with 0xF8F8F8, and of these six only white changes (to 0xF8F8F8).
          const uint32_t v = uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
          p.bytes.insert(p.bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
          break;
        }
        case 24:
          // 24- and 32-bit pixels are stored as blue, green, red. 32-bit adds a fourth byte of
          // 0x40+i, which must reach the output only with keep alpha.
          p.bytes.insert(p.bytes.end(), {b, g, r});
          break;
        default:
          p.bytes.insert(p.bytes.end(), {b, g, r, uint8_t(0x40 + i)});
      }
    }
    auto source = std::make_unique<SyntheticSource>(std::vector<SyntheticPicture>{p}, Fraction{15, 1});
    GFilePointer file(open_frame_reader(std::move(source), synthetic_arguments(depth.keep_alpha ? GFILE_KEEP_ALPHA : 0)));
    ASSERT_NE(file, nullptr);
    // A width of 3 is rounded up to 4 pixels of 4 bytes, giving a 16-byte pitch.
    EXPECT_EQ(file->output_pitch, 16u) << "width rounded up to 4, times 4";
    ASSERT_TRUE(get(file.get()));
    for (int i = 0; i < 6; ++i) {
      uint32_t pixel;
      std::memcpy(&pixel, file->output_buffer + size_t(i / 3) * 16 + size_t(i % 3) * 4, 4);
      uint32_t expected = colours[i];
      if (depth.bits == 16) expected &= 0xF8F8F8;
      if (depth.keep_alpha) expected |= uint32_t(0x40 + i) << 24;
      EXPECT_EQ(pixel, expected) << "pixel " << i;
    }
  }
}

TEST_F(FrameReaderTest, EightBitSourcesKeepTheirIndicesAndPalette) {
  SyntheticPicture p;
  p.bits = 8;
  p.width = 4;
  p.height = 2;
  p.bytes = {0, 5, 200, 255, 17, 17, 3, 9};
  p.palette.resize(768);
  for (size_t i = 0; i < 768; ++i) p.palette[i] = uint8_t(i * 7);
  auto source = std::make_unique<SyntheticSource>(std::vector<SyntheticPicture>{p, p}, Fraction{15, 1});
  // Flags 1: the output is 8-bit, its pitch is the 4-pixel width, and the source's indices and
  // palette are copied unchanged.
  GFilePointer file(open_frame_reader(std::move(source), synthetic_arguments(1)));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->true_colour_output, 0u);
  EXPECT_EQ(file->output_pitch, 4u);
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(std::vector<uint8_t>(file->output_buffer, file->output_buffer + 8), p.bytes);
  EXPECT_EQ(std::memcmp(file->output_palette, p.palette.data(), 768), 0);
}

TEST_F(FrameReaderTest, AnAnalysisReaderThatDoesNotOpenStopsTheFrame) {
  // Frames of four colours; every analysis finds them exactly (reserve mode 2: all 256 slots).
  std::vector<SyntheticPicture> pictures;
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 0, 252}, {40, 200, 80}, {12, 12, 12}};
  for (int n = 0; n < 6; ++n) {
    SyntheticPicture p;
    p.width = 4;
    p.height = 1;
    for (int i = 0; i < 4; ++i) {
      const uint8_t* c = colours[(i + n) % 4];
      p.bytes.insert(p.bytes.end(), {c[2], c[1], c[0], 0});
    }
    pictures.push_back(p);
  }
  // The analysis reader is a second reader on the same input: a real file here.
  OpenArguments arguments = synthetic_arguments(1);
  arguments.reserve_mode = 2;
  arguments.frames_to_analyse = 2;
  arguments.palette_colour_count = 256;
  auto source = std::make_unique<SyntheticSource>(pictures, Fraction{15, 1});
  // Without a file behind the name the analysis reader cannot be opened.
  GFilePointer file(open_frame_reader(std::move(source), arguments));
  ASSERT_NE(file, nullptr);
  // The reader opens, but the first get fails and reports the palette-file error once.
  EXPECT_FALSE(get(file.get()));
  ASSERT_EQ(messages_with("Error opening palette graphics file.").size(), 1u);
}

TEST_F(FrameReaderTest, EightBitOutputOfAZervaMovie) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(32, 32, 6));
  const auto reference = decoder_pictures(path);
  // Palette mode 0 + 1, analysis every 3 frames, the whole palette computed.
  GFilePointer file(GFileOpen(path.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 256, 0, 2, 2, nullptr,
                              nullptr, record_message));
  ASSERT_NE(file, nullptr);
  for (int n = 0; n < 6; ++n) {
    ASSERT_TRUE(get(file.get())) << "frame " << n + 1;
    // Every delivered index stands for a colour close to the decoder's pixel.
    uint64_t error = 0;
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        const uint8_t index = file->output_buffer[y * file->output_pitch + x];
        const uint32_t want = reference[size_t(n)][y * 32 + x];
        const int dr = int(file->output_palette[index][0]) - int((want >> 16) & 255);
        const int dg = int(file->output_palette[index][1]) - int((want >> 8) & 255);
        const int db = int(file->output_palette[index][2]) - int(want & 255);
        error += uint64_t(dr * dr + dg * dg + db * db);
      }
    }
    EXPECT_LT(error / 1024, 200u) << "mean squared colour error of frame " << n + 1;
  }
  // Analysis every three frames over six frames means analyses at frames 1 and 4, each sending
  // three progress texts.
  EXPECT_EQ(messages_with("Analyzing colors in frame").size(), 6u) << "two analyses of three frames";
  EXPECT_EQ(messages_with("Analyzing colors in frame 1 of 6...").size(), 1u);
  EXPECT_EQ(messages_with("Analyzing colors in frame 4 of 6...").size(), 1u);
}

TEST_F(FrameReaderTest, PaletteFromAPaletteFile) {
  const std::string path = folder_ / "m.zrv", palette_file = folder_ / "p.zrv";
  write_bytes(path, zerva_movie(32, 32, 3));
  write_bytes(palette_file, zerva_movie(16, 16, 2));
  GFilePointer file(GFileOpen(path.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                              palette_file.c_str(), nullptr, record_message));
  ASSERT_NE(file, nullptr);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(get(file.get()));
  // The palette comes from the two frames of the palette file, analysed once, not from the movie.
  EXPECT_EQ(messages_with("Analyzing colors in frame").size(), 2u) << "the palette file's two frames, once";
  file.reset(GFileOpen(path.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2,
                       (folder_ / "none.zrv").c_str(), nullptr, record_message));
  ASSERT_NE(file, nullptr);
  // A missing palette file still lets the open succeed; the first get fails with one error.
  EXPECT_FALSE(get(file.get()));
  EXPECT_EQ(messages_with("Error opening palette graphics file.").size(), 1u);
}

TEST_F(FrameReaderTest, ContrastIsLimitedTo128) {
  auto frame_with_contrast = [&](int32_t contrast) {
    SyntheticPicture p;
    p.width = 4;
    // A 4 x 1 32-bit picture of mixed values. Contrast 200 must behave like 128 and contrast 100
    // must not.
    p.bytes = {10, 100, 126, 0, 127, 128, 129, 0, 200, 250, 40, 0, 0, 255, 140, 0};
    GFilePointer file(open_frame_reader(std::make_unique<SyntheticSource>(std::vector<SyntheticPicture>{p}, Fraction{15, 1}),
                                        synthetic_arguments()));
    EXPECT_TRUE(GFileGet(file.get(), 0, 0, contrast, 100, 1.0f, 0));
    return delivered(file.get());
  };
  EXPECT_EQ(frame_with_contrast(200), frame_with_contrast(128));
  EXPECT_NE(frame_with_contrast(100), frame_with_contrast(128));
}

TEST_F(FrameReaderTest, BestPaletteOnASecondReader) {
  const std::string path = folder_ / "m.zrv";
  write_bytes(path, zerva_movie(32, 32, 5));
  // The analysis reader a tool opens: 8-bit frames, two frames per analysis, every slot computed.
  GFilePointer analysis(GFileOpen(path.c_str(), 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 256, 0, 2, 2, nullptr,
                                  "Analyzing colors in", record_message));
  ASSERT_NE(analysis, nullptr);
  uint8_t palette[768] = {};
  // With two frames per analysis, each successful call is expected to return 2.
  EXPECT_EQ(GFileBestPalette(analysis.get(), palette, nullptr, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0), 2);
  int used = 0;
  // Counts palette entries that are not pure black.
  for (int i = 0; i < 256; ++i) used += palette[i * 3] | palette[i * 3 + 1] | palette[i * 3 + 2] ? 1 : 0;
  EXPECT_GT(used, 100) << "a movie of many colours fills the palette";
  EXPECT_EQ(GFileBestPalette(analysis.get(), palette, nullptr, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0), 2);
  // Five frames cover two full analyses. The third call runs out after one frame and is expected
  // to return 0x10000.
  EXPECT_EQ(GFileBestPalette(analysis.get(), palette, nullptr, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0),
            0x10000) << "the source ends during the third analysis";
  const auto progress = messages_with("Analyzing colors in frame");
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress[0].severity, 1u);
  // The count in the progress text is the five frames of the source.
  EXPECT_EQ(progress[4].text, "Analyzing colors in frame 5 of 5...");
  // Cancelled in its progress text: 0.
  GFileReset(analysis.get());
  g_progress_answer = 1;
  // After a reset, answering 1 to the progress text cancels the analysis, and the call returns 0.
  EXPECT_EQ(GFileBestPalette(analysis.get(), palette, nullptr, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0), 0);
}

TEST_F(FrameReaderTest, AZervaReadFailureEndsTheSource) {
  const std::string whole = folder_ / "whole.zrv", cut = folder_ / "cut.zrv";
  std::vector<uint8_t> bytes = zerva_movie(32, 32, 4);
  write_bytes(whole, bytes);
  const auto reference = decoder_pictures(whole);
  // Cutting the last 64 bytes leaves an incomplete movie. If the decoder refuses it at open, the
  // test is skipped rather than failed.
  bytes.resize(bytes.size() - 64);
  write_bytes(cut, bytes);
  GFilePointer file = open_simple(cut);
  if (file == nullptr) GTEST_SKIP() << "the decoder refuses the cut movie at open";
  std::vector<std::vector<uint32_t>> frames;
  for (int n = 0; n < 5; ++n) {
    ASSERT_TRUE(get(file.get()));
    frames.push_back(delivered(file.get()));
  }
  const auto failures = messages_with("Error reading the input file.");
  ASSERT_EQ(failures.size(), 1u) << "sent once";
  EXPECT_EQ(failures[0].severity, uint32_t{VIDKIT_WARNING});
  // The decoder's read-ahead meets the cut at once: the source ends with its first read, and the
  // same picture stands for every frame promised.
  const uint32_t read = file->source_frames_read;
  EXPECT_LT(read, 4u);
  // Frames after the last real read repeat it. For example, with one read, frames 2 to 5 all equal
  // frame 1.
  for (size_t n = read; n < frames.size(); ++n) EXPECT_EQ(frames[n], frames[read - 1]) << "frame " << n + 1;
}

TEST_F(FrameReaderTest, CrashesAreReportedOnceAndThePreviousFrameRepeats) {
  // Reads 2 and 4 crash. Read 1 gives picture 0, read 2 repeats it and uses up index 1, read 3
  // gives 2, read 4 repeats 2 and read 5 gives 4.
  auto source = std::make_unique<SyntheticSource>(numbered_pictures(5), Fraction{15, 1}, std::vector<uint32_t>{2, 4});
  GFilePointer file(open_frame_reader(std::move(source), synthetic_arguments()));
  ASSERT_NE(file, nullptr);
  const uint8_t shown[] = {0, 0, 2, 2, 4};
  for (uint8_t index : shown) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(file->output_buffer[0], index);
  }
  const auto first = messages_with("Crashed while reading this file (possibly corrupted)!!");
  // The long warning is sent once per process, which the fixture makes per test by clearing the
  // crash flags.
  ASSERT_EQ(first.size(), 1u) << "once per process";
  EXPECT_EQ(first[0].text,
            "Crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work around "
            "the crash.");
  EXPECT_EQ(first[0].severity, uint32_t{VIDKIT_WARNING});
  const auto crash = messages_with("Crash while reading input file...");
  ASSERT_EQ(crash.size(), 2u);
  // The short progress text is sent for every crash, two here.
  EXPECT_EQ(crash[0].severity, uint32_t{VIDKIT_PROGRESS});
  // A second reader in the same process: no kind text again.
  g_messages.clear();
  auto again = std::make_unique<SyntheticSource>(numbered_pictures(2), Fraction{15, 1}, std::vector<uint32_t>{1});
  file.reset(open_frame_reader(std::move(again), synthetic_arguments()));
  ASSERT_TRUE(get(file.get()));
  // The first read crashes, so there is no good picture yet and the frame is black.
  EXPECT_EQ(file->output_buffer[0], 0) << "black before the first good picture";
  EXPECT_TRUE(messages_with("possibly corrupted").empty());
  EXPECT_EQ(messages_with("Crash while reading input file...").size(), 1u);
}

TEST_F(FrameReaderTest, CrashTextsOfEveryKind) {
  const std::pair<CrashKind, const char*> kinds[] = {
      {CrashKind::Avi, "Windows crashed while reading this AVI file (possibly corrupted)!!"},
      {CrashKind::QuickTime, "QuickTime crashed while reading this file (possibly corrupted)!!"},
      {CrashKind::DirectShow, "DirectShow crashed while reading this file (possibly corrupted)!!"},
      {CrashKind::SkarnSkipping, "Crashed while reading this Skarn file (possibly corrupted)!!"},
      {CrashKind::SkarnReading, "Crashed while reading this Skarn file (possibly corrupted)!!"},
      {CrashKind::ZervaSkipping, "Crashed while reading this Zerva file (possibly corrupted)!!"},
      {CrashKind::ZervaReading, "Crashed while reading this Zerva file (possibly corrupted)!!"},
      {CrashKind::Rla, "Crashed while reading this RLA file (possibly corrupted)!!"},
      {CrashKind::Stills, "Crashed while reading this file (possibly corrupted)!!"},
  };
  for (const auto& [kind, start] : kinds)
    EXPECT_EQ(std::string(crash_text(kind)),
              std::string(start) + "\n\nThe QEL Video Tools will attempt to work around the crash.");
}

TEST_F(FrameReaderTest, ResetStartsTheSourceAgain) {
  auto owned = std::make_unique<SyntheticSource>(numbered_pictures(6), Fraction{15, 1});
  SyntheticSource* source = owned.get();
  OpenArguments arguments = synthetic_arguments();
  // first_frame 3 makes the reader start the source at index 2.
  arguments.first_frame = 3;
  GFilePointer file(open_frame_reader(std::move(owned), arguments));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(get(file.get()));
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(file->output_buffer[0], 3);
  GFileReset(file.get());
  // Reset clears the output buffer and the delivered count before any new read.
  EXPECT_EQ(file->output_buffer[0], 0) << "the output buffer is cleared";
  EXPECT_EQ(file->output_frames_delivered, 0u);
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(file->output_buffer[0], 2);
  // The reset started the source again at the same index, through start_at rather than the
  // source's reset.
  EXPECT_EQ(source->starts, (std::vector<uint32_t>{2, 2}));
}

// ---- lists ----

class VectorWalk final : public vidkit::list::ListWalk {
 public:
  explicit VectorWalk(std::vector<vidkit::list::ListEntry> entries) : entries_(std::move(entries)) {}
  // Returns the entries in order. At the end it returns kEnd and rewinds itself, so the next pass
  // starts from the first entry again.
  vidkit::list::ListStep next(vidkit::list::ListEntry* entry, std::string*) override {
    if (next_ >= entries_.size()) {
      next_ = 0;
      return vidkit::list::ListStep::kEnd;
    }
    *entry = entries_[next_++];
    return vidkit::list::ListStep::kEntry;
  }
  void rewind() override { next_ = 0; }

 private:
  std::vector<vidkit::list::ListEntry> entries_;
  size_t next_ = 0;
};

std::unique_ptr<VectorWalk> walk_of(std::vector<std::pair<std::string, int32_t>> names) {
  std::vector<vidkit::list::ListEntry> entries;
  // Each pair is an entry name and its first frame; 0 starts at the beginning.
  for (auto& [name, first] : names) {
    vidkit::list::ListEntry entry;
    entry.name = name;
    entry.first = first;
    entries.push_back(entry);
  }
  return std::make_unique<VectorWalk>(entries);
}

TEST_F(FrameReaderTest, ListsReadTheirEntriesInTurn) {
  const std::string big = folder_ / "big.zrv", small = folder_ / "small.zrv";
  write_bytes(big, zerva_movie(32, 32, 3));
  write_bytes(small, zerva_movie(16, 16, 4));
  const auto big_frames = decoder_pictures(big);
  const auto small_frames = decoder_pictures(small);
  OpenArguments arguments = synthetic_arguments();
  arguments.name = "the list";
  // big from the start gives 3 frames, small from frame 3 gives its last 2, and big from frame 3
  // gives 1: 6 in all.
  GFilePointer file(open_list(walk_of({{big, 0}, {small, 3}, {big, 3}}), arguments));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->format_code, uint32_t{GFILE_LIST});
  EXPECT_STREQ(file->format_text, "List");
  // The frame is as large as the largest entry. Smaller entries sit at the top left with black
  // around them.
  EXPECT_EQ(file->frame_width, 32) << "the largest entry";
  EXPECT_EQ(file->frame_height, 32u);
  EXPECT_EQ(file->output_frame_count, 3u + 2u + 1u);
  // file_size adds every entry's size, so big counts twice.
  EXPECT_EQ(file->file_size, 2 * fs::file_size(big) + fs::file_size(small));
  // One "Opening " message per entry at open, including the repeated file.
  EXPECT_EQ(messages_with("Opening ").size(), 3u);
  EXPECT_EQ(messages_with("Opening ")[0].text, "Opening " + big + "...");

  auto window = [&](const std::vector<uint32_t>& picture, uint32_t side) {
    // Pads a side x side picture into the 32 x 32 frame at the top left and fills the rest with
    // zeros.
    std::vector<uint32_t> expected(32 * 32, 0);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) expected[y * 32 + x] = picture[y * side + x];
    return expected;
  };
  const std::vector<std::vector<uint32_t>> expected = {
      window(big_frames[0], 32),  window(big_frames[1], 32),   window(big_frames[2], 32),
      window(small_frames[2], 16), window(small_frames[3], 16), window(big_frames[2], 32)};
  for (size_t n = 0; n < expected.size(); ++n) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(delivered(file.get()), expected[n]) << "list frame " << n + 1
                                                  << " (a smaller entry leaves no trace of a larger one)";
  }
  // Reset, then skip into the second entry.
  GFileReset(file.get());
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(delivered(file.get()), expected[0]);

  file.reset(nullptr);
  // List frame 5 lies in the second entry, so only list frames 5 and 6 remain.
  arguments.first_frame = 5;
  file.reset(open_list(walk_of({{big, 0}, {small, 3}, {big, 3}}), arguments));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->source_frame_count, 2u);
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(delivered(file.get()), expected[4]);
  ASSERT_TRUE(get(file.get()));
  EXPECT_EQ(delivered(file.get()), expected[5]);
}

TEST_F(FrameReaderTest, ListFailures) {
  const std::string movie = folder_ / "m.zrv";
  write_bytes(movie, zerva_movie(16, 16, 2));
  OpenArguments arguments = synthetic_arguments();
  // An empty walk fails with the same message an empty list file gives.
  EXPECT_EQ(open_list(walk_of({}), arguments), nullptr);
  EXPECT_EQ(messages_with("No files in the list file.").size(), 1u);

  g_messages.clear();
  // A missing entry fails the whole open, and the error names that entry.
  EXPECT_EQ(open_list(walk_of({{movie, 0}, {folder_ / "gone.zrv", 0}}), arguments), nullptr);
  EXPECT_EQ(messages_with("Error opening: " + folder_ / "gone.zrv").size(), 1u);

  // An entry deleted after the open: reported once, its frames repeat the previous picture.
  const std::string doomed = folder_ / "doomed.zrv";
  write_bytes(doomed, zerva_movie(16, 16, 2));
  g_messages.clear();
  GFilePointer file(open_list(walk_of({{movie, 0}, {doomed, 0}, {movie, 0}}), arguments));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->output_frame_count, 6u);
  // The file is deleted after the open, so opening it fails only when the list reaches its frames.
  fs::remove(doomed);
  const auto pictures = decoder_pictures(movie);
  // The doomed entry's two frames repeat the previous picture, pictures[1]. The third entry starts
  // over at pictures[0].
  const std::vector<uint32_t> shown[] = {pictures[0], pictures[1], pictures[1], pictures[1], pictures[0], pictures[1]};
  for (const auto& picture : shown) {
    ASSERT_TRUE(get(file.get()));
    EXPECT_EQ(delivered(file.get()), picture);
  }
  EXPECT_EQ(messages_with("Error opening: " + doomed).size(), 1u);
}

}  // namespace
