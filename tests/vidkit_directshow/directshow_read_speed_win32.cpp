// Frames per second of a 640 x 480 uncompressed AVI read through the DirectShow picture reader
// and through our AVI layer, run by hand under wine64: directshow_read_speed [frames].
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/platform/media_types/directshow_ops.h"

namespace avi = vidkit::avi;

int main(int argc, char** argv) {
  // Without an argument 150 frames are written and read.
  const int frames = argc > 1 ? std::atoi(argv[1]) : 150;
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string name = std::string(folder) + "directshow_read_speed.avi";
  std::unique_ptr<avi::AviWriter> writer;
  // Exit code 1 when the temporary AVI cannot be created.
  if (avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer) != avi::AviStatus::kOk) return 1;
  avi::VideoStreamSettings video;
  video.rate = 30;
  video.format.width = 640;
  video.format.height = 480;
  // 24-bit uncompressed 640 x 480 frames are 921600 bytes each.
  video.format.bit_count = 24;
  video.format.compression = avi::kBiRgb;
  writer->add_video_stream(video);
  std::vector<uint8_t> picture(640 * 480 * 3);
  for (int f = 0; f < frames; ++f) {
    // The byte pattern shifts by the frame number, so consecutive frames differ.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7 + f);
    writer->write_frame(picture.data(), picture.size(), true, nullptr, 0);
  }
  writer->close();

  LARGE_INTEGER frequency, start, stop;
  QueryPerformanceFrequency(&frequency);
  const vidkit::media::DirectShowOps* ops = vidkit::media::directshow_ops();
  // The clock starts before opening, so directshow_seconds includes the open time, and the report
  // subtracts it.
  QueryPerformanceCounter(&start);
  DirectShowPictureReader* reader = ops->open_pictures(name.c_str());
  if (reader == nullptr) return 2;
  LARGE_INTEGER opened;
  QueryPerformanceCounter(&opened);
  const double open_seconds = double(opened.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  int fetched = 0;
  while (ops->fetch_frame(reader)) ++fetched;
  ops->close_pictures(reader);
  QueryPerformanceCounter(&stop);
  const double directshow_seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);

  QueryPerformanceCounter(&start);
  std::unique_ptr<avi::AviFile> file;
  std::unique_ptr<avi::AviStream> stream;
  std::unique_ptr<avi::AviFrameReader> frames_reader;
  if (avi::AviFile::open(vidkit::platform_file_ops(), name.c_str(), &file) != avi::AviStatus::kOk ||
      file->open_stream(avi::kStreamTypeVideo, 0, &stream) != avi::AviStatus::kOk ||
      avi::AviFrameReader::open(*stream, avi::platform_frame_codecs(), &frames_reader) != avi::AviStatus::kOk)
    return 3;
  int decoded = 0;
  for (int f = 0; f < frames; ++f) {
    const uint8_t* packed = nullptr;
    size_t size = 0;
    // Only frames returned with kOk are counted, and their data is not examined.
    if (frames_reader->frame(f, &packed, &size) == avi::AviStatus::kOk) ++decoded;
  }
  QueryPerformanceCounter(&stop);
  const double layer_seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  // The DirectShow rate divides by the time after opening, which still includes closing the
  // reader.
  std::printf("DirectShow: open %.3f s; %d frames in %.3f s (close included): %.1f frames/s\n", open_seconds, fetched,
              directshow_seconds - open_seconds, fetched / (directshow_seconds - open_seconds));
  std::printf("AVI layer:  %d frames in %.3f s: %.1f frames/s\n", decoded, layer_seconds, decoded / layer_seconds);
  // The temporary AVI is removed only on this path; the early returns leave it in place.
  DeleteFileA(name.c_str());
  return 0;
}
