// The Windows frame-codec table under wine64: compression through Wine's codecs, decoding
// through codecs the test installs, the crash guard around a codec that faults, the compressor
// dialog driven as a user would, and the layer's start-up for the platform's AVI functions.
#include <gtest/gtest.h>
#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vidkit_vcm/dialog_driver_win32.h"
#include "tests/vidkit_vcm/test_codecs_win32.h"
#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/input/platform/avi_layer_start.h"
#include "vidkit/input/platform/win32/vcm_codecs_win32.h"
#include "vidkit/platform/crash_guard.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::avi;

// Wine provides codecs under these three handlers; the tests below show MS-RLE compresses while
// Video 1 and Cinepak only decompress.
constexpr uint32_t kMrle = mmioFOURCC('m', 'r', 'l', 'e');
constexpr uint32_t kMsvc = mmioFOURCC('m', 's', 'v', 'c');
constexpr uint32_t kCvid = mmioFOURCC('c', 'v', 'i', 'd');

// For depths of 8 or less the palette is filled too: 1u << bits entries, each a 24-bit value from
// the top bits of a 32-bit product.
BitmapFormat picture_format(int32_t width, int32_t height, uint16_t bits, uint32_t compression = kBiRgb) {
  BitmapFormat format;
  format.width = width;
  format.height = height;
  format.bit_count = bits;
  format.compression = compression;
  format.size_image = uint32_t(dib_row_bytes(width, bits) * height);
  if (bits <= 8) {
    format.colour_count = format.colours_used = 1u << bits;
    for (uint32_t i = 0; i < format.colour_count; ++i) format.colours[i] = (i * 0x9E3779B1u) >> 8;
  }
  return format;
}

// 8-bit frames of a still background with a square that moves, and a frame repeated unchanged.
// Runs are at least 4 pixels long: Wine's MS-RLE compressor stores a row's last pixel wrongly
// when it stands alone after a run (63 pixels of 1 and a 2 come back as 64 pixels of 1).
std::vector<std::vector<uint8_t>> moving_square_frames(int width, int height, int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < count; ++k) {
    // The square starts at x = step * 4 and is 12 pixels wide, so at k = 3 it covers x 12-23; at k
    // = 11 it reaches x 55, inside the 64-pixel width.
    int step = k == 5 ? 4 : k;  // frame 5 repeats frame 4
    std::vector<uint8_t> frame(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        bool in_square = x >= step * 4 && x < step * 4 + 12 && y >= 10 && y < 22;
        // The background changes every 4 pixels and stays at most 15, while the square's index 200
        // + step differs from it and from other steps, so frame 5 equals frame 4 byte for byte.
        frame[size_t(y) * width + x] = in_square ? uint8_t(200 + step) : uint8_t((x / 4 + y / 4) % 16);
      }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Where two pictures first differ, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& wanted) {
  // Sizes are compared first, so indexing never passes the shorter picture.
  if (got.size() != wanted.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(wanted.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != wanted[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(wanted[i]);
  return "identical";
}

// One compressed frame as the compressor returned it, with whether the compressor marked it key.
struct Compressed {
  std::vector<uint8_t> bytes;
  bool key;
};

TEST(VcmCompression, MrleCompressesEightBitFramesThatDecodeBackIdentically) {
  const int width = 64, height = 48, count = 12;
  // Key frames where the writer wants them, off any schedule of the codec's own.
  auto wanted_key = [](int k) { return k == 0 || k == 3 || k == 7 || k == 8; };
  BitmapFormat input = picture_format(width, height, 8);
  auto frames = moving_square_frames(width, height, count);

  const FrameCodecOps& codecs = platform_frame_codecs();
  BitmapFormat stored;
  // Quality 10000, the top of the range.
  FrameCompressor* compressor = codecs.open_compressor({kMrle, 10000, 0}, input, &stored);
  ASSERT_NE(compressor, nullptr);
  EXPECT_EQ(stored.width, width);
  EXPECT_EQ(stored.height, height);
  EXPECT_EQ(stored.bit_count, 8);
  EXPECT_EQ(stored.colour_count, 256u);
  // 256 * 4 bytes compares all 256 entries.
  EXPECT_EQ(std::memcmp(stored.colours, input.colours, 256 * 4), 0) << "the stored format keeps the frames' colours";

  std::vector<Compressed> compressed;
  size_t total = 0;
  for (int k = 0; k < count; ++k) {
    const uint8_t* out = nullptr;
    size_t size = 0;
    bool key = false;
    ASSERT_TRUE(codecs.compress(compressor, frames[k].data(), wanted_key(k), &out, &size, &key)) << k;
    // The bytes are copied at once, so every frame's data stays available for the decoding passes
    // below.
    compressed.push_back({std::vector<uint8_t>(out, out + size), key});
    total += size;
    if (wanted_key(k)) {
      // Only frames asked for are checked; the compressor may mark others key as well.
      EXPECT_TRUE(key) << "frame " << k << " was asked for as a key frame";
    }
  }
  codecs.close_compressor(compressor);
  // The raw frames total 64 * 48 * 12 = 36864 bytes, so the compressed ones must stay under 18432.
  EXPECT_LT(total, size_t(width) * height * count / 2) << "MS-RLE compresses these frames";
  // Frame 5 repeats frame 4, so it carries almost no change.
  EXPECT_LT(compressed[5].bytes.size(), 16u) << "an unchanged frame stores almost nothing";

  // In order, each frame building on the one before, through the table and through VCM itself.
  auto decode_all = [&](auto open, auto decode, auto close) {
    BitmapFormat output;
    // open is either the table's or VCM's own, so the decoder's type is left to auto.
    auto* decoder = open(stored, &output);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(output.bit_count, 8);
    ASSERT_EQ(output.compression, kBiRgb);
    // One picture, zeroed once and reused, so a frame that is not key decodes on top of the frame
    // before; 64-byte rows need no padding.
    std::vector<uint8_t> picture(size_t(width) * height, 0);
    for (int k = 0; k < count; ++k) {
      // Null colours with count 0 pass no palette change.
      ASSERT_TRUE(decode(decoder, compressed[k].bytes.data(), compressed[k].bytes.size(), compressed[k].key, nullptr, 0,
                         picture.data(), picture.size()));
      EXPECT_EQ(first_difference(picture, frames[k]), "identical") << "frame " << k;
    }
    close(decoder);
  };
  decode_all(codecs.open_decoder, codecs.decode, codecs.close_decoder);
  // The same check straight through the VCM functions, without the table.
  decode_all(vcm::open_decoder, vcm::decode, vcm::close_decoder);

  // Every frame marked key decodes alone, on a picture that holds nothing of the frames before.
  BitmapFormat output;
  vcm::VcmDecoder* decoder = vcm::open_decoder(stored, &output);
  ASSERT_NE(decoder, nullptr);
  for (int k = 0; k < count; ++k) {
    if (!compressed[k].key) continue;
    // 0xEE is 238, a value neither the background (0-15) nor the square (200-211) ever takes, so
    // any pixel a key frame failed to write shows up.
    std::vector<uint8_t> picture(size_t(width) * height, 0xEE);
    ASSERT_TRUE(vcm::decode(decoder, compressed[k].bytes.data(), compressed[k].bytes.size(), true, nullptr, 0,
                            picture.data(), picture.size()));
    EXPECT_EQ(first_difference(picture, frames[k]), "identical") << "key frame " << k << " alone";
  }
  vcm::close_decoder(decoder);
}

TEST(VcmCompression, CompressorsThatCannotTakeTheFramesAreRefused) {
  struct Case {
    uint32_t handler;
    uint16_t bits;
    const char* why;
  };
  // Each case pairs a handler and depth with the reason shown when the open is not refused.
  const Case cases[] = {
      {kMrle, 24, "MS-RLE takes only 8-bit frames"},
      {kMrle, 32, "MS-RLE takes only 8-bit frames"},
      {kMsvc, 24, "Wine's Video 1 only decompresses"},
      {kMsvc, 8, "Wine's Video 1 only decompresses"},
      {kCvid, 24, "Wine's Cinepak only decompresses"},
      {mmioFOURCC('z', 'z', 'z', 'z'), 8, "no such codec"},
      {0, 8, "uncompressed needs no compressor"},
  };
  for (const Case& c : cases) {
    BitmapFormat stored;
    // -1 is a width no successful open would store, so it shows whether a refusal touched the
    // format.
    stored.width = -1;
    EXPECT_EQ(platform_frame_codecs().open_compressor({c.handler, -1, 0}, picture_format(32, 16, c.bits), &stored),
              nullptr)
        << c.why;
    EXPECT_EQ(stored.width, -1) << "a refusal leaves the stored format alone";
  }
}

// Each test gets the three test codecs installed while it runs, since the fixture member is built
// before SetUp and removed with the fixture.
class InstalledCodecs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(codecs_.ok);
    // Crash records are cleared so a crash from an earlier test cannot change what guarded_call
    // reports here.
    vidkit::crash_flags_clear_for_testing();
  }

  // Frame k of the installed codecs' stored form: 16 x 8 indices cycling through 4 colours.
  static std::vector<uint8_t> stored_frame(int k) {
    std::vector<uint8_t> frame(16 * 8);
    // Frame k shifts the 0-3 cycle by k: at k = 1 the first indices are 1, 2, 3, 0.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t((i + k) % 4);
    return frame;
  }
  // The 24-bit picture the test codecs should produce: three low bytes of each pixel's colour,
  // with 48-byte rows that need no padding, as the codecs' stride also gives.
  static std::vector<uint8_t> expected_picture(int k, const uint32_t* colours) {
    std::vector<uint8_t> picture(16 * 3 * 8);
    auto frame = stored_frame(k);
    for (size_t i = 0; i < frame.size(); ++i) std::memcpy(&picture[i * 3], &colours[frame[i]], 3);
    return picture;
  }
  static BitmapFormat stored_format(uint32_t handler) {
    BitmapFormat format = picture_format(16, 8, 8, handler);
    // Only 4 colours, so the codec copies 4 palette entries when decompression begins.
    format.colour_count = format.colours_used = 4;
    const uint32_t colours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::memcpy(format.colours, colours, sizeof colours);
    return format;
  }

  test_codecs::Installed codecs_;
};

// The palette codec's natural output is 24-bit, 16 * 3 * 8 = 384 bytes.
TEST_F(InstalledCodecs, AnInstalledCodecDecodesThroughTheTableAtItsNaturalFormatWithPaletteChanges) {
  const FrameCodecOps& codecs = platform_frame_codecs();
  BitmapFormat stored = stored_format(test_codecs::kPaletteCodec);
  BitmapFormat output;
  FrameDecoder* decoder = codecs.open_decoder(stored, &output);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(output.width, 16);
  EXPECT_EQ(output.height, 8);
  EXPECT_EQ(output.bit_count, 24);
  EXPECT_EQ(output.compression, kBiRgb);
  EXPECT_EQ(output.size_image, 16u * 3 * 8);

  std::vector<uint8_t> picture(output.size_image);
  auto frame = stored_frame(0);
  ASSERT_TRUE(codecs.decode(decoder, frame.data(), frame.size(), true, nullptr, 0, picture.data(), picture.size()));
  EXPECT_EQ(picture, expected_picture(0, stored.colours));

  // A palette change reaches the codec; the same colours again change nothing.
  const uint32_t changed[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  // The changed colours go with both frames, the second time unchanged from the first; both must
  // decode with them.
  for (int k = 1; k <= 2; ++k) {
    frame = stored_frame(k);
    ASSERT_TRUE(codecs.decode(decoder, frame.data(), frame.size(), false, changed, 4, picture.data(), picture.size()));
    EXPECT_EQ(picture, expected_picture(k, changed)) << "frame " << k;
  }
  // 383 bytes, one short of the picture, must be refused rather than written.
  EXPECT_FALSE(codecs.decode(decoder, frame.data(), frame.size(), true, nullptr, 0, picture.data(), picture.size() - 1))
      << "a picture buffer too small is refused";
  codecs.close_decoder(decoder);

  // No codec is installed under 'zzzz'.
  BitmapFormat unknown = stored_format(mmioFOURCC('z', 'z', 'z', 'z'));
  EXPECT_EQ(codecs.open_decoder(unknown, &output), nullptr) << "no installed codec takes this format";
}

// The top-down codec names a negative height as its natural output; the table must still give
// height 8 and decode rows in the same bottom-up order as the palette codec.
TEST_F(InstalledCodecs, ACodecWhoseNaturalOutputIsTopDownDecodesToBottomUpRows) {
  const FrameCodecOps& codecs = platform_frame_codecs();
  BitmapFormat stored = stored_format(test_codecs::kTopDownCodec);
  BitmapFormat output;
  FrameDecoder* decoder = codecs.open_decoder(stored, &output);
  ASSERT_NE(decoder, nullptr);
  // The codec's query accepts only an output of the input's positive height, so decoding works
  // only if the table asks for bottom-up rows.
  EXPECT_EQ(output.height, 8);
  EXPECT_EQ(output.bit_count, 24);
  std::vector<uint8_t> picture(output.size_image);
  auto frame = stored_frame(1);
  ASSERT_TRUE(codecs.decode(decoder, frame.data(), frame.size(), true, nullptr, 0, picture.data(), picture.size()));
  EXPECT_EQ(picture, expected_picture(1, stored.colours));
  codecs.close_decoder(decoder);
}

// The crashing codec faults on its third ICM_DECOMPRESS, which is frame k = 2 here; frames 3 and 4
// must still decode correctly afterwards.
TEST_F(InstalledCodecs, ACodecCrashingInsideDecompressionIsCaughtAndLaterFramesStillDecode) {
  const FrameCodecOps& codecs = platform_frame_codecs();
  BitmapFormat stored = stored_format(test_codecs::kCrashingCodec);
  BitmapFormat output;
  FrameDecoder* decoder = codecs.open_decoder(stored, &output);
  ASSERT_NE(decoder, nullptr);
  std::vector<uint8_t> picture(output.size_image);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    auto frame = stored_frame(k);
    bool decoded = false;
    auto step = [&] {
      decoded = codecs.decode(decoder, frame.data(), frame.size(), true, nullptr, 0, picture.data(), picture.size());
    };
    // The decode runs inside the crash guard of the Avi kind, which reports whether it completed
    // or crashed.
    vidkit::GuardResult result = vidkit::guarded_call(vidkit::CrashKind::Avi, step);
    // The first crash is reported as such, and no picture is checked for that frame.
    if (k == 2) {
      EXPECT_EQ(result, vidkit::GuardResult::CrashedFirstTime);
      continue;
    }
    EXPECT_EQ(result, vidkit::GuardResult::Completed);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(picture, expected_picture(k, stored.colours));
  }
  codecs.close_decoder(decoder);
}

// One dialog run: the entry text to pick, the button to press, and the result and handler expected
// back.
struct DialogCase {
  const char* entry;
  int button;
  ChoiceResult result;
  uint32_t handler;
};

TEST(CompressorDialog, TheChoiceOfTheUserComesBackWithItsFourcc) {
  // A visible owner window, so the test can check the dialog is owned by it.
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  const DialogCase cases[] = {
      {"MS-RLE", IDOK, ChoiceResult::kChosen, kMrle},
      {"Uncompressed", IDOK, ChoiceResult::kChosen, 0},
      {"MS-RLE", IDCANCEL, ChoiceResult::kCancelled, 0},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + (c.button == IDOK ? " OK" : " Cancel"));
    // The handler starts at a marker value, which the cancel case checks is left in place.
    CompressorChoice choice{0xDEADBEEF, 5, 5};
    // The driver's thread starts before choose_compressor sits in the modal dialog, then finds it,
    // picks the entry and presses the button.
    dialog_driver::Driver driver(c.entry, c.button);
    ChoiceResult result = platform_frame_codecs().choose_compressor(owner, &choice);
    // join waits for the driver's thread before its findings are read.
    const dialog_driver::Seen& seen = driver.join();
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.selected);
    EXPECT_EQ(seen.owner, owner) << "the dialog belongs to the tool's window";
    EXPECT_EQ(result, c.result);
    if (c.result == ChoiceResult::kChosen) {
      EXPECT_EQ(choice.handler, c.handler);
      // A chosen quality lies between -1 and 10000.
      EXPECT_GE(choice.quality, -1);
      EXPECT_LE(choice.quality, 10000);
    } else {
      EXPECT_EQ(choice.handler, 0xDEADBEEFu) << "a cancelled dialog leaves the choice alone";
    }
    std::string listed;
    for (const auto& entry : seen.entries) listed += entry + "; ";
    // MS-RLE must be listed in every run, whichever entry was picked.
    EXPECT_NE(listed.find("MS-RLE"), std::string::npos) << listed;
  }
  DestroyWindow(owner);
}

TEST(AviLayerStart, QelAviInitStartsTheLayerAndThePlatformsAviFunctions) {
  QELAVIInit();
  QELAVIInit();
  EXPECT_TRUE(avi_layer_started());

  // A tool's own AVIFile calls work after it: an uncompressed file written and read back.
  char folder[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // GetTempFileNameA with 0 creates an empty file under a unique name; it is deleted, and that
  // name plus ".avi" is used instead.
  GetTempFileNameA(folder, "avi", 0, name);
  DeleteFileA(name);
  std::string path = std::string(name) + ".avi";
  BitmapFormat format = picture_format(16, 8, 24);
  std::vector<uint8_t> frame(format.size_image);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);

  PAVIFILE file = nullptr;
  // The test's own AVIFile calls, after QELAVIInit, write a one-stream file.
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = 15;
  info.dwSuggestedBufferSize = format.size_image;
  SetRect(&info.rcFrame, 0, 0, 16, 8);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
  // 16 x 8 pixels, 1 plane, 24 bits, uncompressed, 384 bytes.
  BITMAPINFOHEADER header{sizeof header, 16, 8, 1, 24, BI_RGB, format.size_image, 0, 0, 0, 0};
  ASSERT_EQ(AVIStreamSetFormat(stream, 0, &header, sizeof header), AVIERR_OK);
  // One frame at position 0, marked key.
  ASSERT_EQ(AVIStreamWrite(stream, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);
  AVIStreamRelease(stream);
  AVIFileRelease(file);

  // Read back through avifil32: one frame, whose bytes must equal those written.
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(stream), 1);
  std::vector<uint8_t> read(frame.size());
  EXPECT_EQ(AVIStreamRead(stream, 0, 1, read.data(), LONG(read.size()), nullptr, nullptr), AVIERR_OK);
  EXPECT_EQ(read, frame);
  AVIStreamRelease(stream);
  DeleteFileA(path.c_str());
}

}  // namespace
