// Opening and closing a movie: header, frame tables, trees, the buffering mode, frame 0.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decoder/audio/audio_decoder.h"
#include "vidkit/input/skarn/reader/skarn_log.h"
#include "vidkit/input/skarn/reader/skarn_reader_internal.h"
#include "vidkit/vidkit.h"

namespace vidkit::skarn {
namespace {

constexpr uint64_t kLargestBlock = UINT32_MAX - 1;  // utilmalloc's largest request

void* allocate(uint64_t bytes) { return bytes <= kLargestBlock ? utilmalloc(static_cast<uint32_t>(bytes)) : nullptr; }

SkarnMovie* fail(SkarnMovie* movie, const char* line) {
  if (line) skarn_log_failure(line);
  release_movie(movie);
  return nullptr;
}

void read_header(SkarnMovie& movie) {
  uint8_t bytes[kSkarnHeaderBytes] = {};  // missing bytes read as zeros
  read_file(movie, bytes, kSkarnHeaderBytes);
  uint32_t words[kSkarnHeaderBytes / 4];
  for (uint32_t i = 0; i < kSkarnHeaderBytes / 4; ++i) words[i] = load_le32(bytes + 4 * i);
  std::memcpy(&movie.header, words, sizeof words);
}

uint32_t frame_time(int32_t rate) {
  if (rate > 0) return static_cast<uint32_t>(rate) * 100;  // wraps above 42949672
  return 0u - static_cast<uint32_t>(rate);
}

// The buffer size the argument asks for: at most 64 MB, rounded up to 4096, at least 8192.
uint32_t buffer_bytes(uint32_t requested) {
  uint32_t bytes = std::min(requested, kSkarnMaximumBuffer);
  bytes = (bytes + kSkarnReadAlignment - 1) / kSkarnReadAlignment * kSkarnReadAlignment;
  return std::max(bytes, kSkarnMinimumBuffer);
}

enum class TreesResult { kBuilt, kMalformed, kNoMemory, kNoInputBuffer };

// Bytes of the file from the movie's first byte on; kUnknownLength when the file cannot say.
constexpr uint64_t kUnknownLength = UINT64_MAX;
uint64_t movie_length(const FileOps& ops, FileHandle file, uint64_t start) {
  uint64_t size = 0;
  if (!ops.size || !ops.size(file, &size)) return kUnknownLength;
  return size > start ? size - start : 0;
}

uint64_t bytes_after(uint64_t length, uint64_t offset) {
  if (length == kUnknownLength) return kUnknownLength;
  return length > offset ? length - offset : 0;
}

// tree_bytes: what the file holds of the tree data. A header may claim far more; the rest would
// read as zeros, so no memory is taken for it.
TreesResult read_trees(SkarnMovie& movie, uint64_t tree_bytes, char* reason, size_t reason_size) {
  const uint64_t buffer_size = std::max<uint64_t>(8192, tree_bytes + kTreeWorkspaceBytes + 3) & ~uint64_t{3};
  auto* buffer = static_cast<uint8_t*>(allocate(buffer_size));
  if (!buffer) return TreesResult::kNoInputBuffer;
  // A short read leaves the tree data shorter: bits past its end read as zeros.
  uint32_t got = read_file(movie, buffer + kTreeWorkspaceBytes, static_cast<uint32_t>(tree_bytes));
  CodeTablesBuild build = build_code_tables(buffer + kTreeWorkspaceBytes, got, movie.header.tree_sizes);
  utilfree(buffer);
  if (build.result == CodeTablesResult::kNoMemory) return TreesResult::kNoMemory;
  if (build.result == CodeTablesResult::kMalformed) {
    std::snprintf(reason, reason_size, "%s", build.reason);
    return TreesResult::kMalformed;
  }
  movie.code_tables = build.tables;
  return TreesResult::kBuilt;
}

}  // namespace

SkarnMovie* skarn_open(const FileOps& ops, const void* source, uint32_t flags, uint32_t buffer_size,
                       uint64_t handle_start) {
  if (!source) return nullptr;
  skarn_log_read_setting();
  const bool by_handle = flags & kSkarnOpenByHandle;
  FileHandle file;
  if (by_handle) {
    file = const_cast<void*>(source);
    skarn_log_number("SkarnOpen - file handle: ", reinterpret_cast<uintptr_t>(source));
    if (handle_start == kSkarnInvalidHandleStart) file = kNoFile;
  } else {
    skarn_log_text("SkarnOpen - file: ", static_cast<const char*>(source));
    file = ops.open(ops.context, static_cast<const char*>(source), FileOpenKind::kReadOnly);
  }
  if (file == kNoFile) {
    skarn_log_failure("Couldn't open the Skarn file\r\n");
    return nullptr;
  }

  auto* movie = static_cast<SkarnMovie*>(utilmalloc(sizeof(SkarnMovie)));
  if (!movie) {
    skarn_log_failure("Couldn't allocate Skarn structure\r\n");
    if (!by_handle) ops.close(file);
    return nullptr;
  }
  std::memset(movie, 0, sizeof *movie);
  movie->ops = &ops;
  movie->file = file;
  movie->opened_by_name = !by_handle;
  const uint64_t start = by_handle ? handle_start : 0;

  read_header(*movie);
  SkarnHeader& header = movie->header;
  if (header.signature != kSkarnSignature2 && header.signature != kSkarnSignature4)
    return fail(movie, "Wasn't a Skarn file\r\n");
  // Without frames there is nothing to show, and a ring frame would lead to a frame 1 that does
  // not exist.
  if (header.frame_count == 0) return fail(movie, "Skarn movie without frames\r\n");
  movie->frame_time = frame_time(header.frame_rate);

  const uint64_t stored_frames = uint64_t{header.frame_count} + (header.movie_flags & kSkarnRingFrame);
  // Every block below is limited to what the file can hold: a header cannot make the reader take
  // more memory than the movie's bytes (plus the read buffer the caller asked for).
  const uint64_t length = movie_length(ops, file, start);
  if (5 * stored_frames > bytes_after(length, kSkarnHeaderBytes))
    return fail(movie, "Skarn frame tables run past the end of the file\r\n");
  movie->frame_tables = static_cast<uint8_t*>(allocate(5 * stored_frames + 4));
  if (!movie->frame_tables) return fail(movie, "Couldn't allocate track table\r\n");
  movie->stored_frames = static_cast<uint32_t>(stored_frames);
  std::memset(movie->frame_tables, 0, 5 * stored_frames + 4);
  read_file(*movie, movie->frame_tables + stored_frames, static_cast<uint32_t>(4 * stored_frames));
  read_file(*movie, movie->frame_tables, static_cast<uint32_t>(stored_frames));

  char reason[128] = {};
  const uint64_t tree_bytes =
      std::min<uint64_t>(header.tree_data_size, bytes_after(length, kSkarnHeaderBytes + 5 * stored_frames));
  switch (read_trees(*movie, tree_bytes, reason, sizeof reason)) {
    case TreesResult::kBuilt: break;
    case TreesResult::kNoMemory: return fail(movie, nullptr);
    case TreesResult::kNoInputBuffer: return fail(movie, "Couldn't allocate input buffer\r\n");
    case TreesResult::kMalformed: {
      if (skarn_logging()) skarn_log_text("Malformed Skarn trees: ", reason);
      return fail(movie, nullptr);
    }
  }

  movie->data_start = start + kSkarnHeaderBytes + 5 * stored_frames + header.tree_data_size;
  uint32_t largest = 0;
  for (uint32_t f = 0; f < movie->stored_frames; ++f) {
    uint32_t entry = stored_size_entry(*movie, f);
    movie->stored_total += entry;
    largest = std::max(largest, entry);
  }

  const uint32_t buffer = buffer_bytes(buffer_size);
  uint32_t open_flags = flags & ~kSkarnClearedOpenFlags;
  if (4 * movie->stored_total / 5 <= buffer) {
    open_flags |= kSkarnInMemory;
    movie->frame_buffer_size = static_cast<uint32_t>(movie->stored_total);
  } else {
    movie->frame_buffer_size = largest;
    // A frame larger than the rest of the file cannot be read whole: reading it stops with the
    // read error before a byte goes into the buffer.
    movie->frame_buffer_capacity = static_cast<uint32_t>(
        std::min<uint64_t>(largest, bytes_after(length, movie->data_start - start)));
    movie->read_buffer = static_cast<uint8_t*>(allocate(uint64_t{buffer} + kSkarnReadAlignment));
    if (!movie->read_buffer) return fail(movie, nullptr);
    movie->read_buffer_size = buffer + kSkarnReadAlignment;
  }
  movie->open_flags = open_flags;  // the memory bit decides how frames are read from here on
  if (in_memory(*movie)) movie->frame_buffer_capacity = movie->frame_buffer_size;
  movie->frame_buffer = static_cast<uint8_t*>(allocate(uint64_t{movie->frame_buffer_capacity} + 8));
  if (!movie->frame_buffer) return fail(movie, "Couldn't allocate I/O buffer\r\n");

  if (in_memory(*movie)) {
    // Missing bytes read as zeros: a complete movie whose size entries carry flag bits asks for
    // more than it holds.
    const uint32_t total = movie->frame_buffer_size;
    ops.seek(file, movie->data_start);
    uint32_t got = read_file(*movie, movie->frame_buffer, total);
    std::memset(movie->frame_buffer + got, 0, total - got + 8);
    if (movie->opened_by_name) ops.close(file);
    movie->file = kNoFile;
    movie->current_frame_data = movie->frame_buffer;
    movie->current_frame_size = frame_size(*movie, 0);
  } else {
    ops.seek(file, movie->data_start);
    movie->read_offset = movie->data_start;
    // Later refills then start on 4096-byte boundaries of the file.
    if (movie->data_start % kSkarnReadAlignment)
      refill(*movie, kSkarnReadAlignment - static_cast<uint32_t>(movie->data_start % kSkarnReadAlignment));
    read_current_frame(*movie);
  }
  movie->last_palette_frame = -1;
  parse_current(*movie, true);

  const uint32_t layout = header.movie_flags & kSkarnLayoutBits;
  movie->stored_height = header.height;
  if (layout == 2) movie->open_flags |= kSkarnInterlaced;
  if (layout == 4) movie->open_flags |= kSkarnLineDoubled;
  if (layout == 2 || layout == 4) header.height *= 2;
  skarn_log_number("SkarnOpen returned: ", reinterpret_cast<uintptr_t>(movie));
  return movie;
}

void release_movie(SkarnMovie* movie) {
  if (!movie) return;
  for (zerva::AudioDecoder*& decoder : movie->audio_decoders) {
    zerva::audio_decoder_destroy(decoder);
    decoder = nullptr;
  }
  if (movie->opened_by_name && movie->file != kNoFile) movie->ops->close(movie->file);
  utilfree(movie->output);
  free_code_tables(movie->code_tables);
  utilfree(movie->frame_tables);
  utilfree(movie->frame_buffer);
  utilfree(movie->read_buffer);
  std::memset(movie, 0, sizeof *movie);
  utilfree(movie);
}

void SkarnClose(SkarnMovie* movie) {
  if (!movie) return;
  skarn_log_number("SkarnClose: ", reinterpret_cast<uintptr_t>(movie));
  release_sound_work_area();
  release_movie(movie);
}

}  // namespace vidkit::skarn
