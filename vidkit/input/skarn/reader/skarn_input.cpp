// Reading a movie: the streamed movie's 4096-byte aligned reads through its read buffer, reading
// and repositioning to the current frame.
#include <algorithm>
#include <cstring>

#include "vidkit/input/skarn/reader/skarn_reader_internal.h"

namespace vidkit::skarn {

uint32_t read_file(SkarnMovie& movie, void* destination, uint32_t count) {
  if (count == 0) return 0;
  // A zero count returns before calling the file operation, so it is never asked for zero bytes.
  return movie.ops->read(movie.file, destination, count);
}

// Any bytes still held are dropped: the buffer is refilled from index 0 with whatever the file
// returns, which may be fewer than count.
uint32_t refill(SkarnMovie& movie, uint32_t count) {
  movie.read_position = 0;
  movie.read_held = read_file(movie, movie.read_buffer, count);
  return movie.read_held;
}

namespace {

// Moves up to wanted held bytes out of the read buffer and keeps read_offset equal to the file
// offset of the next held byte.
uint32_t take_held(SkarnMovie& movie, uint8_t* destination, uint32_t wanted) {
  uint32_t take = std::min(wanted, movie.read_held);
  if (take) std::memcpy(destination, movie.read_buffer + movie.read_position, take);
  movie.read_position += take;
  movie.read_held -= take;
  movie.read_offset += take;
  return take;
}

// Rounds up to a multiple of alignment; for example, 5000 with 4096 gives 8192.
uint32_t round_up(uint32_t count, uint32_t alignment) { return (count + alignment - 1) / alignment * alignment; }

}  // namespace

bool stream_read(SkarnMovie& movie, uint8_t* destination, uint32_t count) {
  uint32_t wanted = count;
  for (;;) {
    uint32_t taken = take_held(movie, destination, wanted);
    destination += taken;
    wanted -= taken;
    // Large remainders bypass the read buffer and go straight to the destination, in 16384-byte
    // chunks or the largest whole multiple of 4096. For example, wanted 10000 asks for 8192 and
    // leaves 1808 for a buffered refill. Exactly 4096 is not above the limit, so it is read
    // through the buffer.
    while (wanted > kSkarnReadAlignment) {
      uint32_t ask = wanted > kSkarnDirectReadBytes ? kSkarnDirectReadBytes : wanted & ~(kSkarnReadAlignment - 1);
      uint32_t got = read_file(movie, destination, ask);
      movie.read_offset += got;
      destination += got;
      wanted -= got;
      if (got < ask) {
        movie.read_error = 1;
        return false;
      }
    }
    if (wanted == 0) return true;
    // The refill asks for a whole aligned amount, so the file position stays on a 4096 boundary. A
    // short refill is accepted if it still covers what is wanted, as at the end of the file, and
    // the next pass of the loop takes it from the buffer.
    uint32_t ask = round_up(wanted, kSkarnReadAlignment);
    uint32_t got = refill(movie, ask);
    if (got < ask && got < wanted) {
      movie.read_error = 1;
      return false;
    }
  }
}

void read_current_frame(SkarnMovie& movie) {
  movie.current_frame_size = frame_size(movie, movie.current_frame);
  if (in_memory(movie)) return;
  movie.current_frame_data = movie.frame_buffer;
  // The frame buffer holds the largest entry as stored, or the rest of the file when that is
  // less: a frame that does not fit cannot be in the file whole.
  if (movie.current_frame_size > movie.frame_buffer_capacity) {
    movie.read_error = 1;
    return;
  }
  stream_read(movie, movie.frame_buffer, movie.current_frame_size);
}

void reposition(SkarnMovie& movie) {
  const uint32_t c = movie.current_frame;
  // Frame 0 starts from an all-black palette: earlier frames' palette parts are not replayed.
  if (c == 0) std::memset(movie.palette, 0, sizeof movie.palette);
  uint64_t position = 0;
  // The frame's offset is the sum of the sizes of all earlier frames, found by walking from frame
  // 0 each time.
  for (uint32_t f = 0; f < c; ++f) position += frame_size(movie, f);
  if (in_memory(movie)) {
    movie.current_frame_data = movie.frame_buffer + position;
    movie.current_frame_size = frame_size(movie, c);
    return;
  }
  position += movie.data_start;
  // When the target lies inside the bytes already held, the read position skips forward and no
  // seek is made.
  if (position >= movie.read_offset && position - movie.read_offset < movie.read_held) {
    uint32_t skip = static_cast<uint32_t>(position - movie.read_offset);
    movie.read_position += skip;
    movie.read_held -= skip;
  } else {
    movie.read_position = 0;
    movie.read_held = 0;
    movie.ops->seek(movie.file, position);
    // After a seek to an unaligned offset, the refill reads only up to the next 4096 boundary. For
    // example, offset 5000 reads 3192 bytes, so later refills start aligned.
    if (position % kSkarnReadAlignment)
      refill(movie, kSkarnReadAlignment - static_cast<uint32_t>(position % kSkarnReadAlignment));
  }
  movie.read_offset = position;
  read_current_frame(movie);
}

}  // namespace vidkit::skarn
