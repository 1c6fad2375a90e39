// Writes the player's closing clip: one frame of 224 x 252 at 10 frames per second, a picture of
// our own (bands of colour behind a lighter frame), and a C++ source that carries the movie as
// data for the player.
#include <cstdio>
#include <string>

#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

constexpr uint32_t kWidth = 224, kHeight = 252;

std::vector<uint8_t> clip_movie() {
  namespace b = zrvenc::blocks;
  zrvenc::VideoPacketSpec video;
  video.width = kWidth;
  video.height = kHeight;
  uint32_t luma_columns = kWidth / 8, luma_rows = (kHeight + 7) / 8;
  for (uint32_t row = 0; row < luma_rows; ++row)
    for (uint32_t column = 0; column < luma_columns; ++column) {
      bool border = row < 2 || column < 2 || row + 2 >= luma_rows || column + 2 >= luma_columns;
      video.luma.blocks.push_back(b::fill(static_cast<uint8_t>(border ? 200 : 40 + 4 * row)));
    }
  uint32_t colour_columns = (kWidth / 2 + 7) / 8, colour_rows = ((kHeight + 1) / 2 + 7) / 8;
  for (uint32_t row = 0; row < colour_rows; ++row)
    for (uint32_t column = 0; column < colour_columns; ++column) {
      video.colour1.blocks.push_back(b::fill(static_cast<uint8_t>(96 + 4 * column)));
      video.colour2.blocks.push_back(b::fill(static_cast<uint8_t>(160 - 3 * row)));
    }
  zrvenc::MovieSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.rate_numerator = 10;
  spec.rate_denominator = 1;
  zrvenc::FrameSpec frame;
  std::string error = zrvenc::write_video_packet(video, &frame.video);
  if (!error.empty()) std::fprintf(stderr, "make_closing_clip: %s\n", error.c_str());
  spec.frames.push_back(frame);
  return zrvenc::write_movie(spec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_closing_clip OUT.zrv OUT.cpp\n");
    return 1;
  }
  std::vector<uint8_t> movie = clip_movie();
  if (!zrvenc::write_file(argv[1], movie)) return 1;
  std::string source =
      "// Written by make_closing_clip: the player's closing clip, a one-frame movie.\n"
      "#include \"player/closing_clip.h\"\n\nnamespace player {\n\nalignas(8) const unsigned char kClosingClip[] = {";
  for (size_t i = 0; i < movie.size(); ++i) {
    if (i % 20 == 0) source += "\n   ";
    source += " " + std::to_string(movie[i]) + ",";
  }
  source += "\n};\nconst unsigned long kClosingClipSize = sizeof kClosingClip;\n\n}  // namespace player\n";
  std::vector<uint8_t> bytes(source.begin(), source.end());
  return zrvenc::write_file(argv[2], bytes) ? 0 : 1;
}
