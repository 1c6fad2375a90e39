// FLIC write-then-read round trips over random sizes (even widths), frames and palettes: every
// frame read back equals the frame put, with its palette.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/flic/flic_reader.h"
#include "vidkit/output/flic/flic_writer.h"

namespace {

// Reads choice bytes from the input, then zeros.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint32_t width = 2 * (1 + in.next() % 200), height = 1 + in.next() % 120, frames = 1 + in.next() % 8;
  const bool vga = in.next() % 4 == 0;
  const uint32_t w = vga ? 320 : width, h = vga ? 200 : height;
  vidkit::MemoryFiles files;
  QELOFlic* writer = vidkit::flic::flic_create(files.ops(), "r.flc", w, h, -4000);
  if (!writer) abort();
  std::vector<std::vector<uint8_t>> pictures, palettes;
  std::vector<uint8_t> picture(size_t{w} * h, 0), palette(768, 0);
  for (uint32_t n = 0; n < frames; ++n) {
    // Edits from the input: rectangles of one value or of input bytes.
    const uint32_t edits = in.next() % 6;
    for (uint32_t e = 0; e < edits; ++e) {
      const uint32_t x0 = in.next() * w / 256, y0 = in.next() * h / 256;
      const uint32_t x1 = x0 + in.next() % (w - x0 + 1), y1 = y0 + in.next() % (h - y0 + 1);
      const uint8_t mode = in.next(), value = in.next();
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) picture[size_t{y} * w + x] = mode % 2 ? in.next() : value;
    }
    const bool with_palette = in.next() % 2 == 0;
    if (with_palette) {
      const uint32_t colour = in.next(), count = in.next() % 8;
      for (uint32_t c = colour; c < colour + count && c < 256; ++c) palette[c * 3 + in.next() % 3] = in.next();
    }
    if (!vidkit::flic::flic_put_next(writer, picture.data(), with_palette ? palette.data() : nullptr)) abort();
    pictures.push_back(picture);
    palettes.push_back(palette);
  }
  vidkit::flic::flic_close_writer(writer);
  QELFlic* flic = vidkit::flic::flic_open(files.ops(), "r.flc");
  if (!flic || flic->frame_count != frames) abort();
  std::vector<uint8_t> buffer(size_t{flic->row_step} * flic->buffer_height);
  for (uint32_t n = 0; n < frames; ++n) {
    if (vidkit::flic::flic_get_next(flic, buffer.data()) == 0) abort();
    for (uint32_t y = 0; y < h; ++y)
      if (std::memcmp(buffer.data() + size_t{y} * flic->row_step, pictures[n].data() + size_t{y} * w, w) != 0) abort();
    // A frame without a palette keeps the previous one; frame 0 without one leaves zeros.
    if (std::memcmp(flic->palette, palettes[n].data(), 768) != 0) abort();
  }
  vidkit::flic::flic_close(flic);
  return 0;
}
