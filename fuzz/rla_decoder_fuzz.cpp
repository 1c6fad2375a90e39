// RLA images from memory: header, line table and every line decoded into a picture exactly as
// large as the layout says, so the sanitizer sees any store outside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/rla/rla_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vidkit::MemoryFiles files;
  files.put("p.rla", std::vector<uint8_t>(data, data + size));
  auto reader = vidkit::rla::RlaReader::open(files.ops(), "p.rla");
  if (!reader) return 0;
  const auto& layout = reader->layout();
  const size_t row_bytes = size_t(layout.picture_width()) * 4;
  // Large pictures only take longer: every line is decoded the same way.
  if (row_bytes * size_t(layout.height) > (1u << 22)) return 0;
  std::vector<uint8_t> picture(row_bytes * size_t(layout.height));
  std::vector<uint8_t> scratch(vidkit::rla::rla_scratch_bytes(layout));
  vidkit::rla::RlaLineData lines;
  if (!reader->read_line_data(&lines)) return 0;
  // The decoder sees only the bytes that arrived.
  std::vector<uint8_t> exact(lines.bytes.get(), lines.bytes.get() + lines.size);
  vidkit::rla::decode_rla(layout, reader->offsets(), exact.data(), exact.size(), picture.data(), intptr_t(row_bytes),
                          scratch.data());
  return 0;
}
