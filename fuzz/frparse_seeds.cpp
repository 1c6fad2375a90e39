// Seeds for the raw, RLA and list targets, from the tests' builders.
#include <string>

#include "tests/vidkit_raw/raw_builder.h"
#include "tests/vidkit_rla/rla_builder.h"
#include "tools/zrvenc/movie_writer.h"

void write_frparse_seeds(const std::string& dir) {
  using raw_test::RawBuilder;
  // Raw files: palettes and frames, an odd width, a file cut inside a pixel record.
  const std::vector<uint8_t> raw = RawBuilder(4, 7, 5, 4000)
                                       .palette(raw_test::test_palette(1))
                                       .pixels(raw_test::test_pixels(7, 5, 1))
                                       .pixels(raw_test::test_pixels(7, 5, 2))
                                       .palette(raw_test::test_palette(2))
                                       .record(5)
                                       .pixels(raw_test::test_pixels(7, 5, 3))
                                       .bytes();
  zrvenc::write_file(dir + "/frames0.raw", raw);
  zrvenc::write_file(dir + "/frames1.raw", std::vector<uint8_t>(raw.begin(), raw.end() - 11));
  // RLA images: plain with a reversed table; with a matte and every panel channel.
  {
    using namespace rla_test;
    RlaHeader header;
    header.right = 5;
    header.bottom = 3;
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < 4; ++y)
      lines.push_back(colour_line({1, 1, 1, 2, 3, uint8_t(y)}, {9, 9, 9, 9, 9, 9}, {uint8_t(y), 4, 5, 6, 6, 6}));
    zrvenc::write_file(dir + "/still0.rla", build_rla(header, 4, lines));
    header.bottom = 0;
    header.top = 2;
    header.matte_channels = 1;
    header.program = "render(EZUN)";
    lines.clear();
    for (int y = 0; y < 3; ++y) {
      std::vector<uint8_t> line = colour_line({1, 2, 3, 4, 5, 6}, {7, 7, 7, 7, 7, 7}, {8, 8, 9, 9, 9, 9}, {255, 255, 0, 0, 0, 0});
      const auto e = channel(run_length({1, 1, 1, 1, 1, 1}));
      line.insert(line.end(), e.begin(), e.end());
      for (int words = 0; words < 4; ++words) {  // Z, U (two words), N
        const auto planes = word_planes({float_bits(-100.0f * y), float_bits(0.5f), 0x12345678u, 7u, 0u, 0xFFFFFFFFu});
        line.insert(line.end(), planes.begin(), planes.end());
      }
      lines.push_back(line);
    }
    zrvenc::write_file(dir + "/still1.rla", build_rla(header, 3, lines));
  }
  // Lists: the list target reads a first choice byte, then the list or the bare name.
  const std::string list = std::string("\x00", 1) +
                           "# frames\r\nf??.raw\n\"f??.raw*3-1\" /L2\n  a.raw /S2 /E9\n\nf??.raw*2 /S2 /E3\np?.tga*-5\n";
  zrvenc::write_file(dir + "/list0.lst", std::vector<uint8_t>(list.begin(), list.end()));
  const std::string sound_list = std::string("\x01", 1) + "s.wav /S100 /E900\nf??.raw /S2 /E4\n" + std::string(130, 'x') + "\n";
  zrvenc::write_file(dir + "/list1.lst", std::vector<uint8_t>(sound_list.begin(), sound_list.end()));
  const std::string bare = std::string("\x02", 1) + "p?.tga*4-9";
  zrvenc::write_file(dir + "/list2.lst", std::vector<uint8_t>(bare.begin(), bare.end()));
}
