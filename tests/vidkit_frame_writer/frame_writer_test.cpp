// The frame writer natively: names and numbering, the checks at creation, image sequences read
// back through the kit, the overwrite rule through a scripted console back end, uncompressed AVI
// with sound read back through the AVI layer, and the crash guard around the codecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "tests/vidkit_frame_writer/frame_writer_support.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/output/frame_writer/output_names.h"
#include "vidkit/output/frame_writer/writer_state.h"
#include "vidkit/output/frame_writer/writer_testing.h"
#include "vidkit/platform/crash_guard.h"
#include "vidkit/ui/ui_backend.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

using namespace frame_writer_test;
namespace fw = vidkit::frame_writer;
namespace avi = vidkit::avi;

namespace {

// Fixture for most tests. Before each test it empties the recorded messages, so has_message and
// count_messages only see that test's reports. It also selects the uncompressed preset, so AVI
// creation never reaches a compressor choice.
class FrameWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    OGFileSetCompressor(0, -1, 0);  // uncompressed unless a test asks otherwise
  }
  // Puts back every process-wide setting a test may have changed: the compressor preset returns to
  // OGFILE_NO_PRESET, and the codec-table and UI-backend overrides are cleared. Without this, the
  // scripted tables of the Compressors and Overwrite tests would stay in force for later tests.
  void TearDown() override {
    OGFileSetCompressor(OGFILE_NO_PRESET, -1, 0);
    fw::use_frame_codecs_for_testing(nullptr);
    vidkit::ui::use_backend(nullptr);
  }
};

// Wraps OGFileCreate with the values most tests share: 15/1 frames per second, record_message as
// the callback, and no question about overwriting. A row_length of 0 means rows exactly as long as
// the width. indexed selects 8-bit palette input, which is passed as 1 or 0.
OGFile* create(const std::string& name, uint32_t frames, uint32_t width, uint32_t height, bool indexed,
               uint32_t flags = OGFILE_NEVER_ASK, uint32_t row_length = 0, uint32_t rate_numerator = 15,
               uint32_t rate_denominator = 1) {
  return OGFileCreate(nullptr, name.c_str(), frames, rate_numerator, rate_denominator, width, height,
                      row_length ? row_length : width, record_message, flags, indexed ? 1 : 0);
}

// ---- Names ----

TEST(FrameWriterNames, NumberWidthFollowsTheFrameCount) {
  // The expected width is 0 for zero or one frame; otherwise it is the digit count of the frame
  // count itself, capped at 5. For example, 250 frames give 3 digits, so the files run shot000 to
  // shot249; 4000000000 frames still give 5.
  const struct {
    uint32_t frames;
    uint32_t digits;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999, 3}, {1000, 4}, {9999, 4},
               {10000, 5}, {4000000000u, 5}};
  // Streaming the frame count into the failure text names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(fw::number_digits(c.frames), c.digits) << c.frames << " frames";
}

TEST(FrameWriterNames, ExtensionIsCutAtTheLastDotOfTheFileName) {
  // Each case gives the name, the announced frame count, a frame number, the expected file name
  // and the printf-style pattern. The number goes before the extension, found at the last dot
  // after the last separator. For example, "a.b.tga" with 12 frames gets 2 digits, so frame 1 is
  // "a.b01.tga". A dot in a folder name is ignored, and the case of the extension is kept. A
  // single frame gets no number at all.
  const struct {
    const char* name;
    uint32_t frames;
    uint32_t number;
    const char* file;
    const char* format;
  } cases[] = {
      {"shot.bmp", 250, 7, "shot007.bmp", "shot%03i.bmp"},
      {"shot.bmp", 1, 0, "shot.bmp", "shot.bmp"},
      {"a.b.tga", 12, 1, "a.b01.tga", "a.b%02i.tga"},
      {"dir.x/pic.PnG", 5, 3, "dir.x/pic3.PnG", "dir.x/pic%01i.PnG"},
      {"shot.bmp", 10, 123, "shot123.bmp", "shot%02i.bmp"},  // more digits past the width
      {"100%.gif", 20, 4, "100%04.gif", "100%%%02i.gif"},     // '%' of the name is doubled
  };
  for (const auto& c : cases) {
    // The digit width and the split of the name are fixed once here, from the name and the frame
    // count. file_name and format_text then reuse that split.
    fw::NumberedName numbered = fw::make_numbered_name(c.name, c.frames);
    EXPECT_EQ(numbered.file_name(c.number), c.file) << c.name;
    EXPECT_EQ(numbered.format_text(), c.format) << c.name;
  }
  // A dot only in the folder part gives no extension. The next line shows that a backslash also
  // counts as a separator.
  EXPECT_EQ(fw::extension_of("dir.x/name"), "");
  EXPECT_EQ(fw::extension_of("c:\\d.e\\clip.Avi"), ".Avi");
}

// ---- Checks at creation ----

TEST_F(FrameWriter, UnsupportedOutputsAreRefusedWithTheirText) {
  // Each test works in its own named scratch folder; folder / name yields a path string.
  ScratchFolder folder("unsupported");
  const struct {
    const char* name;
    bool indexed;
  } cases[] = {{"clip.flc", false}, {"pic.gif", false}, {"pic.pcx", false}, {"clip.mov", true}, {"noextension", true}};
  for (const auto& c : cases) {
    messages().clear();
    // Flags 0 would ask about overwriting through the status line, but the type check refuses
    // first and reports the text as an error.
    EXPECT_EQ(create(folder / c.name, 3, 8, 8, c.indexed, 0), nullptr) << c.name;
    EXPECT_TRUE(has_message("Unsupported output file type or color depth.", VIDKIT_ERROR)) << c.name;
    messages().clear();
    // The same refusal happens with OGFILE_ASK_IN_MESSAGE_BOX set, yet the callback must not be
    // called at all.
    EXPECT_EQ(create(folder / c.name, 3, 8, 8, c.indexed, OGFILE_ASK_IN_MESSAGE_BOX), nullptr) << c.name;
    EXPECT_TRUE(messages().empty()) << c.name << ": flag 1 reports nothing";
  }
}

TEST_F(FrameWriter, SizesRowsAndRatesThatCannotWorkAreRefused) {
  ScratchFolder folder("bad_sizes");
  // The cases cover a zero width, a zero height, a width of 32769 past the limit, rows of 15 bytes
  // for a 16-pixel width, and a zero rate numerator or denominator. The rate is only checked with
  // AVI names here.
  const struct {
    uint32_t width, height, row_length, rate_numerator, rate_denominator;
    const char* name;
    const char* text;
  } cases[] = {
      {0, 8, 8, 15, 1, "a.bmp", "Unsupported frame size."},
      {8, 0, 8, 15, 1, "a.bmp", "Unsupported frame size."},
      {32769, 8, 40000, 15, 1, "a.bmp", "Unsupported frame size."},
      {16, 8, 15, 15, 1, "a.bmp", "The frame rows are shorter than the frame width."},
      {16, 8, 16, 0, 1, "a.avi", "Unsupported frame rate."},
      {16, 8, 16, 15, 0, "a.avi", "Unsupported frame rate."},
  };
  for (const auto& c : cases) {
    messages().clear();
    // Calls OGFileCreate directly so that each raw value, the zero rates included, reaches the
    // checks unchanged.
    EXPECT_EQ(OGFileCreate(nullptr, (folder / c.name).c_str(), 2, c.rate_numerator, c.rate_denominator, c.width,
                           c.height, c.row_length, record_message, OGFILE_NEVER_ASK, 0),
              nullptr);
    EXPECT_TRUE(has_message(c.text, VIDKIT_ERROR)) << c.text;
  }
  // The refused rate cases leave no AVI behind, so the rate check happens before the output file
  // is made.
  EXPECT_FALSE(exists(folder / "a.avi"));
}

TEST_F(FrameWriter, NullCallbackIsAccepted) {
  ScratchFolder folder("null_callback");
  // An unsupported name must be refused without the writer calling the null callback.
  EXPECT_EQ(OGFileCreate(nullptr, (folder / "x.xyz").c_str(), 2, 15, 1, 8, 8, 8, nullptr, 0, 0), nullptr);
  // With flags 0 and a new file, no question is needed, so creation succeeds without any callback.
  OGFile* file = OGFileCreate(nullptr, (folder / "x.avi").c_str(), 2, 15, 1, 8, 8, 8, nullptr, 0, 0);
  ASSERT_NE(file, nullptr);
  auto frame = true_colour_frame(8, 8, 8, 0);
  OGFilePut(file, frame.data(), nullptr);
  // OGFileClose returns the size of the written output; later tests compare it with the size of
  // the file on disk.
  EXPECT_GT(OGFileClose(file), 0u);
}

TEST_F(FrameWriter, FailedWritesSetTheErrorFlagAndGoOn) {
  ScratchFolder folder("failed_writes");
  const std::string missing = folder / "missing";
  // An AVI in a missing folder fails at creation, because its file is opened at once. An image
  // sequence opens each file only in OGFilePut, so the next creation succeeds.
  EXPECT_EQ(create(missing + "/clip.avi", 2, 8, 8, false), nullptr);
  EXPECT_TRUE(has_message("Error creating the output AVI file.", VIDKIT_ERROR));
  OGFile* file = create(missing + "/pic.bmp", 3, 8, 8, false);
  ASSERT_NE(file, nullptr) << "image files are made one by one";
  auto frame = true_colour_frame(8, 8, 8, 0);
  OGFilePut(file, frame.data(), nullptr);
  // The failed write sets error to 1, but next_number still moves on, so later frames keep their
  // positions.
  EXPECT_EQ(file->error, 1u);
  EXPECT_EQ(file->next_number, 1u);
  // A null frame, a null file on close and a null file on put must all be taken without a crash;
  // closing after nothing was written returns 0.
  OGFilePut(file, nullptr, nullptr);
  EXPECT_EQ(OGFileClose(file), 0u);
  EXPECT_EQ(OGFileClose(nullptr), 0u);
  OGFilePut(nullptr, frame.data(), nullptr);
}

TEST_F(FrameWriter, LongNamesAreCutForDisplayOnly) {
  ScratchFolder folder("long_names");
  // A 150-character folder plus a 40-character name makes the full path longer than 127
  // characters.
  const std::string deep = folder / std::string(150, 'd');
  std::filesystem::create_directories(deep);
  const std::string name = deep + "/" + std::string(40, 'n') + ".avi";
  OGFile* file = create(name, 1, 4, 4, false);
  ASSERT_NE(file, nullptr);
  // Only the first 127 characters are kept in file->name, while the file itself is created under
  // the full path, as the exists check shows.
  EXPECT_EQ(std::string(file->name), name.substr(0, 127));
  auto frame = true_colour_frame(4, 4, 4, 0);
  OGFilePut(file, frame.data(), nullptr);
  EXPECT_GT(OGFileClose(file), 0u);
  EXPECT_TRUE(exists(name));
  const std::string image = deep + "/" + std::string(40, 'p') + ".png";
  // With 12 frames the numbering takes 2 digits, so the first picture is the name followed by
  // "00".
  file = create(image, 12, 4, 4, false);
  ASSERT_NE(file, nullptr);
  OGFilePut(file, frame.data(), nullptr);
  OGFileClose(file);
  EXPECT_TRUE(exists(deep + "/" + std::string(40, 'p') + "00.png"));
}

// ---- Image sequences ----

TEST_F(FrameWriter, ImageSequencesReadBackThroughTheKit) {
  ScratchFolder folder("image_sequences");
  // The round trip through the kit readers is done by check_image_sequences from the support
  // header.
  check_image_sequences(folder);
}

TEST_F(FrameWriter, NullPaletteKeepsThePreviousOneAndStartsGrey) {
  ScratchFolder folder("null_palette");
  // Three indexed BMP frames: the first has a null palette, the second gives palette(9), and the
  // third has a null palette again.
  OGFile* file = create(folder / "g.bmp", 3, 4, 2, true);
  ASSERT_NE(file, nullptr);
  auto frame = indexed_frame(4, 2, 4, 0);
  auto colours = palette(9);
  OGFilePut(file, frame.data(), nullptr);
  OGFilePut(file, frame.data(), colours.data());
  OGFilePut(file, frame.data(), nullptr);
  OGFileClose(file);
  KitImageInfo info{};
  // With no palette given yet, the first file holds a grey ramp; entry 200 reads back as 200 in
  // both its first and third byte.
  ASSERT_EQ(bmpinfo((folder / "g0.bmp").c_str(), &info), KIT_OK);
  EXPECT_EQ(info.palette[200][0], 200);
  EXPECT_EQ(info.palette[200][2], 200);
  ASSERT_EQ(bmpinfo((folder / "g2.bmp").c_str(), &info), KIT_OK);
  // The third file reuses palette(9) from frame 1. The read-back entry has its first and third
  // bytes swapped against the input triple, so byte 2 matches colours[600] and byte 0 matches
  // colours[602], entry 200 starting at 3 × 200.
  EXPECT_EQ(info.palette[200][2], colours[600]);
  EXPECT_EQ(info.palette[200][0], colours[602]);
}

TEST_F(FrameWriter, SinglePictureTakesOneFrameOnly) {
  ScratchFolder folder("single");
  // Announcing either 0 or 1 frames makes a single unnumbered picture.
  for (uint32_t count : {0u, 1u}) {
    messages().clear();
    OGFile* file = create(folder / "shot.bmp", count, 6, 4, false);
    ASSERT_NE(file, nullptr);
    auto first = true_colour_frame(6, 4, 6, 0);
    auto second = true_colour_frame(6, 4, 6, 1);
    OGFilePut(file, first.data(), nullptr);
    // The file is read after the first frame, so it can be compared after the rejected frames and
    // the close.
    auto written = read_file(folder / "shot.bmp");
    // Both further frames are refused and set error, but the warning must be reported only once.
    OGFilePut(file, second.data(), nullptr);
    OGFilePut(file, second.data(), nullptr);
    EXPECT_EQ(file->error, 1u);
    EXPECT_EQ(count_messages("The output is a single picture; further frames are not written."), 1);
    EXPECT_TRUE(has_message("The output is a single picture; further frames are not written.", VIDKIT_WARNING));
    EXPECT_STREQ(file->name, (folder / "shot.bmp").c_str());
    // The size returned by close is that of the one picture written.
    EXPECT_EQ(OGFileClose(file), written.size());
    EXPECT_EQ(read_file(folder / "shot.bmp"), written) << "the first picture stays";
  }
}

TEST_F(FrameWriter, SequenceOf250NamesItsFilesWithThreeDigits) {
  ScratchFolder folder("numbering");
  OGFile* file = create(folder / "shot.bmp", 250, 2, 2, true);
  ASSERT_NE(file, nullptr);
  // For a sequence, file->name holds the printf pattern rather than a real file name.
  EXPECT_STREQ(file->name, (folder / "shot%03i.bmp").c_str());
  auto frame = indexed_frame(2, 2, 2, 0);
  // 250 puts use the numbers 0 to 249. No file numbered 250 is made, and no unnumbered file is
  // made either.
  for (int f = 0; f < 250; ++f) OGFilePut(file, frame.data(), nullptr);
  EXPECT_EQ(file->next_number, 250u);
  OGFileClose(file);
  EXPECT_TRUE(exists(folder / "shot000.bmp"));
  EXPECT_TRUE(exists(folder / "shot249.bmp"));
  EXPECT_FALSE(exists(folder / "shot250.bmp"));
  EXPECT_FALSE(exists(folder / "shot.bmp"));
}

TEST_F(FrameWriter, JpegQualityIsTheDefaultWithoutAProfile) {
  ScratchFolder folder("jpeg_quality");
  OGFile* file = create(folder / "q.jpg", 2, 4, 4, false);
  ASSERT_NE(file, nullptr);
  // Nothing in this test sets a quality, so the 100 seen here is the value after creation alone.
  EXPECT_EQ(file->jpeg_quality, 100u);
  OGFileClose(file);
}

// ---- Overwrite rule ----

struct Asked {
  // Text of a question put to the scripted message box. through_status is always false from
  // scripted_box, because status-line questions are detected separately.
  std::string text;
  bool through_status;
};
// These are globals because scripted_box is installed as a plain function pointer and has no
// context of its own.
std::vector<Asked> g_asked;
vidkit::ui::Answer g_answer = vidkit::ui::Answer::No;

vidkit::ui::Answer scripted_box(const vidkit::ui::MessageBoxRequest& request) {
  // A null question text is recorded as an empty string, so the comparisons below never see null.
  g_asked.push_back({request.text ? request.text : "", false});
  return g_answer;
}

// Starts from the console backend and replaces only its message_box with scripted_box. Box
// questions are therefore recorded and answered by g_answer. The status-line route of the console
// backend is kept, and is observed through status_state().first_line, which is cleared first.
class Overwrite : public FrameWriter {
 protected:
  void SetUp() override {
    FrameWriter::SetUp();
    backend_ = vidkit::ui::console_backend();
    backend_.message_box = scripted_box;
    // backend_ is passed by address, and TearDown resets the backend to nullptr before the fixture
    // is destroyed.
    vidkit::ui::use_backend(&backend_);
    g_asked.clear();
    std::memset(vidkit::ui::status_state().first_line, 0, sizeof vidkit::ui::status_state().first_line);
  }
  static bool asked_through_status() {
    // A question through the status line is recognised only by this substring in its first line.
    return std::string(vidkit::ui::status_state().first_line).find("exists, overwrite?") != std::string::npos;
  }
  vidkit::ui::Backend backend_{};
};

TEST_F(Overwrite, FlagsChooseWhetherAndWhereTheQuestionIsAsked) {
  ScratchFolder folder("overwrite_rule");
  const std::string name = folder / "kept.avi";
  const struct {
    uint32_t flags;
    vidkit::ui::Answer answer;
    // OGFILE_NEVER_ASK wins even when OGFILE_ASK_IN_MESSAGE_BOX is also set. With the box flag
    // alone, the answer decides. With flags 0, the test expects both one call to scripted_box and
    // the question in the status line.
    bool asked, in_status, created;
  } cases[] = {
      {OGFILE_NEVER_ASK, vidkit::ui::Answer::No, false, false, true},
      {OGFILE_NEVER_ASK | OGFILE_ASK_IN_MESSAGE_BOX, vidkit::ui::Answer::No, false, false, true},
      {OGFILE_ASK_IN_MESSAGE_BOX, vidkit::ui::Answer::No, true, false, false},
      {OGFILE_ASK_IN_MESSAGE_BOX, vidkit::ui::Answer::Yes, true, false, true},
      {0, vidkit::ui::Answer::No, true, true, false},
      {0, vidkit::ui::Answer::Yes, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + (c.answer == vidkit::ui::Answer::Yes ? " yes" : " no"));
    // The 4-byte file is rewritten in every case, so it always exists, even after an earlier case
    // overwrote it.
    write_file(name, "kept");
    messages().clear();
    g_asked.clear();
    // The status line is cleared so that a question from the previous case does not count for this
    // one.
    std::memset(vidkit::ui::status_state().first_line, 0, sizeof vidkit::ui::status_state().first_line);
    g_answer = c.answer;
    OGFile* file = create(name, 2, 8, 8, false, c.flags);
    EXPECT_EQ(file != nullptr, c.created);
    ASSERT_EQ(g_asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(g_asked[0].text, "File " + name + " exists, overwrite?");
    }
    EXPECT_EQ(asked_through_status(), c.in_status);
    if (!c.created) {
      // A declined overwrite gives exactly one message, with no text and severity
      // VIDKIT_DECLINED_OVERWRITE, and the existing 4 bytes stay untouched.
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_FALSE(messages()[0].has_text);
      EXPECT_EQ(messages()[0].severity, uint32_t(VIDKIT_DECLINED_OVERWRITE));
      EXPECT_EQ(read_file(name).size(), 4u) << "a declined file is left alone";
    }
    if (file) OGFileClose(file);
  }
}

TEST_F(Overwrite, NothingIsAskedForANewFile) {
  ScratchFolder folder("overwrite_new");
  // With flags 0 a question would go through the status line, but a file that does not yet exist
  // is never asked about.
  OGFile* file = create(folder / "new.avi", 2, 8, 8, false, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(g_asked.empty());
  OGFileClose(file);
}

TEST_F(Overwrite, ImageSequencesAskOnceForTheFirstExistingName) {
  ScratchFolder folder("overwrite_sequence");
  write_file(folder / "s03.png", "x");
  write_file(folder / "s07.png", "x");
  write_file(folder / "s12.png", "x");  // past the announced frames: not asked about
  g_answer = vidkit::ui::Answer::No;
  // 10 frames give two digits, so the names run s00 to s09. Only the first existing one, s03, is
  // asked about, and answering No refuses the whole sequence.
  EXPECT_EQ(create(folder / "s.png", 10, 4, 4, false, OGFILE_ASK_IN_MESSAGE_BOX), nullptr);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].text, "File " + (folder / "s03.png") + " exists, overwrite?");
  g_asked.clear();
  std::filesystem::remove(folder / "s03.png");
  std::filesystem::remove(folder / "s07.png");
  // Only s12 remains, outside s00 to s09, so nothing is asked and creation succeeds.
  OGFile* file = create(folder / "s.png", 10, 4, 4, false, OGFILE_ASK_IN_MESSAGE_BOX);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(g_asked.empty());
  OGFileClose(file);
}

// ---- AVI ----

struct ReadBack {
  // Stream header, the decoded frames, and stored_bits, the bit count of the stored bitmap format.
  avi::StreamInfo info;
  std::vector<std::vector<uint8_t>> frames;  // packed bitmaps
  uint32_t stored_bits = 0;
};

// Reads the first video stream and decodes each position with the built-in codecs. It uses EXPECT
// rather than ASSERT because it returns a value. It stops at the first frame that fails, so fewer
// frames than info.length means a frame was unreadable.
ReadBack read_video(const std::string& name) {
  ReadBack result;
  std::unique_ptr<avi::AviStream> stream;
  EXPECT_EQ(avi::open_avi_stream(vidkit::platform_file_ops(), name.c_str(), avi::kStreamTypeVideo, 0, &stream),
            avi::AviStatus::kOk);
  if (!stream) return result;
  result.info = stream->info();
  result.stored_bits = stream->bitmap_format().bit_count;
  std::unique_ptr<avi::AviFrameReader> reader;
  EXPECT_EQ(avi::AviFrameReader::open(*stream, avi::builtin_frame_codecs(), &reader), avi::AviStatus::kOk);
  if (!reader) return result;
  for (uint32_t position = 0; position < result.info.length; ++position) {
    const uint8_t* packed = nullptr;
    size_t size = 0;
    if (reader->frame(position, &packed, &size) != avi::AviStatus::kOk) break;
    // The decoded bytes are copied into an owned vector so the result outlives the reader.
    result.frames.emplace_back(packed, packed + size);
  }
  return result;
}

TEST_F(FrameWriter, UncompressedAviReadsBackFrameForFrame) {
  ScratchFolder folder("avi_uncompressed");
  // A width of 30 needs row padding in the 8-bit DIB. Rows of 33 put 3 unused bytes (8-bit) or
  // pixels (32-bit) at the end of each input row, which the writer must skip.
  const uint32_t width = 30, height = 7, row_length = 33;
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "8-bit" : "32-bit");
    const std::string name = folder / (indexed ? "clip8.AVI" : "clip32.avi");
    OGFile* file = create(name, 4, width, height, indexed, OGFILE_NEVER_ASK, row_length, 30000, 1001);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->output_kind, uint32_t(OGFILE_AVI));
    EXPECT_EQ(file->avi_compressed, 0u);
    EXPECT_NE(file->avi_file, nullptr);
    EXPECT_NE(file->dib_block, nullptr);
    EXPECT_EQ(file->dib_colour_table != nullptr, indexed);
    uint32_t header[10];
    // The first ten 32-bit words of the DIB block form a BITMAPINFOHEADER: header size at [0],
    // image size at [5], colours used at [8].
    std::memcpy(header, file->dib_block, sizeof header);
    // DIB rows are padded to 4 bytes. For example, 8-bit gives (240 + 31) / 32 × 4 = 32 bytes, and
    // 32-bit input stored as 24-bit gives (720 + 31) / 32 × 4 = 92 bytes.
    const uint32_t row_bytes = ((indexed ? 8 : 24) * width + 31) / 32 * 4;
    EXPECT_EQ(header[0], 40u);
    EXPECT_EQ(header[5], row_bytes * height) << "image size";
    EXPECT_EQ(header[8], indexed ? 256u : 0u) << "colours used";
    // The negative step means the writer fills the bottom-up DIB rows backwards.
    EXPECT_EQ(file->dib_row_step, -int32_t(row_bytes));
    std::vector<std::vector<uint8_t>> frames, palettes;
    for (int f = 0; f < 4; ++f) {
      frames.push_back(indexed ? indexed_frame(width, height, row_length, f)
                               : true_colour_frame(width, height, row_length, f));
      // Frames 0 and 1 share palette(0); frames 2 and 3 each bring a new one.
      palettes.push_back(palette(f < 2 ? 0 : f));  // palette changes at frames 2 and 3
      OGFilePut(file, frames.back().data(), indexed ? palettes.back().data() : nullptr);
      EXPECT_EQ(file->next_number, uint32_t(f + 1));
    }
    EXPECT_EQ(file->error, 0u);
    // bytes_written counts the data as it goes, while the size from close covers the whole
    // finished file, so it can only be larger or equal.
    const uint64_t counted = file->bytes_written;
    const uint64_t size = OGFileClose(file);
    EXPECT_EQ(size, read_file(name).size());
    EXPECT_GE(size, counted);

    ReadBack back = read_video(name);
    // The rate is stored exactly as given, 30000 over 1001, not reduced to a rounded value.
    EXPECT_EQ(back.info.rate, 30000u);
    EXPECT_EQ(back.info.scale, 1001u);
    EXPECT_EQ(back.info.handler, avi::kHandlerUncompressed);
    EXPECT_EQ(back.stored_bits, indexed ? 8u : 24u);
    ASSERT_EQ(back.frames.size(), 4u);
    for (int f = 0; f < 4; ++f)
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          std::vector<uint8_t> want;
          if (indexed) {
            // An indexed pixel must read back as its palette entry with the bytes reversed; a
            // 32-bit pixel as the first three of its four input bytes.
            uint8_t index = frames[f][y * row_length + x];
            want = {palettes[f][3 * index + 2], palettes[f][3 * index + 1], palettes[f][3 * index]};
          } else {
            const uint8_t* p = &frames[f][(y * row_length + x) * 4];
            want = {p[0], p[1], p[2]};
          }
          ASSERT_EQ(packed_pixel(back.frames[f], int(x), int(y)), want) << "frame " << f << " at " << x << "," << y;
        }
  }
}

// 22050 Hz 16-bit stereo at 15 frames per second: the lead, the amounts per frame, the total.
TEST_F(FrameWriter, SoundRunsThreeQuartersOfASecondAheadAndStopsWithThePicture) {
  ScratchFolder folder("avi_sound");
  const std::string name = folder / "sound.avi";
  // Used for the frame count and for sound_total: 30 frames at 15 per second.
  const uint32_t frames = 30;  // two seconds
  OGFile* file = create(name, frames, 8, 6, false);
  ASSERT_NE(file, nullptr);
  auto picture = true_colour_frame(8, 6, 8, 0);
  std::vector<uint8_t> sound(200000);
  // The byte pattern barely repeats, so any misplaced or duplicated sound byte shows in the final
  // comparison.
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(i * 7 + i / 1000);
  size_t offset = 0;
  std::vector<uint32_t> amounts;
  for (uint32_t f = 0; f < frames; ++f) {
    // 22050 Hz, 16-bit stereo gives 4-byte blocks and 88200 bytes per second. The first call
    // returns only the lead, and sound_total is 2 s × 88200 = 176400 bytes.
    uint32_t amount = OGFilePutSoundAmount(file, 22050, 16, 2);
    if (f == 0) {
      EXPECT_EQ(amount, 66160u) << "16540 samples of lead";
      EXPECT_EQ(file->sound_lead, 66160u);
      EXPECT_EQ(file->sound_total, 176400u);
      EXPECT_NE(file->sound_stream, nullptr);
      EXPECT_EQ(file->sound_format.format_tag, 1);
      EXPECT_EQ(file->sound_format.block_align, 4);
      EXPECT_EQ(file->sound_format.bytes_per_second, 88200u);
    }
    // Each amount is a whole number of 4-byte blocks.
    EXPECT_EQ(amount % 4, 0u);
    amounts.push_back(amount);
    // Each frame's sound is put before its picture, following the lead the first call returned.
    EXPECT_EQ(OGFilePutSound(file, sound.data() + offset, amount), amount);
    offset += amount;
    OGFilePut(file, picture.data(), nullptr);
  }
  EXPECT_EQ(amounts[1], 5880u) << "one frame's worth after the lead";
  // The 66160-byte lead plus 5880 bytes a frame would pass 176400 after about 19 frames, so the
  // later amounts must shrink to 0 for the total to stop at the picture's length.
  EXPECT_EQ(offset, 176400u) << "the whole picture's length, no more";
  EXPECT_EQ(amounts.back(), 0u);
  EXPECT_EQ(file->sound_written, 176400u);
  EXPECT_EQ(file->sound_remaining, 0u);
  EXPECT_EQ(OGFilePutSoundAmount(file, 22050, 16, 2), 0u);
  // Another format after the first call is refused once.
  EXPECT_EQ(OGFilePutSoundAmount(file, 44100, 16, 2), 0u);
  EXPECT_EQ(OGFilePutSoundAmount(file, 44100, 16, 2), 0u);
  EXPECT_EQ(count_messages("The sound format changed; the rest of the sound is not written."), 1);
  EXPECT_EQ(file->error, 0u);
  OGFileClose(file);

  std::unique_ptr<avi::AviStream> stream;
  ASSERT_EQ(avi::open_avi_stream(vidkit::platform_file_ops(), name.c_str(), avi::kStreamTypeAudio, 0, &stream),
            avi::AviStatus::kOk);
  // scale is the block size and rate the bytes per second, giving 22050 blocks a second.
  // initial_frames is the lead in blocks (66160 / 4 = 16540), and length is 176400 / 4 = 44100
  // blocks.
  EXPECT_EQ(stream->info().scale, 4u);
  EXPECT_EQ(stream->info().rate, 88200u);
  EXPECT_EQ(stream->info().sample_size, 4u);
  EXPECT_EQ(stream->info().initial_frames, 16540u);
  EXPECT_EQ(stream->info().length, 176400u / 4);
  std::vector<uint8_t> back(176400);
  avi::ReadResult got;
  // Reads all 44100 blocks from the start and compares them with the first 176400 source bytes.
  ASSERT_EQ(stream->read(0, 44100, back.data(), uint32_t(back.size()), &got), avi::AviStatus::kOk);
  EXPECT_EQ(got.bytes, 176400u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), sound.begin()));
}

TEST_F(FrameWriter, SoundAmountsAreWholeBlocksWithoutDrift) {
  ScratchFolder folder("avi_sound_drift");
  // 29.97 frames per second: a frame's sound is 88200 x 1001 / 30000 = 2942.94 bytes.
  OGFile* file = create(folder / "drift.avi", 3000, 4, 4, false, OGFILE_NEVER_ASK, 0, 30000, 1001);
  ASSERT_NE(file, nullptr);
  // The buffer is larger than the biggest single amount, which is the 66160-byte lead.
  std::vector<uint8_t> sound(100000, 0);
  uint64_t total = 0;
  // At 2942.94 bytes a frame, the amounts must vary by whole blocks so that no rounding error
  // piles up over 3000 frames.
  for (int f = 0; f < 3000; ++f) {
    uint32_t amount = OGFilePutSoundAmount(file, 22050, 16, 2);
    ASSERT_EQ(amount % 4, 0u);
    total += OGFilePutSound(file, sound.data(), amount);
  }
  // All 3000 frames' sound: 3000 x 1001 / 30000 s = 100.1 s.
  EXPECT_EQ(total, 88200ull * 1001 / 10 / 4 * 4);
  OGFileClose(file);
}

TEST_F(FrameWriter, SoundIsNothingForOtherOutputsAndBadFormatsAreRefused) {
  ScratchFolder folder("sound_refused");
  OGFile* images = create(folder / "i.png", 2, 4, 4, false);
  ASSERT_NE(images, nullptr);
  // For an image sequence both sound calls do nothing and return 0.
  EXPECT_EQ(OGFilePutSoundAmount(images, 22050, 16, 2), 0u);
  uint8_t data[16] = {};
  EXPECT_EQ(OGFilePutSound(images, data, 16), 0u);
  OGFileClose(images);

  OGFile* file = create(folder / "bad.avi", 2, 4, 4, false);
  ASSERT_NE(file, nullptr);
  // A sample size of 0 bits makes creating the sound track fail with an error, and OGFilePut sound
  // then writes nothing.
  EXPECT_EQ(OGFilePutSoundAmount(file, 22050, 0, 2), 0u);
  EXPECT_TRUE(has_message("Error creating the output sound track.", VIDKIT_ERROR));
  EXPECT_EQ(OGFilePutSound(file, data, 16), 0u);
  OGFileClose(file);
}

// ---- FLIC ----

TEST_F(FrameWriter, FlicReadsBackFrameForFrameWithTheWidthRoundedUp) {
  ScratchFolder folder("flic");
  const std::string name = folder / "clip.Flc";
  const uint32_t width = 30, height = 10, row_length = 33;
  // A width of 30 does not fit the FLIC's width and is rounded up to 32 in the file; rows of 33
  // must still be read 33 apart.
  OGFile* file = create(name, 5, width, height, true, OGFILE_NEVER_ASK, row_length, 15, 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->output_kind, uint32_t(OGFILE_FLIC));
  EXPECT_NE(file->flic_writer, nullptr);
  // For a FLIC, description holds the full output name.
  EXPECT_STREQ(file->description, name.c_str());
  std::vector<std::vector<uint8_t>> frames, palettes;
  uint64_t previous_size = 0;
  for (int f = 0; f < 5; ++f) {
    // Frames 3 and 4 repeat frame 2, yet each put must still grow bytes_written.
    frames.push_back(indexed_frame(width, height, row_length, f < 3 ? f : 2));  // frames 3, 4: no change
    // Only frame 1 brings palette(1); the others carry palette(0), so the palette changes at
    // frames 1 and 2.
    palettes.push_back(palette(f == 1 ? 1 : 0));
    OGFilePut(file, frames.back().data(), f == 4 ? nullptr : palettes.back().data());
    EXPECT_GT(file->bytes_written, previous_size);
    previous_size = file->bytes_written;
  }
  // Frame 4 passed a null palette and keeps the one from frame 3, so the expected palette is set
  // to match.
  palettes[4] = palettes[3];
  EXPECT_EQ(file->next_number, 5u);
  EXPECT_EQ(file->error, 0u);
  const uint64_t size = OGFileClose(file);
  EXPECT_EQ(size, read_file(name).size());

  QELFlic* flic = QELFlicOpen(name.c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(flic->width, 32u);
  EXPECT_EQ(flic->height, height);
  EXPECT_EQ(flic->frame_count, 5u);
  EXPECT_EQ(flic->frame_time_code, -6666);
  // The buffer is sized from the row step and buffer height the reader reports, not from the frame
  // size.
  std::vector<uint8_t> buffer(size_t(flic->row_step) * flic->buffer_height);
  for (int f = 0; f < 5; ++f) {
    ASSERT_NE(QELFlicGetNext(flic, buffer.data()), 0u) << "frame " << f;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < 32; ++x)
        ASSERT_EQ(buffer[y * flic->row_step + x], x < width ? frames[f][y * row_length + x] : 0)
            << "frame " << f << " at " << x << "," << y;
    EXPECT_EQ(std::vector<uint8_t>(flic->palette, flic->palette + 768), palettes[f]) << "frame " << f;
  }
  QELFlicClose(flic);
}

TEST_F(FrameWriter, FullFlicIsReportedOnce) {
  ScratchFolder folder("flic_full");
  // 70000 frames are announced, but the FLIC accepts only 65535; the two puts after that must
  // fail.
  OGFile* file = create(folder / "long.flc", 70000, 4, 2, true);
  ASSERT_NE(file, nullptr);
  auto frame = indexed_frame(4, 2, 4, 0);
  for (int f = 0; f < 65535; ++f) OGFilePut(file, frame.data(), nullptr);
  EXPECT_EQ(file->error, 0u);
  OGFilePut(file, frame.data(), nullptr);
  OGFilePut(file, frame.data(), nullptr);
  EXPECT_EQ(file->error, 1u);
  // The full condition sets error on each rejected frame, but is reported only once.
  EXPECT_EQ(count_messages("The output flic cannot hold more frames."), 1);
  EXPECT_TRUE(has_message("The output flic cannot hold more frames.", VIDKIT_ERROR));
  OGFileClose(file);
}

TEST_F(FrameWriter, FlicThatCannotBeMadeGivesItsText) {
  ScratchFolder folder("flic_refused");
  // A width of 8193 is refused, and a missing folder is refused at creation, because the FLIC file
  // is opened at once.
  EXPECT_EQ(create(folder / "wide.flc", 2, 8193, 4, true), nullptr);
  EXPECT_TRUE(has_message("Error creating the output flic.", VIDKIT_ERROR));
  messages().clear();
  EXPECT_EQ(create(folder / "missing/x.flc", 2, 8, 4, true), nullptr);
  EXPECT_TRUE(has_message("Error creating the output flic.", VIDKIT_ERROR));
}

// ---- Compressors and the crash guard (a codec table of the test's own) ----

struct TestCodec {
  // State of the scripted codec. The crash switches raise a fault inside the guarded calls.
  // crash_at_frame is compared with compress_calls before the increment, so 1 means the second
  // frame.
  avi::ChoiceResult choice_result = avi::ChoiceResult::kChosen;
  uint32_t chosen_handler = 0;
  bool crash_in_dialog = false;
  bool crash_opening = false;
  int crash_at_frame = -1;  // counts every compress call
  int compress_calls = 0;
  int32_t seen_quality = 0;
};
// The address of g_codec also serves as the compressor handle returned by test_open; the other
// functions never use the handle.
TestCodec g_codec;
// Holds the compressed output, so the pointer handed out stays valid after test_compress returns.
std::vector<uint8_t> g_compressed;

// Stands in for the choice dialog: it records the quality it is opened with, writes the scripted
// handler and returns the scripted result.
avi::ChoiceResult test_choose(void*, avi::CompressorChoice* choice) {
  if (g_codec.crash_in_dialog) vidkit::guard_raise_fault();
  g_codec.seen_quality = choice->quality;
  choice->handler = g_codec.chosen_handler;
  return g_codec.choice_result;
}
avi::FrameCompressor* test_open(const avi::CompressorChoice& choice, const avi::BitmapFormat& input,
                                avi::BitmapFormat* stored) {
  if (g_codec.crash_opening) vidkit::guard_raise_fault();
  g_codec.seen_quality = choice.quality;
  *stored = input;
  stored->compression = avi::make_fourcc('T', 'E', 'S', 'T');
  return reinterpret_cast<avi::FrameCompressor*>(&g_codec);
}
bool test_compress(avi::FrameCompressor*, const uint8_t* pixels, bool, const uint8_t** out, size_t* out_size,
                   bool* key) {
  if (g_codec.compress_calls++ == g_codec.crash_at_frame) vidkit::guard_raise_fault();
  // Each frame compresses to its first three input bytes, the 3-byte chunk checked at the end of
  // the last test.
  g_compressed.assign(pixels, pixels + 3);
  *out = g_compressed.data();
  *out_size = g_compressed.size();
  *key = true;
  return true;
}
void test_close(avi::FrameCompressor*) {}

const avi::FrameCodecOps& test_codecs() {
  // Decoding entries come from the built-in table; the compressor entries are the test's own. The
  // function-local static keeps the table's address valid while it is installed.
  static const avi::FrameCodecOps table = {
      avi::builtin_frame_codecs().open_decoder, avi::builtin_frame_codecs().decode,
      avi::builtin_frame_codecs().close_decoder, test_choose, test_open, test_compress, test_close};
  return table;
}

class Compressors : public FrameWriter {
 protected:
  void SetUp() override {
    FrameWriter::SetUp();
    // Each test starts with fresh codec state and the test table. Crash flags are cleared so the
    // first crash in a test gets the full report. With no preset, creation goes through
    // test_choose.
    g_codec = TestCodec{};
    fw::use_frame_codecs_for_testing(&test_codecs());
    vidkit::crash_flags_clear_for_testing();
    OGFileSetCompressor(OGFILE_NO_PRESET, -1, 0);
  }
};

TEST_F(Compressors, DialogChoiceAndPresetPickTheCompressor) {
  ScratchFolder folder("compressor_choice");
  g_codec.chosen_handler = avi::make_fourcc('t', 'e', 's', 't');
  OGFile* file = create(folder / "dialog.avi", 2, 8, 8, true);
  ASSERT_NE(file, nullptr);
  // No preset, so the dialog runs; its nonzero handler makes a compressed AVI.
  EXPECT_EQ(g_codec.seen_quality, 9999) << "the dialog opens at quality 9999";
  EXPECT_EQ(file->avi_compressed, 1u);
  OGFileClose(file);

  // With a handler preset and quality 5000, the dialog is skipped; the cancelling choice result
  // would otherwise make creation fail, and test_open sees the preset quality.
  OGFileSetCompressor(avi::make_fourcc('t', 'e', 's', 't'), 5000, 0);
  g_codec.chosen_handler = 0;
  g_codec.choice_result = avi::ChoiceResult::kCancelled;  // the dialog is not shown with a preset
  file = create(folder / "preset.avi", 2, 8, 8, true);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(g_codec.seen_quality, 5000);
  EXPECT_EQ(file->avi_compressed, 1u);
  OGFileClose(file);

  // A preset handler of 0 gives plain uncompressed output.
  OGFileSetCompressor(0, -1, 0);
  file = create(folder / "plain.avi", 2, 8, 8, true);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->avi_compressed, 0u);
  OGFileClose(file);
}

TEST_F(Compressors, CancellingTheDialogLeavesAnExistingFileAlone) {
  ScratchFolder folder("compressor_cancel");
  const std::string name = folder / "kept.avi";
  write_file(name, "the user's file");
  g_codec.choice_result = avi::ChoiceResult::kCancelled;
  // The cancelled choice fails creation, and the existing 15-byte file is still whole even though
  // the flags never ask.
  EXPECT_EQ(create(name, 2, 8, 8, false), nullptr);
  EXPECT_TRUE(has_message("Error creating the output AVI file.", VIDKIT_ERROR));
  EXPECT_EQ(read_file(name).size(), 15u);
}

TEST_F(Compressors, CompressorThatCannotTakeTheFramesFallsBackToUncompressed) {
  ScratchFolder folder("compressor_fallback");
  // The native platform table has no compressors at all.
  fw::use_frame_codecs_for_testing(nullptr);
  // The native table has no compressors, so the 'msvc' preset cannot be opened and the writer
  // stores uncompressed with a warning.
  OGFileSetCompressor(avi::make_fourcc('m', 's', 'v', 'c'), -1, 0);
  OGFile* file = create(folder / "fallback.avi", 2, 8, 8, false);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->avi_compressed, 0u);
  EXPECT_TRUE(has_message(avi::kStoredUncompressedWarning, VIDKIT_WARNING));
  auto frame = true_colour_frame(8, 8, 8, 0);
  OGFilePut(file, frame.data(), nullptr);
  EXPECT_EQ(file->error, 0u);
  const std::string name = folder / "fallback.avi";
  OGFileClose(file);
  EXPECT_EQ(read_video(name).frames.size(), 1u);
}

TEST_F(Compressors, CrashesWhileCreatingFailWithTheirTexts) {
  ScratchFolder folder("compressor_crash_create");
  const std::string name = folder / "crash.avi";
  // A fault in the dialog gives two messages: the crash text first, then the usual creation error.
  // No file is made.
  g_codec.crash_in_dialog = true;
  EXPECT_EQ(create(name, 2, 8, 8, true), nullptr);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0].text, fw::kCrashInCodecAtCreation);
  EXPECT_EQ(messages()[1].text, "Error creating the output AVI file.");
  EXPECT_FALSE(exists(name));

  messages().clear();
  g_codec.crash_in_dialog = false;
  g_codec.chosen_handler = avi::make_fourcc('t', 'e', 's', 't');
  g_codec.crash_opening = true;
  // A fault while opening the compressor also fails creation, and the partly made file is deleted.
  EXPECT_EQ(create(name, 2, 8, 8, true), nullptr);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0].text, fw::kCrashInCodecAtCreation);
  EXPECT_EQ(messages()[0].severity, uint32_t(VIDKIT_ERROR));
  EXPECT_FALSE(exists(name)) << "the partial file is removed";
  // Crashes at creation do not set the frame-writing crash flag, so a later frame crash still gets
  // the full report.
  EXPECT_FALSE(vidkit::crash_reported(vidkit::CrashKind::FrameWrite));
}

TEST_F(Compressors, CrashWhileCompressingSkipsTheFrameAndKeepsItsPosition) {
  ScratchFolder folder("compressor_crash_frame");
  g_codec.chosen_handler = avi::make_fourcc('t', 'e', 's', 't');
  // The second compress call faults, so frame 1 is lost while frames 0, 2 and 3 are written.
  g_codec.crash_at_frame = 1;
  const std::string name = folder / "skip.avi";
  OGFile* file = create(name, 4, 8, 8, true);
  ASSERT_NE(file, nullptr);
  auto frame = indexed_frame(8, 8, 8, 0);
  for (int f = 0; f < 4; ++f) OGFilePut(file, frame.data(), nullptr);
  EXPECT_EQ(file->next_number, 4u) << "the crashed frame's position is used up";
  EXPECT_EQ(file->error, 1u);
  // The first frame crash gives the long warning, followed by a short progress message.
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0].text, fw::kCrashWritingFrame);
  EXPECT_EQ(messages()[0].severity, uint32_t(VIDKIT_WARNING));
  EXPECT_EQ(messages()[1].text, "Error writing frame...");
  EXPECT_EQ(messages()[1].severity, uint32_t(VIDKIT_PROGRESS));
  OGFileClose(file);

  // The next crash in the process is not reported at length again.
  messages().clear();
  // compress_calls is reset so the second file crashes at its second frame too. crash flags are
  // not cleared, so only the short message appears.
  g_codec.compress_calls = 0;
  file = create(folder / "again.avi", 4, 8, 8, true);
  ASSERT_NE(file, nullptr);
  OGFilePut(file, frame.data(), nullptr);
  OGFilePut(file, frame.data(), nullptr);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "Error writing frame...");
  OGFileClose(file);

  std::unique_ptr<avi::AviStream> stream;
  ASSERT_EQ(avi::open_avi_stream(vidkit::platform_file_ops(), name.c_str(), avi::kStreamTypeVideo, 0, &stream),
            avi::AviStatus::kOk);
  // All 4 positions exist in the stream: position 1 holds an empty chunk, and position 2 holds
  // test_compress's 3 bytes.
  EXPECT_EQ(stream->info().length, 4u);
  uint32_t bytes = 99;
  ASSERT_EQ(stream->sample_bytes(1, &bytes), avi::AviStatus::kOk);
  EXPECT_EQ(bytes, 0u) << "an empty chunk in the crashed frame's place";
  ASSERT_EQ(stream->sample_bytes(2, &bytes), avi::AviStatus::kOk);
  EXPECT_EQ(bytes, 3u);
}

}  // namespace
