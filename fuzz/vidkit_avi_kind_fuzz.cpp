// The frame reader's AVI kind on any bytes, through a file of its own: open, then frames by
// position (forwards, again after a reset, and past the end), each delivered picture read
// whole. Pictures the harness cannot afford are skipped; the layer itself allows up to 2 GB.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace {

class Quiet final : public vidkit::frames::SkipProgress {
 public:
  void skipping(uint32_t) override {}
  void crashed(const vidkit::frames::CrashReport&) override {}
};

bool affordable(const std::string& name) {
  using namespace vidkit::avi;
  std::unique_ptr<AviFile> file;
  if (AviFile::open(vidkit::platform_file_ops(), name.c_str(), &file) != AviStatus::kOk) return true;
  std::unique_ptr<AviStream> video;
  if (file->open_stream(kStreamTypeVideo, 0, &video) != AviStatus::kOk) return true;
  const BitmapFormat& format = video->bitmap_format();
  uint64_t height = uint64_t(format.height < 0 ? -int64_t(format.height) : format.height);
  return dib_row_bytes(format.width, 32) * height <= (16u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "/tmp/vidkit_avi_kind_fuzz_" + std::to_string(getpid()) + ".avi";
  FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) return 0;
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);
  if (!affordable(name)) return 0;

  vidkit::frames::OpenRequest request;
  request.name = name;
  vidkit::frames::KindOpen opened = vidkit::frames::open_avi_kind(request);
  if (!opened.reader) return 0;
  Quiet quiet;
  uint32_t checksum = 0;
  auto read = [&](uint32_t first, int count) {
    opened.reader->start_at(first, quiet);
    for (int i = 0; i < count; ++i) {
      vidkit::frames::SourceFrame frame;
      opened.reader->read_frame(&frame);
      const auto& p = frame.picture;
      const int32_t bytes = p.width * (p.bits / 8);
      for (int32_t y = 0; y < p.height; ++y) checksum += p.row(y)[0] + p.row(y)[bytes - 1];
      if (p.palette) checksum += p.palette[0] + p.palette[767];
    }
  };
  read(0, 3);
  opened.reader->reset();
  read(1, 2);
  read(opened.reader->properties().frame_count, 1);
  volatile uint32_t sink = checksum;
  (void)sink;
  return 0;
}
