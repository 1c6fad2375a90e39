// zrvpack PLAYER MOVIE OUTPUT [SWITCHES...]: makes a self-playing program (or, named *.scr, a
// screensaver) from a copy of the player with the movie appended and the switches embedded.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zrvpack/pack_program.h"

namespace {

// Reads the whole file in 64 KiB blocks, replacing what bytes held. The answer is false when the
// file cannot be opened or a read fails.
bool read_file(const char* path, std::vector<uint8_t>* bytes) {
  FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  bytes->clear();
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes->insert(bytes->end(), block, block + got);
  bool ok = !std::ferror(in);
  std::fclose(in);
  return ok;
}

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose flushes buffered data, so a failure there also counts as a failed write.
  return std::fclose(out) == 0 && ok;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "zrvpack: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: zrvpack PLAYER MOVIE OUTPUT [SWITCHES...]\n"
                 "  Copies the player program PLAYER to OUTPUT, appends MOVIE and embeds the line\n"
                 "  \":OFFSET SWITCHES\", so that OUTPUT plays the movie. Name OUTPUT *.scr for a\n"
                 "  screensaver.\n");
    return 1;
  }
  std::vector<uint8_t> player, movie;
  if (!read_file(argv[1], &player)) return fail(std::string(argv[1]) + ": cannot be read.");
  if (!read_file(argv[2], &movie)) return fail(std::string(argv[2]) + ": cannot be read.");
  std::string switches;
  // Switches after the third argument are joined with single blanks, so "/s" and "/loop" become
  // "/s /loop".
  for (int i = 4; i < argc; ++i) {
    if (!switches.empty()) switches += ' ';
    switches += argv[i];
  }
  zrvpack::PackedProgram packed = zrvpack::pack_program(player, movie, switches);
  if (!packed.error.empty()) return fail(packed.error);
  if (!write_file(argv[3], packed.bytes)) return fail(std::string(argv[3]) + ": cannot be written.");
  // Reports where the movie starts and the exact line written into the program.
  std::printf("%s: movie at offset %" PRIu64 ", line \"%s\"\n", argv[3], packed.movie_offset, packed.line.c_str());
  return 0;
}
