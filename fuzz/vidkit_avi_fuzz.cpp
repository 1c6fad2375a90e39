// The AVI container parser on any bytes: file and stream information, the first frames of each
// video stream decoded by the built-in decoders (forwards, then from a key frame again), and
// sound read in pieces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/avi/avi_file.h"

using namespace vidkit::avi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vidkit::MemoryFiles files;
  files.put("f.avi", std::vector<uint8_t>(data, data + size));
  std::unique_ptr<AviFile> file;
  if (AviFile::open(files.ops(), "f.avi", &file) != AviStatus::kOk) return 0;
  for (uint32_t number = 0; number < 2; ++number) {
    std::unique_ptr<AviStream> video;
    if (file->open_stream(kStreamTypeVideo, number, &video) == AviStatus::kOk) {
      const BitmapFormat& format = video->bitmap_format();
      // Pictures the harness cannot afford are skipped; the layer itself allows up to 2 GB.
      uint64_t picture = dib_row_bytes(format.width, 32) * uint64_t(format.height < 0 ? -int64_t(format.height) : format.height);
      std::unique_ptr<AviFrameReader> reader;
      if (picture <= (16u << 20) && AviFrameReader::open(*video, builtin_frame_codecs(), &reader) == AviStatus::kOk) {
        int64_t start = video->info().start;
        for (int64_t position : {0, 1, 2, 3, 4, 5, 1, 7}) {
          const uint8_t* packed;
          size_t packed_size;
          if (reader->frame(start + position, &packed, &packed_size) == AviStatus::kOk) {
            volatile uint8_t last = packed[packed_size - 1];
            (void)last;
          }
        }
      }
      uint32_t bytes;
      video->sample_bytes(video->info().start, &bytes);
      ReadResult result;
      std::vector<uint8_t> buffer(4096);
      video->read(video->info().start, 1, buffer.data(), uint32_t(buffer.size()), &result);
    }
    std::unique_ptr<AviStream> sound;
    if (file->open_stream(kStreamTypeAudio, number, &sound) == AviStatus::kOk) {
      std::vector<uint8_t> buffer(1000);
      int64_t position = sound->info().start;
      for (int i = 0; i < 50; ++i) {
        ReadResult result;
        if (sound->read(position, 97, buffer.data(), uint32_t(buffer.size()), &result) != AviStatus::kOk ||
            result.samples == 0)
          break;
        position += result.samples;
      }
    }
  }
  return 0;
}
