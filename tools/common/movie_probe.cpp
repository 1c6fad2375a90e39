/*
 * Checks a movie through an open reader in a fixed order: the header, then the tables and index
 * read in pieces, then index consistency, the derived values and a picture memory ceiling. The
 * first refusal returns its text and nothing further is read. open_movie_file opens either a plain
 * path through the built-in reader, or a path with an offset after the last '|' by seeking an OS
 * handle and handing it to the reader.
 */
#include "tools/common/movie_probe.h"

#include <algorithm>
#include <cstdlib>

#include "decoder/core/frame_buffers.h"
#include "os/os.h"

namespace tools {

std::string probe_movie(zerva::ZervaReader* reader, MovieProbe* probe) {
  uint8_t header_bytes[zerva::kHeaderSize];
  // got may fall short of kHeaderSize; parse_header is given the count actually read, so it is the
  // parser that judges a truncated header.
  uint32_t got = reader->ops.read_header(reader, 0, header_bytes, sizeof header_bytes);
  zerva::HeaderStatus status = zerva::parse_header(header_bytes, got, &probe->header);
  if (status != zerva::HeaderStatus::Ok) return zerva::header_status_text(status);

  // Read in pieces, so that a header claiming more than the file holds costs no more memory
  // than the file has.
  uint64_t table_bytes = probe->header.index_end() - zerva::kHeaderSize;
  probe->tables.clear();
  while (probe->tables.size() < table_bytes) {
    size_t at = probe->tables.size();
    // Each read is at most 1 MiB (1 << 20): 2.5 MiB of tables takes reads of 1, 1 and 0.5 MiB, and
    // the vector grows only as far as the data read so far.
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(table_bytes - at, 1 << 20));
    probe->tables.resize(at + piece);
    got = reader->ops.read_header(reader, zerva::kReaderContinue, probe->tables.data() + at, piece);
    // On a short read or a failed reader, probe->tables keeps its resized length, including the
    // bytes that were not filled.
    if (got != piece || reader->failed.load())
      return zerva::header_status_text(zerva::HeaderStatus::BadHeader);
  }
  probe->view = zerva::tables_at(probe->header, probe->tables.data());
  if (!zerva::index_consistent(probe->header, probe->view))
    return zerva::header_status_text(zerva::HeaderStatus::BadHeader);
  probe->derived = zerva::derive_values(probe->header, probe->view);
  const zerva::MovieHeader& h = probe->header;
  // A movie made only of key frames is planned with one buffer set, any other with two.
  uint32_t sets = probe->derived.all_key_frames ? 1 : 2;
  if (zerva::frame_buffer_bytes(h.width, h.height, sets, h.movie_flags & zerva::kMovieAlpha) > kToolPictureMemory)
    return "Out of memory.";
  return "";
}

std::string open_movie_file(const std::string& name, zerva::ZervaReader* reader) {
  size_t bar = name.rfind('|');
  if (bar == std::string::npos) {
    if (!zerva::file_reader_open(reader, name.c_str(), 0)) return "Error opening file.";
    return "";
  }
  const std::string path = name.substr(0, bar);
  char* end = nullptr;
  // Because the bar is found with rfind, the path may itself contain '|'; only the decimal text
  // after the last one is the offset.
  unsigned long long offset = std::strtoull(name.c_str() + bar + 1, &end, 10);
  // An empty offset ("a.exe|") or any trailing character ("a.exe|12k") is refused.
  if (bar + 1 == name.size() || *end) return "Error opening file.";
  os::FileHandle file = os::file_open_read(path.c_str(), true);
  // Until file_reader_open succeeds, the handle belongs to this function, so every failure below
  // closes it.
  if (file == os::kNoFile || !os::file_seek(file, offset)) {
    os::file_close(file);
    return "Error opening file.";
  }
  if (!zerva::file_reader_open(reader, reinterpret_cast<const void*>(file), zerva::kOpenFileHandle)) {
    os::file_close(file);
    return "Error opening file.";
  }
  // The tool owns nothing else: let the reader close the handle it was given.
  reader->callers_handle = 0;
  return "";
}

}  // namespace tools
