// zrvdump run as a user runs it on a movie of our own: planes, block maps and the frame list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/core/temp_files.h"
#include "tests/video/video_fixtures.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

using namespace video_fixtures;

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A key frame of raw planes and a delta frame that changes one luma block are written as a
// two-frame movie. The files zrvdump writes are then compared with the planes that went in.
TEST(Zrvdump, WritesPlanesMapsAndTheFrameList) {
  std::mt19937 rng(6);
  zrvenc::MovieSpec movie;
  movie.version = 'h';
  movie.width = 24;
  movie.height = 16;
  movie.movie_flags = zerva::kMovieAlpha;
  movie.tracks.push_back({4096, 22050u | zerva::kTrackStandard, 0});
  // Random values start at 1, so no raw pixel is 0, which version h refuses as a colour value.
  Plane luma{24, 16, random_bytes(rng, 24 * 16, 1)}, alpha{24, 16, random_bytes(rng, 24 * 16, 1)};
  Plane c1{16, 8, random_bytes(rng, 128, 1)}, c2{16, 8, random_bytes(rng, 128, 1)};
  zrvenc::VideoPacketSpec key;
  key.version = 'h';
  key.width = 24;
  key.height = 16;
  key.movie_flags = zerva::kMovieAlpha;
  key.alpha = raw_plane(alpha);
  key.luma = raw_plane(luma);
  key.colour1 = raw_plane(c1);
  key.colour2 = raw_plane(c2);
  zrvenc::VideoPacketSpec delta = key;
  delta.alpha = uniform_plane(24, 16, blocks::skip());
  delta.luma = uniform_plane(24, 16, blocks::skip());
  // Block 2 is the third of three blocks in row 0 of the 24-pixel-wide plane: the block at x = 16
  // that put rewrites below.
  delta.luma.blocks[2] = blocks::fill(7);
  delta.colour1 = uniform_plane(16, 8, blocks::skip());
  delta.colour2 = uniform_plane(16, 8, blocks::skip());
  for (const auto* recipe : {&key, &delta}) {
    zrvenc::FrameSpec frame;
    frame.key = recipe == &key;
    frame.audio.resize(1);
    frame.audio[0].empty = false;
    frame.audio[0].decoded_bytes = 100;
    frame.audio[0].data.assign(13, 0xEE);
    frame.video = packet_of(*recipe);
    movie.frames.push_back(frame);
  }
  temp_files::TempDir dir;
  std::string folder = dir.file("");
  if (folder.back() != '/') folder += '/';
  const std::string path = folder + "movie.zrv";
  ASSERT_TRUE(zrvenc::write_file(path, zrvenc::write_movie(movie)));
  // Both paths are single-quoted for the shell; the folder given after --planes is where the files
  // read below must appear.
  std::string command = std::string(ZRVDUMP) + " '" + path + "' --alpha --planes '" + folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  EXPECT_EQ(read_all(folder + "0001.luma"), luma.pixels);
  EXPECT_EQ(read_all(folder + "0001.alpha"), alpha.pixels);
  EXPECT_EQ(read_all(folder + "0001.colour1"), c1.pixels);
  EXPECT_EQ(read_all(folder + "0001.colour2"), c2.pixels);
  // The second frame is the first with that one block filled with 7, since every other block is
  // skipped.
  Plane second = luma;
  second.put(16, 0, std::vector<uint8_t>(64, 7));
  EXPECT_EQ(read_all(folder + "0002.luma"), second.pixels);
  EXPECT_EQ(read_all(folder + "0002.map"), (std::vector<uint8_t>{0, 1}));
  std::vector<uint8_t> list = read_all(folder + "frames.txt");
  EXPECT_EQ(std::string(list.begin(), list.end()), "1 1 0\n2 0 1\n");

  // Given a dumped plane file instead of a movie, zrvdump must exit with a nonzero status; its
  // error output is discarded.
  std::string refused = std::string(ZRVDUMP) + " '" + folder + "0001.map' 2>/dev/null";
  EXPECT_NE(std::system(refused.c_str()), 0);
}

}  // namespace
