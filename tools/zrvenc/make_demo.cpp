// Writes the demo movie that the build ships beside the programs: 90 frames of 320 x 240 at
// 30 frames per second with one sound track, a key frame every second.
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/zrvenc/audio_track.h"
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
  for (int n = 0; n < 90; ++n) {
    zrvenc::FrameSpec frame;
    frame.key = n % 30 == 0;
    // Until the video encoder lands the video packets are placeholders of varying size.
    frame.video.assign(static_cast<size_t>(2000 + (n % 30 == 0 ? 6000 : 40 * (n % 30))), 0);
    spec.frames.push_back(std::move(frame));
  }
  // Three seconds of a rising stereo arpeggio on the sound track.
  std::vector<int16_t> sound(22050 * 3 * 2);
  for (size_t i = 0; i < sound.size() / 2; ++i) {
    double t = static_cast<double>(i) / 22050, note = 330 * std::pow(2.0, static_cast<int>(t * 4) % 8 / 12.0);
    double level = 8000 * std::exp(-3 * std::fmod(t, 0.25));
    sound[2 * i] = static_cast<int16_t>(level * std::sin(2 * 3.14159265 * note * t));
    sound[2 * i + 1] = static_cast<int16_t>(level * std::sin(2 * 3.14159265 * note * 1.5 * t));
  }
  zrvenc::AudioTrackOptions options;
  options.rate = 22050;
  options.channels = 2;
  zrvenc::AudioTrack track;
  zrvenc::encode_audio_track(sound.data(), sound.size(), options, spec.rate_numerator, spec.rate_denominator, &track);
  zrvenc::attach_audio_track(track, 0, &spec);
  if (!zrvenc::write_file(argv[1], zrvenc::write_movie(spec))) {
    std::fprintf(stderr, "zrvdemo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
