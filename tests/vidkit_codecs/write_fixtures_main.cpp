// Writes the cross-back-end fixtures into a folder (the native tree runs it after building).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/vidkit_codecs/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_codec_fixtures FOLDER\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  std::string failure;
  if (!codec_tests::write_fixtures(std::string(argv[1]) + "/", &failure)) {
    std::fprintf(stderr, "write_codec_fixtures: %s could not be written\n", failure.c_str());
    return 1;
  }
  return 0;
}
