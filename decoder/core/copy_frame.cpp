// The open movie's side of a frame copy: the rectangle in decoded-picture coordinates, the
// lateness check that may skip the copy, a read-ahead nudge, and the choice between copying the
// whole rectangle and only the areas that changed.
#include <algorithm>

#include "decoder/core/open_movie.h"
#include "decoder/base/cpu_features.h"
#include "decoder/core/timer.h"
#include "decoder/display/frame_copy.h"

namespace zerva {
namespace {

uint32_t scale_down(int32_t value, uint32_t unscaled, uint32_t reported) {
  if (value <= 0 || reported == 0) return 0;
  return static_cast<uint32_t>(uint64_t(uint32_t(value)) * unscaled / reported);
}

// The lateness check of a movie with sound: 0 copy, 1 copy but answer 1 (never skip), 2 skip.
int lateness_decision(OpenMovie* m, uint32_t flags) {
  uint32_t now = QELTimerRead();
  clock_start_if_stopped(m, now);
  uint32_t elapsed = now - m->lateness_allowance - m->clock_start;
  uint32_t frames_ms = (m->frames_decoded - m->clock_start_frame) * 1000u;
  uint32_t expected = static_cast<uint32_t>(uint64_t{frames_ms} * m->visible.rate_denominator / m->visible.rate_numerator);
  uint32_t scale = m->tracks[0].time_scale ? m->tracks[0].time_scale : 0x10000;
  expected = static_cast<uint32_t>(uint64_t{expected} * scale / 65536);
  if (elapsed < expected) {
    m->copy_skipped_last = 0;
    return 0;
  }
  if (elapsed - expected <= m->two_frame_limit) {
    m->consecutive_late = 0;
    m->copy_skipped_last = 0;
    return 0;
  }
  // Never more than three skipped copies in a row.
  if (++m->consecutive_late > 3) {
    m->consecutive_late = 0;
    return 0;
  }
  if ((flags | m->visible.open_flags) & kZervaNeverSkip) return 1;
  return 2;
}

}  // namespace

uint32_t copy_frame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t destination_height,
                    int32_t destination_x, int32_t destination_y, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t copy_flags, bool* converted) {
  *converted = false;
  if (!movie || !destination) return 0;
  OpenMovie* m = open_movie_of(movie);
  if (!m->frame_buffers) return 0;

  // From reported to decoded-picture coordinates, kept inside the picture.
  uint32_t uw = m->unscaled_width, uh = m->unscaled_height;
  uint32_t sx = std::min(scale_down(x, uw, m->visible.width), uw);
  uint32_t sy = std::min(scale_down(y, uh, m->visible.height), uh);
  uint32_t sw = std::min(scale_down(width, uw, m->visible.width), uw - sx);
  uint32_t sh = std::min(scale_down(height, uh, m->visible.height), uh - sy);
  if (sw == 0 || sh == 0 || m->copy_skipped_this_frame) return m->copy_skipped_this_frame;

  uint32_t flags = copy_flags | (m->visible.open_flags & kOpenFlagsForCopy);
  m->reader.decoder_busy.store(1);

  uint32_t answer = 0;
  if (m->played_count && m->visible.rate_numerator && !m->paused) {
    int decision = lateness_decision(m, flags);
    if (decision == 2) {
      m->copy_skipped_this_frame = 1;
      m->copy_skipped_last = 1;
      ++m->skipped_copies;
      m->reader.decoder_busy.store(0);
      return 1;
    }
    answer = decision;
  }

  if (!(flags & kCopyNoReadNudge)) reader_nudge(m, 3, 4);

  m->last_copy_flags = flags;
  FrameCopy copy{};
  copy.buffers = m->frame_buffers;
  copy.destination = static_cast<uint8_t*>(destination);
  copy.pitch = pitch;
  copy.destination_height = destination_height;
  copy.destination_x = destination_x;
  copy.destination_y = destination_y;
  copy.source_x = sx;
  copy.source_y = sy;
  copy.source_width = sw;
  copy.source_height = sh;
  copy.copy_flags = copy_flags;
  copy.open_flags = m->visible.open_flags;
  // The library always converts the whole rectangle: its callers keep no picture between copies.
  if ((flags & kCopyWholeRectangle) || m->unchanged_count < m->block_count / 4 ||
      decoder_profile() == DecoderProfile::kLibrary)
    *converted = copy_whole_rectangle(copy);
  else
    *converted = copy_changed_areas(copy, m->block_map, m->blocks_per_row);
  // What the map gathered is on the destination now.
  m->copy_skipped_last = 0;
  m->reader.decoder_busy.store(0);
  return answer;
}

}  // namespace zerva

extern "C" uint32_t ZervaCopyFrame(ZervaMovie* movie, void* destination, int32_t pitch,
                                   uint32_t destination_height, int32_t destination_x,
                                   int32_t destination_y, int32_t x, int32_t y, int32_t width,
                                   int32_t height, uint32_t copy_flags) {
  bool converted;
  return zerva::copy_frame(movie, destination, pitch, destination_height, destination_x, destination_y, x,
                           y, width, height, copy_flags, &converted);
}
