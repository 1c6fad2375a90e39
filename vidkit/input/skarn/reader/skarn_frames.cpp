// Stepping through the frames: the end of a pass, cutting a frame into its parts, the palette,
// decoding the picture.
#include <cstring>

#include "vidkit/input/skarn/palette_part.h"
#include "vidkit/input/skarn/reader/skarn_reader_internal.h"
#include "vidkit/vidkit.h"

namespace vidkit::skarn {
namespace {

void clear_parts(SkarnMovie& movie) {
  movie.palette_part = nullptr;
  movie.palette_part_size = 0;
  for (uint32_t k = 0; k < kSkarnTracks; ++k) {
    movie.audio_parts[k] = nullptr;
    movie.audio_part_sizes[k] = 0;
  }
  movie.video_part = nullptr;
  movie.video_part_size = 0;
  movie.head_size = movie.current_frame_size;
  movie.palette_changed = 0;
}

// Cuts the current frame by its frame-type byte. False for a corrupt frame: a palette part of
// length 0, a part running past the frame, an audio part whose length word is below 4.
bool cut_parts(SkarnMovie& movie) {
  const uint8_t* at = movie.current_frame_data;
  const uint8_t* end = at + movie.current_frame_size;
  const uint8_t type = frame_type(movie, movie.current_frame);
  if (type & 1) {
    if (at == end || at[0] == 0 || uint32_t{at[0]} * 4 > static_cast<size_t>(end - at)) return false;
    movie.palette_part = at;
    movie.palette_part_size = uint32_t{at[0]} * 4;
    at += movie.palette_part_size;
  }
  for (uint32_t k = 0; k < kSkarnTracks; ++k) {
    if (!(type & (2u << k))) continue;
    if (end - at < 4) return false;
    uint32_t length = load_le32(at);
    if (length < 4 || length > static_cast<size_t>(end - at)) return false;
    movie.audio_parts[k] = at;
    movie.audio_part_sizes[k] = length;
    at += length;
  }
  movie.video_part = at;
  movie.video_part_size = static_cast<uint32_t>(end - at);
  movie.head_size = movie.current_frame_size - movie.video_part_size;
  return true;
}

}  // namespace

void parse_current(SkarnMovie& movie, bool frame_read) {
  const uint32_t frames = movie.header.frame_count;
  if (movie.current_frame >= frames) {
    if (!has_ring_frame(movie)) {
      movie.current_frame = 0;
      reposition(movie);
    } else if (movie.current_frame == frames) {
      if (!frame_read) read_current_frame(movie);
    } else {
      movie.current_frame = 1;
      reposition(movie);
    }
  }
  clear_parts(movie);
  if (movie.read_error) return;
  if (!cut_parts(movie)) {
    clear_parts(movie);
    return;
  }
  if (movie.palette_part) {
    // Commands follow the length byte. Malformed ones leave the palette as it was: the frame is
    // corrupt and changes nothing.
    if (apply_palette_part(movie.palette_part + 1, movie.palette_part_size - 1, movie.palette) ==
        PaletteResult::kCorrupt) {
      clear_parts(movie);
      return;
    }
    movie.palette_changed = movie.last_palette_frame != static_cast<int32_t>(movie.current_frame);
  }
}

void SkarnAdvanceFrame(SkarnMovie* movie) {
  if (!movie) return;
  if (movie->read_error) {
    ++movie->current_frame;
    return;
  }
  if (in_memory(*movie)) movie->current_frame_data += movie->current_frame_size;
  ++movie->current_frame;
  bool read = movie->current_frame < movie->header.frame_count;
  if (read) read_current_frame(*movie);
  parse_current(*movie, read);
}

bool SkarnSeekFrame(SkarnMovie* movie, uint32_t frame) {
  if (!movie || movie->read_error || frame >= movie->stored_frames) return false;
  movie->current_frame = frame;
  reposition(*movie);
  parse_current(*movie, true);
  return true;
}

uint32_t SkarnDecodeFrame(SkarnMovie* movie) {
  if (!movie || movie->read_error) return 0;
  if (movie->palette_changed) movie->last_palette_frame = static_cast<int32_t>(movie->current_frame);
  // A corrupt frame has no video part at all and changes nothing; a frame of size 0 has an
  // empty one, decoded with zero bits.
  if (movie->output && movie->video_part)
    decode_video_part(movie->video_part, movie->video_part_size, *movie->code_tables, *movie->output);
  return 0;
}

bool SkarnSetOutput(SkarnMovie* movie, uint32_t left, uint32_t top, uint32_t pitch, uint32_t lines,
                    uint8_t* buffer) {
  if (!movie) return false;
  if (buffer) {
    movie->left = left;
    movie->top = top;
  }
  SkarnOutput output{};
  bool fits = buffer && make_skarn_output(buffer, pitch, lines, left, top, movie->header.width, movie->stored_height,
                                          layout_from_movie_flags(movie->header.movie_flags),
                                          movie->header.signature == kSkarnSignature4, &output);
  if (!fits) {
    utilfree(movie->output);
    movie->output = nullptr;
    movie->output_size = 0;
    return false;
  }
  if (!movie->output) {
    movie->output = static_cast<SkarnOutput*>(utilmalloc(sizeof(SkarnOutput)));
    if (!movie->output) return false;
    movie->output_size = sizeof(SkarnOutput);
  }
  *movie->output = output;
  return true;
}

}  // namespace vidkit::skarn
