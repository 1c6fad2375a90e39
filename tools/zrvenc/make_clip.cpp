// Writes the player's closing clip: one frame of 224 x 252 at 10 frames per second, as a movie
// file and as a list of bytes a program can compile in.
#include <cstdio>
#include <string>

#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrvclip OUT.zrv OUT.inc\n");
    return 1;
  }
  const zrvenc::BgraPicture picture = zrvenc::closing_clip_picture();
  zrvenc::EncoderSettings settings;
  settings.width = picture.width;
  settings.height = picture.height;
  settings.rate_numerator = 10;
  settings.quality = 90;
  zrvenc::MovieSpec movie;
  std::string error = zrvenc::encode_movie(settings, picture.bytes.data(), 1, &movie);
  if (!error.empty()) {
    std::fprintf(stderr, "zrvclip: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = zrvenc::write_movie(movie);
  std::string list;
  for (size_t i = 0; i < bytes.size(); ++i) list += std::to_string(bytes[i]) + (i % 24 == 23 ? ",\n" : ",");
  list += "\n";
  if (!zrvenc::write_file(argv[1], bytes) || !zrvenc::write_file(argv[2], std::vector<uint8_t>(list.begin(), list.end()))) {
    std::fprintf(stderr, "zrvclip: cannot write %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
