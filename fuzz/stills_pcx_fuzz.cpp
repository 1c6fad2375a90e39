/*
 * Runs arbitrary bytes through the PCX information and load calls by way of stills_fuzz::run; the
 * alpha image goes unused.
 */
#include "fuzz/stills_fuzz.h"
#include "vidkit/input/stills/pcx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stills_fuzz::run(data, size, vidkit::stills::pcx_info,
                   [](vidkit::stills::ByteView file, KitImage* image, KitImage*) { vidkit::stills::pcx_load(file, image); });
  return 0;
}
