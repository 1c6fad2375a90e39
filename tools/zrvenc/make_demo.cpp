// Writes the demo movie that the build ships beside the programs: three seconds of the test
// sequence at 320 x 240 and 30 frames per second, a key frame every second, with a stereo sound
// track.
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zrvdemo OUT.zrv\n");
    return 1;
  }
  zrvenc::EncoderSettings settings;
  settings.width = 320;
  settings.height = 240;
  settings.key_interval = 30;
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec recipe = encoder.movie();
  for (uint32_t n = 0; n < 90; ++n) {
    const zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n, settings.width, settings.height);
    zrvenc::FrameSpec frame;
    std::string error = encoder.encode(picture.bytes.data(), size_t{picture.width} * 4, &frame);
    if (!error.empty()) {
      std::fprintf(stderr, "zrvdemo: frame %u: %s\n", n + 1, error.c_str());
      return 1;
    }
    recipe.frames.push_back(std::move(frame));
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
  zrvenc::encode_audio_track(sound.data(), sound.size(), options, recipe.rate_numerator, recipe.rate_denominator, &track);
  zrvenc::attach_audio_track(track, 0, &recipe);
  if (!zrvenc::write_file(argv[1], zrvenc::write_movie(recipe))) {
    std::fprintf(stderr, "zrvdemo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
