// Arbitrary bytes opened as a movie, in memory and streaming from a file, then stepped through:
// decode, next, goto and key-frame searches.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "decoder/zerva.h"

namespace {

void play(ZervaMovie* movie, uint8_t seed) {
  if (!movie) return;
  uint32_t steps = movie->frame_count < 40 ? 2 * movie->frame_count : 80;
  for (uint32_t i = 0; i < steps; ++i) {
    ZervaDecodeFrame(movie);
    ZervaNextFrame(movie);
  }
  ZervaGoto(movie, seed % (movie->frame_count + 2), seed & 3);
  ZervaDecodeFrame(movie);
  ZervaFindKeyFrame(movie, seed, seed & 0x83);
  ZervaClose(movie);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t seed = data[size - 1];

  // Pictures of more than some 4 million pixels are sound too, but decoding 80 of them per input
  // would stall the search: the decoder refuses them at open, as the tools have it refuse.
  static const bool limited = (ZervaLimitPictureMemory(8u << 20), true);
  (void)limited;

  // In memory with the input's own length: nothing past it may be read.
  play(ZervaOpenMemory(data, size, seed & 0x70000000u), seed);

  int fd = memfd_create("movie", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size) && lseek(fd, 0, SEEK_SET) == 0) {
    ZervaSetReadAheadSize(65536u << (seed & 1));
    play(ZervaOpen(reinterpret_cast<const char*>(intptr_t{fd}),
                   kZervaFileHandle | kZervaNoReadingThread | kZervaUseReadAhead), seed);
  }
  close(fd);
  return 0;
}
