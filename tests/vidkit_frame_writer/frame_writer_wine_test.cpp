// The frame writer through the DLL under wine64: AVI compressed by Wine's MS-RLE codec (preset
// and the compressor dialog driven by a test thread), Cancel, Video 1's uncompressed fallback,
// sound, every image kind through the imaging component, JPEGLevel from the profile. AVI files
// are read back through the platform's own avifil32.
#include <windows.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vidkit_frame_writer/crashing_compressor_win32.h"
#include "tests/vidkit_frame_writer/frame_writer_support.h"
#include "tests/vidkit_vcm/dialog_driver_win32.h"
#include "vidkit/vidkit.h"

using namespace frame_writer_test;

namespace {

// Drives the frame writer's exported OGFile calls under Wine and checks each result with the
// platform's own readers: avifil32 for AVI video and sound, and file sizes and recorded messages
// otherwise. Each test may choose a compressor with OGFileSetCompressor, creates a file, puts
// frames and sometimes sound, closes it, and then reads it back. The fixture clears the message
// log, resets the compressor choice and brackets every test with AVIFileInit and AVIFileExit, so
// that the avifil32 reads are balanced. When no preset is set, a dialog_driver thread answers the
// compressor dialog.
constexpr uint32_t kMrle = mmioFOURCC('m', 'r', 'l', 'e');
constexpr uint32_t kVideo1 = mmioFOURCC('m', 's', 'v', 'c');

class FrameWriterWine : public ::testing::Test {
 protected:
  // Each test starts with an empty message log and with OGFileSetCompressor called with 0, so that
  // no earlier test's compressor choice carries over. AVIFileInit must come before the reads in
  // read_with_avifil32.
  void SetUp() override {
    messages().clear();
    OGFileSetCompressor(0, -1, 0);
    AVIFileInit();
  }
  // Restores OGFILE_NO_PRESET and balances AVIFileInit with AVIFileExit.
  void TearDown() override {
    OGFileSetCompressor(OGFILE_NO_PRESET, -1, 0);
    AVIFileExit();
  }
};

// Decoded frames and stream facts as avifil32 reports them.
struct PlatformRead {
  AVISTREAMINFOA info{};
  std::vector<std::vector<uint8_t>> frames;
};

// Opens the file's first video stream and asks avifil32 to decompress each of dwLength frames to a
// DIB. Each DIB is copied out because the pointer from AVIStreamGetFrame belongs to the PGETFRAME
// and is gone once that is closed. A missing frame ends the loop early, and expect_frames then
// reports it as a count mismatch.
PlatformRead read_with_avifil32(const std::string& name) {
  PlatformRead result;
  PAVISTREAM stream = nullptr;
  EXPECT_EQ(AVIStreamOpenFromFileA(&stream, name.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
  if (!stream) return result;
  AVIStreamInfoA(stream, &result.info, sizeof result.info);
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
  EXPECT_NE(frames, nullptr);
  if (frames) {
    for (LONG position = 0; position < LONG(result.info.dwLength); ++position) {
      auto* header = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, position));
      if (!header) break;
      // The colour table takes 4 bytes per entry: biClrUsed entries, or 2^biBitCount when
      // biClrUsed is 0, and none above 8 bits. An 8-bit frame with biClrUsed 0 gets 4 * 256 = 1024
      // bytes.
      size_t table = header->biBitCount <= 8 ? 4 * size_t(header->biClrUsed ? header->biClrUsed : 1u << header->biBitCount) : 0;
      // Rows are padded to whole 32-bit words. For example, 48 pixels at 8 bits give (384 + 31) /
      // 32 * 4 = 48 bytes, and 24 pixels at 24 bits give (576 + 31) / 32 * 4 = 72 bytes.
      size_t row = (size_t(header->biBitCount) * header->biWidth + 31) / 32 * 4;
      // The size covers header, colour table and every pixel row: the whole packed DIB.
      size_t size = header->biSize + table + row * size_t(header->biHeight);
      auto* bytes = reinterpret_cast<const uint8_t*>(header);
      std::vector<uint8_t> packed(bytes, bytes + size);
      // packed_pixel reads the colour table right after a 40-byte header.
      result.frames.push_back(std::move(packed));
    }
    AVIStreamGetFrameClose(frames);
  }
  AVIStreamRelease(stream);
  return result;
}

// Checks every visible pixel of every frame against what was put. For indexed frames the index is
// looked up in the 3-byte palette and its bytes are expected in reverse order. For true-colour
// frames the first three of each pixel's four bytes are expected. row_length is in pixels, so
// padding columns past width are never compared, and the first mismatch stops the test with its
// frame and position.
void expect_frames(const PlatformRead& back, const std::vector<std::vector<uint8_t>>& frames,
                   const std::vector<uint8_t>& colours, uint32_t width, uint32_t height, uint32_t row_length,
                   bool indexed) {
  ASSERT_EQ(back.frames.size(), frames.size());
  for (size_t f = 0; f < frames.size(); ++f)
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        std::vector<uint8_t> want;
        if (indexed) {
          uint8_t index = frames[f][y * row_length + x];
          want = {colours[3 * index + 2], colours[3 * index + 1], colours[3 * index]};
        } else {
          const uint8_t* p = &frames[f][(y * row_length + x) * 4];
          want = {p[0], p[1], p[2]};
        }
        ASSERT_EQ(packed_pixel(back.frames[f], int(x), int(y)), want) << "frame " << f << " at " << x << "," << y;
      }
}

// Frames with long runs, which MS-RLE codes well; a few differences per frame.
std::vector<uint8_t> runs_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  // Padding columns past width stay 0.
  std::vector<uint8_t> pixels(size_t(row_length) * height, 0);
  // Values step by 9 every 8 columns and every 4 rows, which gives long runs. Column `frame` gets
  // 77 added, so in frame 2 the pixel at x = 2, y = 0 holds 77 while its neighbours hold 0.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[y * row_length + x] = uint8_t((x / 8 + y / 4) * 9 + (x == uint32_t(frame) ? 77 : 0));
  return pixels;
}

// Writes four 8-bit frames into `name` and checks them through avifil32.
void write_and_check_rle(const std::string& name, VidkitWindow owner, bool expect_compressed) {
  // A row_length of 52 against a width of 48 gives each row 4 padding bytes, which the read-back
  // never compares.
  const uint32_t width = 48, height = 20, row_length = 52;
  // Four frames at a rate of 15 over 1.
  OGFile* file = OGFileCreate(owner, name.c_str(), 4, 15, 1, width, height, row_length, record_message,
                              OGFILE_NEVER_ASK, 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->avi_compressed, expect_compressed ? 1u : 0u);
  const std::vector<uint8_t> colours = palette(3);
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 4; ++f) {
    frames.push_back(runs_frame(width, height, row_length, f));
    OGFilePut(file, frames.back().data(), colours.data());
  }
  EXPECT_EQ(file->error, 0u);
  // OGFileClose returns a byte count, which must match the size of the file on disk.
  const uint64_t size = OGFileClose(file);
  EXPECT_EQ(size, read_file(name).size());
  PlatformRead back = read_with_avifil32(name);
  EXPECT_EQ(back.info.fccHandler, kMrle);
  // width * height is 960 bytes, the size of one raw 8-bit frame.
  EXPECT_LT(back.info.dwSuggestedBufferSize, width * height) << "the largest frame is compressed";
  expect_frames(back, frames, colours, width, height, row_length, true);
}

TEST_F(FrameWriterWine, MsRlePresetCompressesEightBitFrames) {
  ScratchFolder folder("wine_rle_preset");
  OGFileSetCompressor(kMrle, -1, 0);
  write_and_check_rle(folder / "rle.avi", nullptr, true);
}

TEST_F(FrameWriterWine, CompressorDialogChoosesMsRle) {
  ScratchFolder folder("wine_rle_dialog");
  OGFileSetCompressor(OGFILE_NO_PRESET, -1, 0);
  // The dialog gets a real owner window here, whereas the preset test passes none.
  HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // The driver thread starts before OGFileCreate opens the dialog; it looks for the MS-RLE entry
  // and presses OK. join waits for the thread and returns what it saw.
  dialog_driver::Driver driver("MS-RLE", IDOK);
  write_and_check_rle(folder / "dialog.avi", owner, true);
  const dialog_driver::Seen& seen = driver.join();
  EXPECT_TRUE(seen.found);
  EXPECT_TRUE(seen.selected);
  DestroyWindow(owner);
}

TEST_F(FrameWriterWine, CancellingTheDialogKeepsTheExistingFile) {
  ScratchFolder folder("wine_cancel");
  OGFileSetCompressor(OGFILE_NO_PRESET, -1, 0);
  const std::string name = folder / "kept.avi";
  // Seven bytes are already in the file, and after Cancel its size must still be 7.
  write_file(name, "keep me");
  // With an empty choice and IDCANCEL, the driver only has to find the dialog and cancel it.
  dialog_driver::Driver driver("", IDCANCEL);
  EXPECT_EQ(OGFileCreate(nullptr, name.c_str(), 4, 15, 1, 16, 16, 16, record_message, OGFILE_NEVER_ASK, 0), nullptr);
  EXPECT_TRUE(driver.join().found);
  EXPECT_TRUE(has_message("Error creating the output AVI file.", VIDKIT_ERROR));
  EXPECT_EQ(read_file(name).size(), 7u);
}

TEST_F(FrameWriterWine, VideoOneCannotTakeTrueColourAndFramesGoUncompressed) {
  ScratchFolder folder("wine_video1");
  // Video 1 preset, with 7500 as the second argument. The frames given are true colour, which this
  // test expects the codec to refuse.
  OGFileSetCompressor(kVideo1, 7500, 0);
  const std::string name = folder / "fallback.avi";
  const uint32_t width = 24, height = 10;
  // row_length equals width here, and true-colour pixels are 4 bytes each, as expect_frames reads
  // them.
  OGFile* file = OGFileCreate(nullptr, name.c_str(), 3, 25, 1, width, height, width, record_message,
                              OGFILE_NEVER_ASK, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->avi_compressed, 0u);
  EXPECT_TRUE(has_message("The chosen compressor cannot compress these frames; they are stored uncompressed.",
                          VIDKIT_WARNING));
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 3; ++f) {
    frames.push_back(true_colour_frame(width, height, width, f));
    OGFilePut(file, frames.back().data(), nullptr);
  }
  OGFileClose(file);
  PlatformRead back = read_with_avifil32(name);
  // The rate 25 over 1 passed to OGFileCreate comes back as dwRate and dwScale.
  EXPECT_EQ(back.info.dwRate, 25u);
  EXPECT_EQ(back.info.dwScale, 1u);
  expect_frames(back, frames, {}, width, height, width, false);
}

TEST_F(FrameWriterWine, SoundTrackReadsBackThroughAvifil32) {
  ScratchFolder folder("wine_sound");
  const std::string name = folder / "sound.avi";
  // 15 frames at 15 per second make one second of video, which the sound must match.
  const uint32_t frames = 15;
  OGFile* file = OGFileCreate(nullptr, name.c_str(), frames, 15, 1, 8, 8, 8, record_message, OGFILE_NEVER_ASK, 0);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> sound(100000);
  // Byte i is i*13 + i/333 cut to 8 bits, so shifted or dropped blocks of sound do not compare
  // equal.
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(i * 13 + i / 333);
  auto picture = true_colour_frame(8, 8, 8, 0);
  size_t offset = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    // Asked before every frame for 22050 Hz, 16-bit stereo: 4 bytes per sample and 88200 bytes per
    // second. The first answer, 66160, is more than a fifteenth of a second (5880 bytes), and the
    // amounts written over all frames add up to 88200.
    uint32_t amount = OGFilePutSoundAmount(file, 22050, 16, 2);
    if (f == 0) {
      EXPECT_EQ(amount, 66160u);
    }
    offset += OGFilePutSound(file, sound.data() + offset, amount);
    OGFilePut(file, picture.data(), nullptr);
  }
  EXPECT_EQ(offset, 88200u) << "one second of sound";
  OGFileClose(file);

  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, name.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
  WAVEFORMATEX format{};
  LONG format_size = sizeof format;
  ASSERT_EQ(AVIStreamReadFormat(stream, 0, &format, &format_size), 0);
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  // Stream length is counted in samples: 88200 bytes / 4 bytes per stereo 16-bit sample = 22050.
  EXPECT_EQ(AVIStreamLength(stream), 88200 / 4);
  std::vector<uint8_t> back(88200);
  LONG bytes = 0, samples = 0;
  ASSERT_EQ(AVIStreamRead(stream, 0, 88200 / 4, back.data(), LONG(back.size()), &bytes, &samples), 0);
  EXPECT_EQ(bytes, 88200);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), sound.begin()));
  AVIStreamRelease(stream);
  // The video stream still holds all 15 frames beside the sound.
  EXPECT_EQ(read_with_avifil32(name).frames.size(), frames);
}

// A real fault inside a codec: the frame's position is used up, the next frames are stored.
TEST_F(FrameWriterWine, CrashInsideTheCompressorSkipsThatFrame) {
  // Installs the crashing codec as a function driver so that OGFileSetCompressor can name its
  // FourCC. ICRemove undoes the install after the file is closed.
  ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, crashing_compressor::kFourcc,
                        reinterpret_cast<LPARAM>(crashing_compressor::DriverProc), nullptr, ICINSTALL_FUNCTION));
  // g_crash_at chooses the compress call that faults, and the call counter is reset so that
  // counting starts with this file.
  crashing_compressor::g_crash_at = 1;
  crashing_compressor::g_compress_calls = 0;
  OGFileSetCompressor(crashing_compressor::kFourcc, -1, 0);
  ScratchFolder folder("wine_crash");
  const std::string name = folder / "crash.avi";
  OGFile* file = OGFileCreate(nullptr, name.c_str(), 4, 15, 1, 16, 8, 16, record_message, OGFILE_NEVER_ASK, 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->avi_compressed, 1u);
  auto frame = indexed_frame(16, 8, 16, 0);
  auto colours = palette(0);
  for (int f = 0; f < 4; ++f) OGFilePut(file, frame.data(), colours.data());
  // All four frame positions are used up even though one frame faulted, and the file's error flag
  // is set.
  EXPECT_EQ(file->next_number, 4u);
  EXPECT_EQ(file->error, 1u);
  const std::string warning =
      "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that the codec you chose "
      "is broken somehow.\n\nZerva will skip this compressing this frame, but you might get a corrupted AVI file "
      "as a result.";
  // The process's first frame crash: reported at length once.
  EXPECT_EQ(count_messages(warning), 1);
  // A short error message is recorded as well, exactly once.
  EXPECT_EQ(count_messages("Error writing frame..."), 1);
  OGFileClose(file);
  ICRemove(ICTYPE_VIDEO, crashing_compressor::kFourcc, 0);
  // The file is still closed and written to disk.
  EXPECT_GT(read_file(name).size(), 0u);
}

TEST_F(FrameWriterWine, ImageSequencesReadBackThroughTheKit) {
  ScratchFolder folder("wine_images");
  // Every image kind is written and read back by the shared helper.
  check_image_sequences(folder);
}

TEST_F(FrameWriterWine, JpegQualityComesFromTheProfileJpegLevel) {
  ScratchFolder folder("wine_jpeg_level");
  const struct {
    const char* level;
    uint32_t quality;
  } cases[] = {{"10", 10}, {"100", 100}, {"0", 100}, {"abc", 100}, {"101", 100}, {"75", 75}};
  for (const auto& c : cases) {
    // The level is written to the profile's QEL Video Tools section before each OGFileCreate,
    // which reads it into jpeg_quality.
    ASSERT_TRUE(WriteProfileStringA("QEL Video Tools", "JPEGLevel", c.level));
    const std::string name = folder / (std::string("q") + c.level + ".jpg");
    OGFile* file = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, 64, 48, 64, record_message, OGFILE_NEVER_ASK, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->jpeg_quality, c.quality) << c.level;
    auto frame = true_colour_frame(64, 48, 64, 1);
    OGFilePut(file, frame.data(), nullptr);
    // A non-zero size shows that a JPEG was written at each level.
    EXPECT_GT(OGFileClose(file), 0u);
  }
  // Wine's JPEG encoder takes the quality option but ignores it (the files come out the same
  // bytes), so the quality is checked where it is read, not in the file's size.
  WriteProfileStringA("QEL Video Tools", "JPEGLevel", nullptr);
}

}  // namespace
