// The run-length decoders alone: the first bytes choose the coding and the picture size, the
// rest are the codes, decoded as a key frame and then as a delta frame into an exact buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidkit/input/avi/frame_codecs.h"

using namespace vidkit::avi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  BitmapFormat stored;
  stored.width = 1 + data[0] % 200;
  stored.height = 1 + data[1] % 120;
  bool rle4 = data[2] & 1;
  stored.bit_count = rle4 ? 4 : 8;
  stored.compression = rle4 ? kBiRle4 : kBiRle8;
  const FrameCodecOps& codecs = builtin_frame_codecs();
  BitmapFormat output;
  FrameDecoder* decoder = codecs.open_decoder(stored, &output);
  if (!decoder) return 0;
  std::vector<uint8_t> pixels(size_t(dib_row_bytes(output.width, output.bit_count) * uint64_t(output.height)));
  // The codes in a buffer of their own size, so reads past them are caught.
  std::vector<uint8_t> codes(data + 3, data + size);
  codecs.decode(decoder, codes.data(), codes.size(), true, nullptr, 0, pixels.data(), pixels.size());
  codecs.decode(decoder, codes.data(), codes.size(), false, nullptr, 0, pixels.data(), pixels.size());
  codecs.close_decoder(decoder);
  return 0;
}
