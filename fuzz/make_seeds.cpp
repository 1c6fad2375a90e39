// Writes the fuzz targets' seed movies into a folder.
#include <cstdio>
#include <string>

#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvpack/pe_image_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::string dir = argv[1];
  for (int variant = 0; variant < 4; ++variant) {
    zrvenc::MovieSpec spec;
    spec.version = "fghi"[variant];
    spec.width = 16 + 8 * variant;
    spec.height = 16;
    spec.movie_flags = variant == 2 ? zerva::kMovieAlpha : 0;
    for (int t = 0; t < variant; ++t) spec.tracks.push_back({512, 0x80005622u, static_cast<uint32_t>(t)});
    int frames = 3 + 20 * variant;
    for (int n = 0; n < frames; ++n) {
      zrvenc::FrameSpec frame;
      frame.key = n % 5 == 0;
      frame.audio.resize(spec.tracks.size());
      for (auto& audio : frame.audio) {
        audio.empty = n % 2;
        audio.decoded_bytes = 128;
        audio.data.assign(10, static_cast<uint8_t>(n));
      }
      frame.video.assign(static_cast<size_t>(variant == 3 ? 3000 : 40 + n), static_cast<uint8_t>(n * 7));
      spec.frames.push_back(frame);
    }
    zrvenc::write_file(dir + "/seed" + std::to_string(variant) + ".zrv", zrvenc::write_movie(spec));
  }
  // A program carrying the padded embedded line, and a player line.
  zrvenc::write_file(dir + "/program.exe",
                     zrvpack::build_test_image({{std::string(64, '~'), "next"}, 2, false, 16}));
  const std::string line = std::string("\x01:4096 /l /r~~~~") + '\0' +
                           "/-l /F29.97 \"a b\" c|12, d /W-2 /H-1 /A1104 /D211 /!" + '\0' + "/S /L3";
  zrvenc::write_file(dir + "/line.txt", std::vector<uint8_t>(line.begin(), line.end()));
  return 0;
}
