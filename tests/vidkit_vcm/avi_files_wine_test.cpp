// AVI files written by our writer through the platform's codecs, read back through our layer and
// through the platform's own AVI functions (avifil32), which shows the files are well formed:
// MS-RLE frames, uncompressed frames with PCM sound, the compressor dialog before creation, and
// a compressor that cannot take the frames.
#include <gtest/gtest.h>
#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/vidkit_vcm/dialog_driver_win32.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::avi;

// Handler codes compared with what the writer, our reader and avifil32 report.
constexpr uint32_t kMrle = make_fourcc('m', 'r', 'l', 'e');
constexpr uint32_t kMsvc = make_fourcc('m', 's', 'v', 'c');

// GetTempFileNameA with 0 creates an empty file under a unique name. That file is deleted and
// ".avi" appended, so nothing exists at the returned path yet.
std::string temp_avi(const char* tag) {
  char folder[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, tag, 0, name);
  DeleteFileA(name);
  return std::string(name) + ".avi";
}

// A picture as 0x00RRGGBB values, top row first, whatever depth it came in.
using Rgb = std::vector<uint32_t>;

// From a packed bitmap: a header, its colour table, then the rows bottom-up.
Rgb packed_to_rgb(const uint8_t* packed) {
  // Copied out because the packed bytes need not be aligned for the header type.
  BITMAPINFOHEADER header;
  std::memcpy(&header, packed, sizeof header);
  // Formats of 8 bits or fewer carry biClrUsed entries, or 2^bits when it is 0; for example 256
  // four-byte entries for 8 bits. Deeper formats have no table here.
  uint32_t colours = header.biBitCount <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount) : 0;
  const uint8_t* table = packed + header.biSize;
  const uint8_t* rows = table + colours * 4;
  int width = header.biWidth, height = header.biHeight;
  size_t stride = size_t(dib_row_bytes(width, header.biBitCount));
  Rgb rgb(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so picture row 0 is read from the last stored row.
    const uint8_t* row = rows + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t value = 0;
      // Both table entries and pixels are stored blue, green, red, so copying 3 bytes
      // little-endian yields 0x00RRGGBB.
      if (header.biBitCount == 8) std::memcpy(&value, table + row[x] * 4, 3);
      else if (header.biBitCount == 24) std::memcpy(&value, row + x * 3, 3);
      else if (header.biBitCount == 32) std::memcpy(&value, row + x * 4, 3);
      rgb[size_t(y) * width + x] = value & 0xFFFFFF;
    }
  }
  return rgb;
}

// Frames as the tools hand them to the writer, and what they look like.
struct Clip {
  BitmapFormat format;
  std::vector<std::vector<uint8_t>> rows;  // bottom-up, padded
  std::vector<Rgb> pictures;
};

// 8-bit frames: a still background of 4 x 4 blocks and a square that moves (runs of 4 pixels or
// more: Wine's MS-RLE compressor stores a row's last pixel wrongly when it stands alone).
Clip eight_bit_clip(int frames) {
  Clip clip;
  const int width = 64, height = 48;
  BitmapFormat& f = clip.format;
  f.width = width, f.height = height, f.bit_count = 8, f.size_image = width * height;
  f.colour_count = f.colours_used = 256;
  // A multiply and a shift right by 8 fill the palette with values that always fit in 24 bits.
  for (uint32_t i = 0; i < 256; ++i) f.colours[i] = (i * 0x9E3779B1u) >> 8;
  for (int k = 0; k < frames; ++k) {
    std::vector<uint8_t> rows(f.size_image);
    Rgb picture(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The 12 by 12 square starts 4 pixels further right each frame. At frame 11 it covers x 44
        // to 55, still inside the 64-pixel width. Its index, 200 plus the frame number, never
        // meets the background's 0 to 15.
        bool in_square = x >= k * 4 && x < k * 4 + 12 && y >= 12 && y < 24;
        uint8_t index = in_square ? uint8_t(200 + k) : uint8_t((x / 4 + y / 4) % 16);
        // 64 one-byte pixels make rows with no padding, so the width is the stride and size_image
        // is width times height.
        rows[size_t(height - 1 - y) * width + x] = index;
        picture[size_t(y) * width + x] = f.colours[index];
      }
    clip.rows.push_back(std::move(rows));
    clip.pictures.push_back(std::move(picture));
  }
  return clip;
}

// 24-bit frames of a width whose rows need padding.
Clip true_colour_clip(int frames) {
  Clip clip;
  const int width = 30, height = 20;
  BitmapFormat& f = clip.format;
  size_t stride = size_t(dib_row_bytes(width, 24));
  // 30 pixels of 3 bytes are 90 bytes, not a multiple of four, so the padded stride times height
  // sets the image size.
  f.width = width, f.height = height, f.bit_count = 24, f.size_image = uint32_t(stride * height);
  for (int k = 0; k < frames; ++k) {
    // Zero-filled so the padding bytes at each row's end are zero.
    std::vector<uint8_t> rows(f.size_image, 0);
    Rgb picture(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Blue is x*8+k, at most 232+9 for 10 frames, so each channel stays within a byte; red
        // wraps through the mask.
        uint32_t value = uint32_t(x * 8 + k) | uint32_t(y * 12) << 8 | uint32_t((x * y + k * 40) & 0xFF) << 16;
        std::memcpy(&rows[size_t(height - 1 - y) * stride + x * 3], &value, 3);
        picture[size_t(y) * width + x] = value;
      }
    clip.rows.push_back(std::move(rows));
    clip.pictures.push_back(std::move(picture));
  }
  return clip;
}

// The sink holds a pointer to this object, so it must outlive the writer; a null text is kept as
// an empty one.
struct Messages {
  std::vector<std::pair<std::string, uint32_t>> received;
  MessageSink sink() {
    return {this, [](void* context, const char* text, uint32_t severity) {
              static_cast<Messages*>(context)->received.emplace_back(text ? text : "", severity);
            }};
  }
};

struct Written {
  bool compressed = false;
  uint32_t stored_compression = 0;
  Messages messages;
};

// Writes the clip (and, when given, 16-bit stereo sound at 22050 Hz, one frame's worth after
// each frame) through the platform's codecs.
void write_clip(const std::string& path, const Clip& clip, const CompressorChoice& choice, Written* written,
                const std::vector<int16_t>* sound = nullptr) {
  std::unique_ptr<AviWriter> writer;
  ASSERT_EQ(AviWriter::create(vidkit::platform_file_ops(), path.c_str(), {}, written->messages.sink(), &writer),
            AviStatus::kOk);
  VideoStreamSettings video;
  video.rate = 15;
  video.scale = 1;
  video.format = clip.format;
  video.compressor = choice;
  video.codecs = &platform_frame_codecs();
  ASSERT_EQ(writer->add_video_stream(video), AviStatus::kOk);
  if (sound) {
    ASSERT_EQ(writer->add_sound_stream({2, 22050, 16, 0}), AviStatus::kOk);
  }
  // 22050 / 15 gives 1470 sample frames per video frame. At 2 channels of 16 bits that is 5880
  // bytes, starting k*1470*2 values in.
  const size_t samples_per_frame = 22050 / 15;
  for (size_t k = 0; k < clip.rows.size(); ++k) {
    // Only the first frame of a paletted clip carries the colours.
    const uint32_t* colours = k == 0 && clip.format.bit_count <= 8 ? clip.format.colours : nullptr;
    ASSERT_EQ(writer->write_frame(clip.rows[k].data(), clip.rows[k].size(), true, colours, clip.format.colour_count),
              AviStatus::kOk);
    if (sound) {
      ASSERT_EQ(writer->write_sound(sound->data() + k * samples_per_frame * 2, uint32_t(samples_per_frame * 4)),
                AviStatus::kOk);
    }
  }
  // Read before close, while the writer still holds them.
  written->compressed = writer->compressed();
  written->stored_compression = writer->stored_format().compression;
  ASSERT_EQ(writer->close(), AviStatus::kOk);
}

// Every frame through our layer, and the video stream's handler.
void expect_frames_through_our_layer(const std::string& path, const Clip& clip, uint32_t handler) {
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(vidkit::platform_file_ops(), path.c_str(), kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  EXPECT_EQ(stream->info().handler, handler);
  EXPECT_EQ(stream->info().length, clip.pictures.size());
  std::unique_ptr<AviFrameReader> reader;
  ASSERT_EQ(AviFrameReader::open(*stream, platform_frame_codecs(), &reader), AviStatus::kOk);
  for (size_t k = 0; k < clip.pictures.size(); ++k) {
    const uint8_t* packed = nullptr;
    size_t size = 0;
    ASSERT_EQ(reader->frame(int64_t(k), &packed, &size), AviStatus::kOk) << "frame " << k;
    // Each frame comes back as a packed bitmap, compared pixel by pixel after decoding to RGB.
    EXPECT_TRUE(packed_to_rgb(packed) == clip.pictures[k]) << "our layer, frame " << k;
  }
}

// Every frame through avifil32's own decoding (AVIStreamGetFrame).
void expect_frames_through_avifil32(const std::string& path, const Clip& clip, uint32_t handler) {
  QELAVIInit();
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccHandler, handler);
  EXPECT_EQ(info.dwRate, 15u);
  EXPECT_EQ(info.dwScale, 1u);
  EXPECT_EQ(AVIStreamStart(stream), 0);
  EXPECT_EQ(AVIStreamLength(stream), LONG(clip.pictures.size()));
  // A null wanted format lets avifil32 pick the decompressed format; the frames it returns are
  // packed bitmaps.
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(frames, nullptr);
  for (size_t k = 0; k < clip.pictures.size(); ++k) {
    auto* packed = static_cast<const uint8_t*>(AVIStreamGetFrame(frames, LONG(k)));
    ASSERT_NE(packed, nullptr) << "frame " << k;
    EXPECT_TRUE(packed_to_rgb(packed) == clip.pictures[k]) << "avifil32, frame " << k;
  }
  AVIStreamGetFrameClose(frames);
  AVIStreamRelease(stream);
}

// MS-RLE on 8-bit frames must really compress, store RLE8 and raise no messages.
TEST(AviFilesUnderWine, MrleFramesReadBackIdenticallyThroughOurLayerAndAvifil32) {
  Clip clip = eight_bit_clip(12);
  std::string path = temp_avi("rle");
  Written written;
  write_clip(path, clip, {kMrle, 10000, 4}, &written);
  EXPECT_TRUE(written.compressed);
  EXPECT_EQ(written.stored_compression, kBiRle8);
  EXPECT_TRUE(written.messages.received.empty());
  expect_frames_through_our_layer(path, clip, kMrle);
  expect_frames_through_avifil32(path, clip, kMrle);
  DeleteFileA(path.c_str());
}

TEST(AviFilesUnderWine, UncompressedFramesWithPcmSoundReadBackWholeThroughOurLayerAndAvifil32) {
  const int frames = 10;
  Clip clip = true_colour_clip(frames);
  // 10 frames times 1470 sample frames times 2 channels gives 29400 values.
  std::vector<int16_t> sound(size_t(frames) * 1470 * 2);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t((i * 7919) & 0xFFFF);
  std::string path = temp_avi("pcm");
  Written written;
  write_clip(path, clip, {0, -1, 0}, &written, &sound);
  EXPECT_FALSE(written.compressed);
  expect_frames_through_our_layer(path, clip, kHandlerUncompressed);
  expect_frames_through_avifil32(path, clip, kHandlerUncompressed);

  // 29400 values give 14700 stereo sample frames and 58800 bytes.
  const uint32_t samples = uint32_t(sound.size() / 2), bytes = uint32_t(sound.size() * 2);
  {
    std::unique_ptr<AviStream> stream;
    ASSERT_EQ(open_avi_stream(vidkit::platform_file_ops(), path.c_str(), kStreamTypeAudio, 0, &stream), AviStatus::kOk);
    EXPECT_TRUE(stream->is_pcm_sound());
    EXPECT_EQ(stream->info().length, samples);
    std::vector<int16_t> read(sound.size());
    ReadResult result;
    ASSERT_EQ(stream->read(0, int32_t(samples), read.data(), bytes, &result), AviStatus::kOk);
    EXPECT_EQ(result.samples, samples);
    EXPECT_EQ(result.bytes, bytes);
    EXPECT_TRUE(read == sound) << "our layer's sound";
    // Reading from the end, in our layer and in avifil32, answers success with zero samples.
    ASSERT_EQ(stream->read(samples, 100, read.data(), bytes, &result), AviStatus::kOk);
    EXPECT_EQ(result.samples, 0u) << "a read at the end gives no samples";
  }

  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(stream), LONG(samples));
  std::vector<int16_t> read(sound.size());
  LONG got_bytes = 0, got_samples = 0;
  ASSERT_EQ(AVIStreamRead(stream, 0, LONG(samples), read.data(), LONG(bytes), &got_bytes, &got_samples), AVIERR_OK);
  EXPECT_EQ(got_samples, LONG(samples));
  EXPECT_EQ(got_bytes, LONG(bytes));
  EXPECT_TRUE(read == sound) << "avifil32's sound";
  ASSERT_EQ(AVIStreamRead(stream, LONG(samples), 100, read.data(), LONG(bytes), &got_bytes, &got_samples), AVIERR_OK);
  EXPECT_EQ(got_samples, 0);
  AVIStreamRelease(stream);
  DeleteFileA(path.c_str());
}

TEST(AviFilesUnderWine, TheDialogsChoiceCompressesAndItsCancelMakesNoFile) {
  struct Case {
    int button;
    bool file_made;
  };
  for (Case c : {Case{IDOK, true}, Case{IDCANCEL, false}}) {
    SCOPED_TRACE(c.button == IDOK ? "OK" : "Cancel");
    Clip clip = eight_bit_clip(6);
    std::string path = temp_avi("dlg");
    // As the frame writer creates an AVI: the dialog first, and a cancelled one creates nothing.
    CompressorChoice choice;
    // The driver must already be running, since the dialog it answers opens inside
    // choose_compressor.
    dialog_driver::Driver driver("MS-RLE", c.button);
    ChoiceResult result = platform_frame_codecs().choose_compressor(nullptr, &choice);
    ASSERT_TRUE(driver.join().found);
    ASSERT_EQ(result == ChoiceResult::kChosen, c.file_made);
    // A cancelled choice returns kCancelled; nothing is written, so the path stays absent.
    if (!c.file_made) {
      EXPECT_EQ(result, ChoiceResult::kCancelled);
      EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
      continue;
    }
    EXPECT_EQ(choice.handler, kMrle);
    Written written;
    write_clip(path, clip, choice, &written);
    EXPECT_TRUE(written.compressed) << "the dialog's quality " << choice.quality;
    expect_frames_through_our_layer(path, clip, kMrle);
    expect_frames_through_avifil32(path, clip, kMrle);
    DeleteFileA(path.c_str());
  }
}

// MS Video 1 with 24-bit frames stores uncompressed instead and reports one warning, with severity
// 4.
TEST(AviFilesUnderWine, VideoOneForTrueColourFramesFallsBackToUncompressedWithItsWarning) {
  Clip clip = true_colour_clip(5);
  std::string path = temp_avi("vc1");
  Written written;
  write_clip(path, clip, {kMsvc, -1, 0}, &written);
  EXPECT_FALSE(written.compressed);
  ASSERT_EQ(written.messages.received.size(), 1u);
  EXPECT_EQ(written.messages.received[0].first, kStoredUncompressedWarning);
  EXPECT_EQ(written.messages.received[0].second, 4u);
  expect_frames_through_our_layer(path, clip, kHandlerUncompressed);
  expect_frames_through_avifil32(path, clip, kHandlerUncompressed);
  DeleteFileA(path.c_str());
}

}  // namespace
