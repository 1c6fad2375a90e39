// Arbitrary bytes as a video packet: the first bytes choose the picture size, the version, the
// grey and alpha flags and one or two buffer sets; the rest is decoded twice (a key frame, then a
// frame predicting from it). The decoder must stay inside the packet and its buffers.
#include <cstdint>
#include <vector>

#include "decoder/core/movie_format.h"
#include "tools/common/decoded_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t width = 1 + data[0] % 96;
  uint32_t height = 1 + data[1] % 80;
  uint8_t choice = data[2];
  const char version = "fghi"[choice & 3];
  uint32_t movie_flags = (choice & 4 ? zerva::kMovieGrey : 0) | (choice & 8 ? zerva::kMovieAlpha : 0);
  bool want_alpha = choice & 16;
  bool two_sets = choice & 32;
  zerva::MovieHeader header{};
  header.version = version;
  uint32_t open_flags = header.version_flags() | (movie_flags & zerva::kMovieGrey) |
                        (want_alpha && (movie_flags & zerva::kMovieAlpha) ? zerva::kMovieAlpha : 0);
  // An exact copy, so that any read past the packet is caught.
  std::vector<uint8_t> packet(data + 3, data + size);
  tools::DecodedPicture picture(width, height, two_sets, want_alpha);
  for (int frame = 0; frame < 2; ++frame)
    picture.decode(packet.data(), static_cast<uint32_t>(packet.size()), open_flags, movie_flags);
  return 0;
}
