// Writes half a second of a 440 Hz mono tone at 11025 Hz with our wave writer, for the command
// tests.
#include <cmath>
#include <cstdio>

#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvenc/wav_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  zrvenc::PcmSound sound;
  sound.rate = 11025;
  sound.channels = 1;
  for (uint32_t i = 0; i < sound.rate / 2; ++i)
    sound.samples.push_back(static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * i / sound.rate)));
  return zrvenc::write_file(argv[1], zrvenc::make_wav(sound)) ? 0 : 1;
}
