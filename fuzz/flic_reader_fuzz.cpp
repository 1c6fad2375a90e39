// Whole files through the FLIC reader: every frame decoded twice to go round the loop, then a
// seek back; the buffer is exactly row step x buffer height, so any store outside it is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/flic/flic_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vidkit::MemoryFiles files;
  files.put("f.flc", std::vector<uint8_t>(data, data + size));
  QELFlic* flic = vidkit::flic::flic_open(files.ops(), "f.flc");
  if (!flic) return 0;
  std::vector<uint8_t> buffer(size_t{flic->row_step} * flic->buffer_height);
  // Files of many frames only repeat the same steps.
  const uint32_t frames = std::min<uint32_t>(flic->frame_count, 64);
  for (uint32_t i = 0; i < 2 * frames + 1; ++i) vidkit::flic::flic_get_next(flic, buffer.data());
  vidkit::flic::flic_goto(flic, frames / 2, buffer.data());
  vidkit::flic::flic_close(flic);
  return 0;
}
