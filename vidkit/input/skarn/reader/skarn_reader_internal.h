// What the reader's files share: reading the file, repositioning, and parsing frames.
#pragma once

#include <cstdint>

#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace vidkit::skarn {

inline uint32_t load_le32(const uint8_t* at) {
  return at[0] | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

inline uint8_t frame_type(const SkarnMovie& movie, uint32_t frame) { return movie.frame_tables[frame]; }
// The size entry as stored, flag bits included.
inline uint32_t stored_size_entry(const SkarnMovie& movie, uint32_t frame) {
  return load_le32(movie.frame_tables + movie.stored_frames + 4 * uint64_t{frame});
}
inline uint32_t frame_size(const SkarnMovie& movie, uint32_t frame) {
  return stored_size_entry(movie, frame) & kSkarnSizeMask;
}
inline bool in_memory(const SkarnMovie& movie) { return movie.open_flags & kSkarnInMemory; }
inline bool has_ring_frame(const SkarnMovie& movie) { return movie.header.movie_flags & kSkarnRingFrame; }

// Whole reads of the file straight into destination; the bytes that arrived.
uint32_t read_file(SkarnMovie& movie, void* destination, uint32_t count);

// A streamed read of count bytes at the read position: through the read buffer for small
// requests, straight from the file on 4096-byte boundaries for large ones. False, with the read
// error set, when the file comes up short.
bool stream_read(SkarnMovie& movie, uint8_t* destination, uint32_t count);

// Fills the empty read buffer with count bytes from the file pointer on; the bytes that arrived.
uint32_t refill(SkarnMovie& movie, uint32_t count);

// Reads the current frame into the frame buffer (streamed), or points at it (in memory).
void read_current_frame(SkarnMovie& movie);

// Moves the input to the current frame and reads it; at frame 0 the palette turns black first.
void reposition(SkarnMovie& movie);

// Ends a pass when the current frame is F or beyond, then cuts the frame into its parts and
// applies its palette part. frame_read: the current frame has been read already.
void parse_current(SkarnMovie& movie, bool frame_read);

// Releases what the movie holds (a shared sound work area too) and the record.
void release_movie(SkarnMovie* movie);

// The shared sound work area of every open movie, released by any close.
void release_sound_work_area();

}  // namespace vidkit::skarn
