// Writes the player's closing clip: one frame of 224 x 252 at 10 frames per second, a picture of
// our own encoded by the movie writer, as a movie file and as a C++ source that carries the
// movie as data for the player.
#include <cstdio>
#include <string>

#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvenc/test_sequence.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_closing_clip OUT.zrv OUT.cpp\n");
    return 1;
  }
  const zrvenc::BgraPicture picture = zrvenc::closing_clip_picture();
  zrvenc::EncoderSettings settings;
  settings.width = picture.width;
  settings.height = picture.height;
  settings.rate_numerator = 10;
  settings.quality = 90;
  zrvenc::MovieSpec recipe;
  std::string error = zrvenc::encode_movie(settings, picture.bytes.data(), 1, &recipe);
  if (!error.empty()) {
    std::fprintf(stderr, "make_closing_clip: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> movie = zrvenc::write_movie(recipe);
  if (!zrvenc::write_file(argv[1], movie)) return 1;
  std::string source =
      "// Written by make_closing_clip: the player's closing clip, a one-frame movie.\n"
      "#include \"player/closing_clip.h\"\n\nnamespace player {\n\nalignas(8) const unsigned char kClosingClip[] = {";
  for (size_t i = 0; i < movie.size(); ++i) {
    if (i % 20 == 0) source += "\n   ";
    source += " " + std::to_string(movie[i]) + ",";
  }
  source += "\n};\nconst unsigned long kClosingClipSize = sizeof kClosingClip;\n\n}  // namespace player\n";
  return zrvenc::write_file(argv[2], std::vector<uint8_t>(source.begin(), source.end())) ? 0 : 1;
}
