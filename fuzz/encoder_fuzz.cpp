// Any pictures at any small size, version, quality and key-frame interval: the writer accepts
// every block the encoder chooses, and the decoder's planes equal the encoder's picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder/core/movie_format.h"
#include "tools/common/decoded_picture.h"
#include "tools/zrvenc/encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  zrvenc::EncoderSettings s;
  s.version = "fghi"[data[0] & 3];
  s.alpha = (data[0] & 4) != 0;
  s.grey = (data[0] & 8) != 0;
  s.width = 1 + data[1] % 48;
  s.height = 1 + data[2] % 40;
  s.quality = data[3] % 101;
  s.key_interval = data[4] % 4;
  const uint32_t frames = 1 + data[5] % 3;
  data += 6;
  size -= 6;

  const size_t frame_bytes = size_t{s.width} * s.height * 4;
  std::vector<uint8_t> pixels(frame_bytes * frames);
  // The input repeated, with a drift so that later frames differ a little from the earlier ones.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(data[i % size] + i / frame_bytes * 3);

  zrvenc::VideoEncoder encoder(s);
  tools::DecodedPicture picture(s.width, s.height, s.key_interval != 1, s.alpha);
  const uint32_t movie_flags = encoder.movie_flags();
  const uint32_t open_flags = zrvenc::version_open_flags(s.version) | (movie_flags & (zerva::kMovieGrey | zerva::kMovieAlpha));
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::FrameSpec frame;
    if (!encoder.encode(pixels.data() + n * frame_bytes, size_t{s.width} * 4, &frame).empty()) __builtin_trap();
    picture.decode(frame.video, open_flags, movie_flags);
    for (int p = 0; p < 4; ++p) {
      const zrvenc::EncoderPlane& expected = encoder.reconstruction()[static_cast<size_t>(p)];
      if (expected.pixels.empty()) continue;
      if (std::memcmp(picture.plane(p), expected.pixels.data(), expected.pixels.size()) != 0) __builtin_trap();
    }
  }
  return 0;
}
