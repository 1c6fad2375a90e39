// Whole files through the Skarn reader: opened held in memory and streamed through the smallest
// read buffer, every frame decoded, its palette applied and every track read, past the loop and
// back through a rewind. Run with -malloc_limit_mb: a header that makes the reader allocate
// more than the input can justify is a finding.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace {

using namespace vidkit::skarn;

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
  // Header sizes are taken as they come: the reader limits every block to what the file holds
  // (a movie in memory to the read buffer asked for), so hostile sizes take no memory.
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
