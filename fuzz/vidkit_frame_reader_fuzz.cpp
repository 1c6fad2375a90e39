// GFileOpen and GFileGet on any bytes. The input: ten choice bytes, then the file's bytes.
//   0 extension, 1 width code, 2 height code, 3 x, 4 y, 5 frame width, 6 frame height,
//   7 flags (palette mode, keep alpha, halving, filters), 8 reads and picture arguments,
//   9 first frame.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "decoder/zerva.h"
#include "vidkit/vidkit.h"

namespace {

const char* const kExtensions[] = {".raw", ".rla", ".lst", ".zrv", ".avi", ".bmp", ".wav", ".flc",
                                   ".skn", ".tga", ".pcx", ".gif", "",     ".mov", ".exe", ".png"};

int32_t size_code(uint8_t choice) {
  switch (choice & 7) {
    case 0: return 0;
    case 1: return -1;
    case 2: return -2;
    case 3: return -1500;
    case 4: return -1250;
    default: return 1 + (choice >> 3);
  }
}

uint32_t VIDKIT_CALLBACK quiet(const char*, uint32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  static bool started = false;
  if (!started) {
    ZervaLimitPictureMemory(uint64_t{16} << 20);
    started = true;
  }
  const std::string base = "/tmp/gfile_fuzz_" + std::to_string(::getpid());
  const std::string name = base + kExtensions[data[0] & 15];
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data + 10, 1, size - 10, file);
  std::fclose(file);

  uint32_t flags = data[7] & 3;  // true colour or palette modes 0 to 2
  if (data[7] & 0x04) flags |= GFILE_KEEP_ALPHA;
  if (data[7] & 0x08) flags |= GFILE_HALVE_WIDTH;
  if (data[7] & 0x10) flags |= GFILE_HALVE_HEIGHT;
  if (data[7] & 0x20) flags |= GFILE_TRIANGLE_FILTER;
  if (data[7] & 0x40) flags |= GFILE_BOX_FILTER;
  if (data[7] & 0x80) flags |= GFILE_FIELD_1;
  GFile* reader = GFileOpen(name.c_str(), flags, 0, 0, (data[8] & 0x10) ? 60 : 0, 1, size_code(data[1]),
                            size_code(data[2]), int8_t(data[3]) / 4, int8_t(data[4]) / 4, data[5] & 63,
                            data[6] & 63, data[9] & 7, 0, 3, 0, 256, 0, 0, (data[8] >> 5) & 3, nullptr, nullptr,
                            quiet);
  if (reader != nullptr) {
    const int reads = 1 + (data[8] & 3);
    for (int i = 0; i < reads; ++i) {
      const bool filters = (data[8] & 4) != 0;
      GFileGet(reader, filters, filters ? 0x0A000A00u : 0, filters ? 20 : 0, filters ? 120 : 100,
               filters ? 1.2f : 1.0f, 0);
      if (i == 1 && (data[8] & 8)) GFileReset(reader);
    }
    GFileClose(reader);
  }
  std::remove(name.c_str());
  return 0;
}
