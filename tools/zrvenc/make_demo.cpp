// Writes the demo movie that the build ships beside the programs: 90 frames of 320 x 240 at
// 30 frames per second with one sound track, a key frame every second.
#include <cstdio>

#include "tools/zrvenc/movie_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zrvdemo OUT.zrv\n");
    return 1;
  }
  zrvenc::MovieSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.rate_numerator = 30;
  spec.rate_denominator = 1;
  spec.tracks.push_back({22050 * 2 * 2, 22050u | zerva::kTrackStereo | zerva::kTrack16Bit | zerva::kTrackStandard, 0});
  for (int n = 0; n < 90; ++n) {
    zrvenc::FrameSpec frame;
    frame.key = n % 30 == 0;
    frame.audio.resize(1);
    // Until the encoders land the packets are placeholders of varying size.
    frame.video.assign(static_cast<size_t>(2000 + (n % 30 == 0 ? 6000 : 40 * (n % 30))), 0);
    spec.frames.push_back(std::move(frame));
  }
  if (!zrvenc::write_file(argv[1], zrvenc::write_movie(spec))) {
    std::fprintf(stderr, "zrvdemo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
