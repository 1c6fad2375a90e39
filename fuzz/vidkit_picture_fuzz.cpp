// The picture chain over any sizes, depths, filter kinds, softening amounts and filter arguments:
// the resampler must stay inside its pictures and, for small sizes, give the bytes of the direct
// formula; the whole chain and the pack-mode repack of a part of its result must stay inside
// theirs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/vidkit_picture/direct_resampler.h"
#include "vidkit/input/picture/pack_repack.h"
#include "vidkit/input/picture/picture_chain.h"
#include "vidkit/input/picture/resampler.h"

namespace {

using namespace vidkit::picture;

struct Input {
  const uint8_t* data;
  size_t size;
  uint32_t byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  uint32_t word() { return byte() | byte() << 8 | byte() << 16 | byte() << 24; }
};

// A source picture in a buffer of exactly its rows, filled from the input.
struct Source {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> palette;
  PictureView view;
};

Source make_source(Input* in, int bits, int w, int h, bool bottom_up) {
  Source s;
  const intptr_t step = intptr_t(w) * (bits / 8) + intptr_t(in->byte() % 4);
  s.bytes.resize(size_t(step) * (h - 1) + size_t(w) * (bits / 8));
  for (size_t i = 0; i < s.bytes.size(); ++i)
    s.bytes[i] = in->size ? uint8_t(in->byte()) : uint8_t(i * 37);
  s.palette.resize(768);
  for (size_t i = 0; i < s.palette.size(); ++i) s.palette[i] = uint8_t(i * 11);
  const uint8_t* start = bottom_up ? s.bytes.data() + size_t(step) * (h - 1) : s.bytes.data();
  s.view = PictureView{start, bottom_up ? -step : step, bits, s.palette.data(), w, h};
  return s;
}

std::vector<uint8_t> as_32(const PictureView& v) {
  std::vector<uint8_t> out(size_t(v.width) * v.height * 4);
  std::vector<uint32_t> scratch(v.width);
  for (int y = 0; y < v.height; ++y)
    std::memcpy(out.data() + size_t(y) * v.width * 4, fetch_picture_row(v, y, scratch.data()),
                size_t(v.width) * 4);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint32_t shape = in.byte();
  const int kind = int(shape % 4);  // 3 acts as the cubic
  const int bits = (const int[]){8, 16, 24, 32}[(shape >> 2) & 3];
  const bool bottom_up = (shape >> 4) & 1;
  const bool large = (shape >> 5) & 1;
  const int limit = large ? 300 : 24;
  const int W = 1 + int(in.byte() % limit), H = 1 + int(in.byte() % limit);
  const int w = 1 + int(in.byte() % limit), h = 1 + int(in.byte() % limit);
  Source src = make_source(&in, bits, W, H, bottom_up);

  // The resampler alone, into a destination of exactly its rows.
  Resampler* r = create_resampler(kind, W, H, w, h);
  if (!r) abort();
  std::vector<uint8_t> out(size_t(w) * h * 4);
  apply_resampler(r, src.view, out.data(), intptr_t(w) * 4);
  destroy_resampler(r);
  if (!large && out != vidkit::picture::test::direct_resample(kind == 3 ? 0 : kind, as_32(src.view),
                                                              W, H, w, h))
    abort();

  // The whole chain, then the repack of a rectangle of its result.
  ChainOptions options;
  options.filter_kind = kind;
  options.softening = in.word();
  options.field_mode = int(in.byte() % 16);
  const uint32_t filters = in.byte();
  options.median = filters & 1;
  options.contrast = filters & 2 ? int(int8_t(in.byte())) * 2 : 0;
  options.brightness = filters & 4 ? int(in.byte()) * 3 - 50 : 100;
  options.gamma = filters & 8 ? float(in.byte()) / 64.0f : 1.0f;
  options.threshold = filters & 16 ? int(int8_t(in.byte())) : 0;
  PictureChain chain;
  PictureView result;
  if (!run_picture_chain(&chain, src.view, w, h, options, &result)) abort();
  volatile uint32_t sink = 0;
  for (uint8_t b : as_32(result)) sink = sink + b;
  PictureView visible = result;
  const int x = int(in.byte()) % result.width, y = int(in.byte()) % result.height;
  visible.start = result.row(y) + intptr_t(x) * (result.bits / 8);
  visible.width = 1 + int(in.byte()) % (result.width - x);
  visible.height = 1 + int(in.byte()) % (result.height - y);
  PictureView packed;
  if (!repack_visible(&chain, visible, &packed)) abort();
  for (int row = 0; row < packed.height; ++row)
    for (int i = 0; i < packed.width * 3; ++i) sink = sink + packed.row(row)[i];
  destroy_picture_chain(&chain);
  return 0;
}
