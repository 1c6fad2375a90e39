// Whole files through the Skarn reader: opened held in memory and streamed through the smallest
// read buffer, every frame decoded, its palette applied and every track read, past the loop and
// back through a rewind.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace {

using namespace vidkit::skarn;

uint32_t word(const uint8_t* data, size_t size, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < size; ++i) v |= uint32_t{data[at + i]} << (8 * i);
  return v;
}

void play(SkarnMovie* movie) {
  const uint64_t pixels = uint64_t{movie->header.width} * movie->header.height;
  std::vector<uint8_t> screen;
  if (pixels <= (1u << 16)) {
    screen.resize(pixels + 1);
    SkarnSetOutput(movie, 0, 0, movie->header.width, movie->header.height, screen.data());
  }
  std::vector<uint8_t> sound(1 << 14);
  // Past the end of a pass and into the next; longer movies only repeat the same steps.
  const uint32_t steps = std::min(movie->stored_frames, 40u) + 3;
  for (uint32_t step = 0; step < steps; ++step) {
    SkarnDecodeFrame(movie);
    for (uint32_t k = 0; k < kSkarnTracks; ++k)
      SkarnReadTrack(movie, kSkarnTrackBit << k, sound.data(), static_cast<uint32_t>(sound.size()));
    SkarnAdvanceFrame(movie);
  }
  SkarnSeekFrame(movie, 0);
  SkarnDecodeFrame(movie);
  SkarnSeekFrame(movie, movie->stored_frames - 1);
  SkarnDecodeFrame(movie);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Movies of many frames only take longer: their tables are read the same way. Sizes far past
  // the input only make the sanitizer's bookkeeping of huge blocks slow; a frame or tree data a
  // little past the end takes the same paths.
  const uint32_t frames = word(data, size, 12);
  if (frames > 4096 || word(data, size, 52) > (1u << 20)) return 0;
  for (uint32_t f = 0; f <= frames && 104 + 4 * size_t{f} < size; ++f)
    if (word(data, size, 104 + 4 * size_t{f}) > (1u << 20)) return 0;
  vidkit::MemoryFiles files;
  files.put("movie.skn", std::vector<uint8_t>(data, data + size));
  // A movie of up to 1.25 MB is held in memory; the least buffer streams any larger than 10 KB.
  for (uint32_t buffer : {1u << 20, 0u}) {
    SkarnMovie* movie = skarn_open(files.ops(), "movie.skn", 0, buffer);
    if (!movie) continue;
    play(movie);
    SkarnClose(movie);
  }
  return 0;
}
