// Seed FLICs: the writer's animations (byte run, copy, byte delta, word delta, palettes) and
// hand-built frames of the kinds the writer never emits (64-level palettes, black, last-pixel
// words, ".fli" headers). The round-trip target's seeds are choice bytes.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "flic_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/output/flic/flic_writer.h"

namespace {

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// Writes the seed files into dir, each under a fixed name.
void write_flic_seeds(const std::string& dir) {
  namespace fb = flic_builder;
  // Two sizes are written: 320 by 200, then 36 by 10.
  const uint32_t sizes[][2] = {{320, 200}, {36, 10}};
  for (int variant = 0; variant < 2; ++variant) {
    const uint32_t w = sizes[variant][0], h = sizes[variant][1];
    vidkit::MemoryFiles files;
    QELOFlic* writer = vidkit::flic::flic_create(files.ops(), "s.flc", w, h, -4000);
    // A failed create returns at once, so the hand-built seeds are skipped too.
    if (!writer) return;
    std::vector<uint8_t> picture(size_t{w} * h), palette(768);
    for (uint32_t n = 0; n < 5; ++n) {
      // Frame 3 scatters values by a multiplicative hash of the pixel index; the other frames are
      // column bands, with every third row shifted by the frame number.
      for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(n == 3 ? (i * 2654435761u) >> 24 : (i % w) / 5 + n * ((i / w) % 3 == 0));
      // Each frame changes one palette entry, but only even frames pass a palette, so odd frames
      // keep the earlier one.
      palette[n * 9] = uint8_t(40 * n);
      vidkit::flic::flic_put_next(writer, picture.data(), n % 2 ? nullptr : palette.data());
    }
    vidkit::flic::flic_close_writer(writer);
    save(dir + "/flic" + std::to_string(variant) + ".flc", files.bytes("s.flc"));
  }
  std::vector<uint8_t> p11 = {2, 0, 0, 3, 63, 0, 32, 1, 2, 3, 10, 20, 30, 200, 1, 5, 6, 7};
  std::vector<uint8_t> word = {2, 0, 0xFF, 0xFF, 0x44, 0x80, 2, 0, 0, 2, 1, 2, 3, 4, 2, 0xFD, 9, 8, 0x11, 0x80, 0, 0};
  save(dir + "/flic_hand.flc",
       fb::file({.frames = 3, .width = 10, .height = 4},
                {fb::frame({{11, p11}, {16, std::vector<uint8_t>(40, 3)}}), fb::frame({{7, word}}),
                 fb::frame({{13, {}}, {12, {1, 0, 2, 0, 2, 1, 2, 5, 6, 3, 0xFE, 9, 1, 0, 1, 4}}})}));
  save(dir + "/flic_old.fli",
       fb::file({.type = 0xAF11, .frames = 2, .width = 6, .height = 3, .speed = 5},
                {fb::frame({{15, {0, 6, 2, 0, 0xFD, 1, 2, 3, 3, 4, 0, 6, 7}}}), fb::frame({{4, {1, 0, 0, 1, 9, 9, 9}}})}));
  // Unlike the other seeds, these bytes are the round-trip target's choices, not a FLIC file.
  save(dir + "/flic_choices.bin", {40, 30, 4, 1, 3, 10, 20, 90, 60, 1, 5, 0, 7, 2, 3, 200, 100, 80, 60, 0, 9, 0, 100, 4});
}
