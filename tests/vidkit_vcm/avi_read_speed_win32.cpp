// Frames per second reading the same AVI files through our layer and through avifil32's
// AVIStreamGetFrame, under wine64: 640 x 480 uncompressed 24-bit frames and MS-RLE 8-bit frames.
// Run by hand: avi_read_speed.exe [rounds]. The best round of each counts (a busy machine only
// slows rounds down).
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/input/platform/win32/vcm_codecs_win32.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::avi;

// Every file holds 60 frames of 640 x 480, and a rate is kFrames divided by the seconds a reader
// took.
constexpr int kWidth = 640, kHeight = 480, kFrames = 60;

// Seconds from the performance counter as a double, so the difference of two calls is the elapsed
// time at the counter's fine resolution.
double seconds_now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return double(count.QuadPart) / double(frequency.QuadPart);
}

// Writes an AVI at path holding kFrames frames of the given depth, compressed by handler (0 stores
// them uncompressed), and returns false at the first step that fails.
bool write_file(const std::string& path, uint16_t bits, uint32_t handler) {
  BitmapFormat format;
  format.width = kWidth, format.height = kHeight, format.bit_count = bits;
  // 640 pixels make 1920 bytes a row at 24 bits and 640 at 8, both already multiples of four.
  size_t stride = size_t(dib_row_bytes(kWidth, bits));
  format.size_image = uint32_t(stride * kHeight);
  if (bits == 8) {
    format.colour_count = format.colours_used = 256;
    // Shifting the 32-bit product right by 8 keeps 24 bits, so every palette entry fits an RGB
    // value.
    for (uint32_t i = 0; i < 256; ++i) format.colours[i] = (i * 0x9E3779B1u) >> 8;
  }
  std::unique_ptr<AviWriter> writer;
  if (AviWriter::create(vidkit::platform_file_ops(), path.c_str(), {}, {}, &writer) != AviStatus::kOk) return false;
  VideoStreamSettings video;
  video.format = format;
  // 10000 is the top of the quality range that the compressor-dialog test accepts.
  video.compressor = {handler, 10000, 0};
  video.codecs = &platform_frame_codecs();
  if (writer->add_video_stream(video) != AviStatus::kOk) return false;
  std::vector<uint8_t> frame(format.size_image);
  // The one buffer is refilled for each k: at k = 0, bytes 0-15 of rows 0-15 are 0 and bytes 16-31
  // are 7, and each later k adds 7 to every byte.
  for (int k = 0; k < kFrames; ++k) {
    // Bands that move: runs for RLE, changing bytes for everything.
    for (int y = 0; y < kHeight; ++y)
      for (size_t x = 0; x < stride; ++x) frame[y * stride + x] = uint8_t((x / 16 + y / 16 + k) * 7);
    // Every frame is written as a key frame, and only 8-bit frames pass a palette.
    if (writer->write_frame(frame.data(), frame.size(), true, bits == 8 ? format.colours : nullptr,
                            format.colour_count) != AviStatus::kOk)
      return false;
  }
  // A failing close fails the whole write.
  return writer->close() == AviStatus::kOk;
}

// Our layer with VCM's decoders only, to set the built-in RLE decoder beside Wine's.
FrameDecoder* vcm_open(const BitmapFormat& stored, BitmapFormat* output) {
  // The table's FrameDecoder* is the VCM decoder pointer cast, and vcm_decode and vcm_close cast
  // it back.
  return reinterpret_cast<FrameDecoder*>(vcm::open_decoder(stored, output));
}
bool vcm_decode(FrameDecoder* decoder, const uint8_t* data, size_t size, bool key, const uint32_t* colours,
                uint32_t count, uint8_t* pixels, size_t pixels_size) {
  return vcm::decode(reinterpret_cast<vcm::VcmDecoder*>(decoder), data, size, key, colours, count, pixels, pixels_size);
}
void vcm_close(FrameDecoder* decoder) { vcm::close_decoder(reinterpret_cast<vcm::VcmDecoder*>(decoder)); }
// Only the three decoder entries are set; the four others stay null.
const FrameCodecOps kVcmOnly = {vcm_open, vcm_decode, vcm_close, nullptr, nullptr, nullptr, nullptr};

// Frames per second reading every frame of path through AviFrameReader and the given codec table,
// or 0 on any failure; the clock starts before the file opens, so opening is timed too.
double ours(const std::string& path, const FrameCodecOps& codecs) {
  double start = seconds_now();
  std::unique_ptr<AviStream> stream;
  std::unique_ptr<AviFrameReader> reader;
  if (open_avi_stream(vidkit::platform_file_ops(), path.c_str(), kStreamTypeVideo, 0, &stream) != AviStatus::kOk ||
      AviFrameReader::open(*stream, codecs, &reader) != AviStatus::kOk)
    return 0;
  uint32_t sum = 0;
  for (int k = 0; k < kFrames; ++k) {
    const uint8_t* packed = nullptr;
    size_t size = 0;
    if (reader->frame(k, &packed, &size) != AviStatus::kOk) return 0;
    // One byte of each decoded frame goes into the sum, and the sum takes part in the result, so
    // every frame's output is used.
    sum += packed[size - 1];
  }
  double elapsed = seconds_now() - start;
  return sum == 0xFFFFFFFF ? 0 : kFrames / elapsed;
}

// The same measure through avifil32: AVIStreamGetFrame returns a packed DIB with its header first,
// so the byte read lies just past the BITMAPINFOHEADER.
double avifil32(const std::string& path) {
  double start = seconds_now();
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) return 0;
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
  if (!frames) return 0;
  uint32_t sum = 0;
  for (int k = 0; k < kFrames; ++k) {
    auto* packed = static_cast<const uint8_t*>(AVIStreamGetFrame(frames, k));
    if (!packed) return 0;
    sum += packed[sizeof(BITMAPINFOHEADER)];
  }
  // Closing and releasing fall inside the timed span.
  AVIStreamGetFrameClose(frames);
  AVIStreamRelease(stream);
  double elapsed = seconds_now() - start;
  return sum == 0xFFFFFFFF ? 0 : kFrames / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  // Five rounds unless a count is given; 0 or a non-number runs no rounds and prints 0 for every
  // rate.
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  // The layer is started once, before any file is written or read.
  QELAVIInit();
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  struct Kind {
    const char* name;
    uint16_t bits;
    uint32_t handler;
  };
  // A handler of 0 stores frames uncompressed; only the MS-RLE kind also gets the VCM-only run.
  const Kind kinds[] = {{"uncompressed 24-bit", 24, 0}, {"MS-RLE 8-bit", 8, make_fourcc('m', 'r', 'l', 'e')}};
  for (const Kind& kind : kinds) {
    // Both kinds reuse one name in the temporary folder, rewritten for each kind and deleted after
    // its rounds.
    std::string path = std::string(folder) + "avi_read_speed.avi";
    if (!write_file(path, kind.bits, kind.handler)) {
      std::printf("%s: the file could not be written\n", kind.name);
      return 1;
    }
    double best_ours = 0, best_vcm = 0, best_theirs = 0;
    for (int round = 0; round < rounds; ++round) {
      // Each round runs the readers one after another on the same file, and only the highest rate
      // of each is kept.
      double a = ours(path, platform_frame_codecs()), b = avifil32(path);
      if (a > best_ours) best_ours = a;
      if (b > best_theirs) best_theirs = b;
      if (kind.handler) {
        double c = ours(path, kVcmOnly);
        if (c > best_vcm) best_vcm = c;
      }
    }
    // The ratio is our rate over avifil32's, so 300 against 150 prints 2.00x; it is 0 when
    // avifil32 failed every round.
    std::printf("%-20s %dx%d, %d frames: our layer %8.1f frames/s, avifil32 AVIStreamGetFrame %8.1f frames/s (%.2fx)\n",
                kind.name, kWidth, kHeight, kFrames, best_ours, best_theirs, best_theirs > 0 ? best_ours / best_theirs : 0);
    if (kind.handler) std::printf("%-20s our layer through VCM's decoder %8.1f frames/s\n", "", best_vcm);
    DeleteFileA(path.c_str());
  }
  return 0;
}
