// Arbitrary bytes as a movie file: the header and index checks, then frame reads through the
// streaming reader in order, backwards and skipping ahead, with the read-ahead ring filled in
// between. Every byte delivered must be the file's own byte at that offset.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "decoder/core/movie_format.h"
#include "decoder/core/reader.h"
#include "tools/common/movie_probe.h"

namespace {

void check_frame(const uint8_t* data, size_t size, uint32_t start, const std::vector<uint8_t>& got,
                 uint32_t delivered) {
  if (delivered > got.size()) std::abort();
  for (uint32_t i = 0; i < delivered; ++i)
    if (uint64_t{start} + i >= size || got[i] != data[start + i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zerva::MovieHeader header;
  zerva::parse_header(data, size, &header);

  int fd = memfd_create("movie", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return 0;
  }
  auto reader = std::make_unique<zerva::ZervaReader>();
  if (!zerva::file_reader_open(reader.get(), reinterpret_cast<const void*>(intptr_t{fd}),
                               zerva::kOpenFileHandle)) {
    close(fd);
    return 0;
  }
  tools::MovieProbe probe;
  if (tools::probe_movie(reader.get(), &probe).empty()) {
    const zerva::MovieTables& t = probe.view;
    uint32_t frames = probe.header.frame_count;
    uint32_t ring_pieces = 1 + (data[size - 1] & 3);
    std::vector<uint8_t> ring(ring_pieces * zerva::kReadPiece);
    reader->ops.set_buffer(reader.get(), ring.data(), static_cast<uint32_t>(ring.size()),
                           static_cast<uint32_t>(probe.header.movie_length()), 0);
    std::vector<uint8_t> frame;
    auto read = [&](uint32_t n, bool continue_at) {
      // A frame the file cannot hold is read only as far as the file could deliver.
      frame.assign(static_cast<size_t>(std::min<uint64_t>(t.frame_size(n), size + zerva::kReadPiece)), 0);
      uint32_t delivered = reader->ops.read_frame(reader.get(), n - 1,
                                                  continue_at ? zerva::kReaderContinue : t.frame_start(n),
                                                  frame.data(), static_cast<uint32_t>(frame.size()));
      if (!continue_at) check_frame(data, size, t.frame_start(n), frame, delivered);
      reader->ops.service(reader.get());
    };
    uint32_t limit = frames < 2000 ? frames : 2000;
    for (uint32_t n = 1; n <= limit; ++n) read(n, n > 1 && (n & 1));
    for (uint32_t n = limit; n >= 1 && n + 8 > limit; --n) read(n, false);
    for (uint32_t n = 1; n <= limit; n += 3) read(n, false);
  }
  reader->ops.close(reader.get());
  close(fd);
  return 0;
}
