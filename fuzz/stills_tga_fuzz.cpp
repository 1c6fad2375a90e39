/*
 * Runs arbitrary bytes through stills_fuzz::run with the TGA calls, loading each image first
 * without, then with, the alpha image.
 */
#include "fuzz/stills_fuzz.h"
#include "vidkit/input/stills/tga_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stills_fuzz::run(data, size, vidkit::stills::tga_info, [](vidkit::stills::ByteView file, KitImage* image, KitImage* alpha) {
    vidkit::stills::tga_load(file, image, nullptr);
    vidkit::stills::tga_load(file, image, alpha);
  });
  return 0;
}
