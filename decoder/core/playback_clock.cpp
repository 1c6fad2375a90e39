// Keeping a movie in time: when to show the next frame, pausing, the rectangles that changed,
// and the statistics behind the player's overlay and summary.
#include <algorithm>

#include "decoder/core/open_movie.h"
#include "decoder/core/timer.h"

namespace zerva {
namespace {

// A zero time scale on the first played track counts as 0x10000, which the division by 65536 in
// expected_time turns into a factor of one.
uint32_t time_scale(const OpenMovie* m) {
  return m->tracks[0].time_scale ? m->tracks[0].time_scale : 0x10000;
}

// Where the current position should be on the clock, in ms since the clock started.
uint32_t expected_time(const OpenMovie* m) {
  // The frames decoded since the clock started, times 1000, divided by the rate in frames a
  // second, then scaled by time_scale / 65536. Example: 30 frames at 30/1 gives 30000 * 1 / 30 =
  // 1000 ms; a time scale of 0x8000 halves that to 500 ms.
  uint32_t frames_ms = (m->frames_decoded - m->clock_start_frame) * 1000u;
  uint32_t e = static_cast<uint32_t>(uint64_t{frames_ms} * m->visible.rate_denominator / m->visible.rate_numerator);
  return static_cast<uint32_t>(uint64_t{e} * time_scale(m) / 65536);
}

// Outside time since the last decode, and the slowest frames.
void bookkeeping(OpenMovie* m, uint32_t now) {
  // Clearing the mark keeps a second call before the next decode from adding the same span again.
  if (m->decode_end_time) {
    m->outside_time += now - m->decode_end_time;
    m->decode_end_time = 0;
  }
  // The two slowest durations move down together. Example: with 40 and 30 held, a 50 ms frame
  // leaves 50 and 40, while a 35 ms frame leaves 40 and 35.
  if (m->frame_start_time) {
    uint32_t duration = now - m->frame_start_time;
    m->frame_start_time = 0;
    if (duration > m->slowest_time) {
      m->second_slowest_time = m->slowest_time;
      m->second_slowest_frame = m->slowest_frame;
      m->slowest_time = duration;
      m->slowest_frame = m->visible.current_frame;
    } else if (duration > m->second_slowest_time) {
      m->second_slowest_time = duration;
      m->second_slowest_frame = m->visible.current_frame;
    }
  }
}

// Always answers "wait", but first spends the wait on reading when the movie is streamed. Nothing
// is read when the background thread already holds at least half of the smaller of the peak data
// rate and the full level. Example: peak 400000 and full level 1000000 give a want of 400000, so
// 200000 buffered is enough. A negative buffered count counts as 0. The try-lock never blocks, so
// a busy reader is skipped.
bool waiting_answer(OpenMovie* m) {
  if (m->in_memory || m->preloaded) return true;
  if (m->reading_attached) {
    uint64_t want = std::min(m->derived.peak_data_rate, m->reader.full_level.load());
    uint64_t have = static_cast<uint32_t>(std::max(m->reader.buffered.load(), 0));
    if (have * 2 >= want) return true;
  }
  if (m->reader_open && m->reader.try_lock(&m->reader)) {
    m->reader.ops.service(&m->reader);
    m->reader.release(&m->reader);
  }
  return true;
}

// ---- changed rectangles, in block units until the end ----

struct BlockRect {
  // Positions and sizes are counted in blocks; area is 64-bit so a product of two large counts
  // cannot wrap.
  uint32_t x, y, w, h;  // blocks of 16 x 16
  uint64_t area() const { return uint64_t{w} * h; }
};

// One byte per block, row_length bytes apart; columns and rows bound the scan and may be fewer
// than the map holds.
struct MapView {
  const uint8_t* map;
  uint32_t row_length;
  uint32_t columns;  // scanned
  uint32_t rows;
  bool marked(uint32_t x, uint32_t y) const { return map[uint64_t{y} * row_length + x] != 0; }
};

// The bounding rectangle of the marks inside r; w = 0 when there are none.
BlockRect bounding(const MapView& v, BlockRect r) {
  // The bounds start inverted so that the first mark sets them all. Example: marks at (2,1) and
  // (4,3) give left 2, right 5, top 1, bottom 4, so {2,1,3,3}.
  uint32_t top = r.y + r.h, bottom = r.y, left = r.x + r.w, right = r.x;
  for (uint32_t y = r.y; y < r.y + r.h; ++y)
    for (uint32_t x = r.x; x < r.x + r.w; ++x)
      if (v.marked(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  if (left >= right) return BlockRect{0, 0, 0, 0};
  return BlockRect{left, top, right - left, bottom - top};
}

// gain is the number of blocks saved by replacing a rectangle with the bounds of its two halves; 0
// means no split helps.
struct Split {
  uint64_t gain = 0;
  BlockRect first{}, second{};
};

// Tries a left/right cut, with the extra column going to the left half when the width is odd, then
// a top/bottom cut. The top/bottom cut wins only when it saves strictly more, so ties go to
// left/right. Example: a 4 x 2 rectangle marked only at (0,0) and (3,0) splits left/right into two
// single blocks, for a gain of 8 - 2 = 6, against 8 - 4 = 4 for the top/bottom cut.
Split best_split(const MapView& v, const BlockRect& r) {
  Split best;
  if (r.w >= 2) {  // at least 32 pixels wide: left and right
    uint32_t half = (r.w + 1) / 2;
    BlockRect a = bounding(v, {r.x, r.y, half, r.h});
    BlockRect b = bounding(v, {r.x + half, r.y, r.w - half, r.h});
    uint64_t parts = a.area() + b.area();
    if (parts < r.area()) best = {r.area() - parts, a, b};
  }
  if (r.h >= 2) {
    uint32_t half = (r.h + 1) / 2;
    BlockRect a = bounding(v, {r.x, r.y, r.w, half});
    BlockRect b = bounding(v, {r.x, r.y + half, r.w, r.h - half});
    uint64_t parts = a.area() + b.area();
    if (parts < r.area() && r.area() - parts > best.gain) best = {r.area() - parts, a, b};
  }
  return best;
}

}  // namespace
}  // namespace zerva

using namespace zerva;

extern "C" {

// Non-zero tells the caller to wait before decoding the next frame; 0 means decode now. It never
// waits before the first decode (unless paused), after a read failure, or when the rate numerator
// is 0. Paused, or sound tracks not yet playing, always means wait. In every case the clock is
// started, sound is fed and time is noted first.
uint32_t ZervaShouldWait(ZervaMovie* movie) {
  if (!movie) return 0;
  OpenMovie* m = open_movie_of(movie);
  if ((m->frames_decoded == 0 && !m->paused) || m->visible.read_failed) return 0;
  uint32_t now = QELTimerRead();
  clock_start_if_stopped(m, now);
  if (m->played_count) sound_feed(m);
  bookkeeping(m, now);
  if (m->paused || (m->played_count && !m->sound_playing)) return waiting_answer(m);
  if (m->visible.rate_numerator == 0) return 0;

  // The lateness allowance is subtracted so that a movie with sound that fell behind gets slack.
  // The signed difference keeps the comparison right across a wrap of the 32-bit millisecond
  // timer.
  uint32_t elapsed = now - m->lateness_allowance - m->clock_start;
  uint32_t expected = expected_time(m);
  if (static_cast<int32_t>(elapsed - expected) < 0) return waiting_answer(m);
  uint32_t lateness = elapsed - expected;
  // Without sound, clock_start_frame is set to one frame back, so expected_time comes to one frame
  // period and the next frame waits that long after now. Zero is avoided because a clock_start of
  // 0 means the clock is stopped.
  if (static_cast<int32_t>(lateness) > static_cast<int32_t>(m->two_frame_limit)) {
    if (!m->played_count) {
      // Without sound the movie slows down rather than skip: its clock starts again here.
      m->clock_start = now ? now : 1;
      m->clock_start_frame = m->frames_decoded - 1;
      m->paused_at = 0;
    } else {
      // With sound, the lateness becomes an allowance that is paid back in steps of lateness /
      // rate. Example: 100 ms late at 25/1 gives a step of 4 ms, so the allowance is used up over
      // 25 calls, one second of frames.
      m->lateness_allowance = lateness;
      m->allowance_step = static_cast<uint32_t>(uint64_t{lateness} * m->visible.rate_denominator /
                                                m->visible.rate_numerator);
    }
  }
  // Each call that does not wait lowers the allowance by one step, stopping at 0.
  m->lateness_allowance = m->lateness_allowance >= m->allowance_step ? m->lateness_allowance - m->allowance_step : 0;
  return 0;
}

// Only a pause value of 1 given to an unpaused movie records the clock position; any value is
// stored and returned. On resume, the clock start is moved back by the recorded position. Example:
// paused at 5000 ms and resumed when the timer reads 20000 gives a clock start of 15000, so the
// elapsed time carries on from 5000.
uint32_t ZervaPause(ZervaMovie* movie, uint32_t pause) {
  if (!movie) return 0;
  OpenMovie* m = open_movie_of(movie);
  uint32_t now = QELTimerRead();
  bookkeeping(m, now);
  bool was_paused = m->paused;
  if (pause == 1 && !was_paused) m->paused_at = m->clock_start ? now - m->clock_start : 0;
  m->paused = pause;
  pause_tracks(m, pause);
  if (m->frames_decoded && m->played_count) sound_feed(m);
  if (was_paused && pause == 0) {
    uint32_t start = now - m->paused_at;
    m->clock_start = start ? start : 1;
  }
  return m->paused;
}

// The answer is cached in changed_rect_count, where -1 means not yet worked out for this frame.
// Surfaces that take no blits get 0, and so does a skipped copy unless never-skip is set in the
// surface or open flags.
uint32_t ZervaGetChangedRects(uint32_t surface_flags, ZervaMovie* movie) {
  if (!movie) return 0;
  OpenMovie* m = open_movie_of(movie);
  if (surface_flags & kZervaSurfaceNoBlits) return 0;
  if (m->copy_skipped_this_frame && !((surface_flags | m->visible.open_flags) & kZervaNeverSkip)) return 0;
  if (m->visible.changed_rect_count != -1) return static_cast<uint32_t>(m->visible.changed_rect_count);
  if (!m->block_map || !m->blocks_per_row) {
    m->visible.changed_rect_count = 0;
    return 0;
  }

  // The scan covers the reported picture rounded up to whole 16 x 16 blocks, but only the map's
  // own columns and rows; a last row of 8 or fewer pixels is scanned too.
  uint32_t map_rows = m->block_count / m->blocks_per_row;
  MapView view{m->block_map, m->blocks_per_row,
               std::min(m->blocks_per_row, (m->visible.width + 15) / 16),
               std::min(map_rows, (m->visible.height + 15) / 16)};
  // Up to eight rectangles. A stretched surface gets only the single bounding rectangle.
  BlockRect rects[8];
  Split splits[8];
  uint32_t count = 0;
  BlockRect all = bounding(view, {0, 0, view.columns, view.rows});
  if (all.w) rects[count++] = all;

  if (count && !(surface_flags & kZervaSurfaceStretched)) {
    splits[0] = best_split(view, rects[0]);
    // Each round splits the rectangle whose split saves the most; an earlier index wins ties. The
    // first non-empty half replaces it and the second is appended. Each round adds at most one
    // rectangle, so the count stops at 8, or earlier once no split has a gain.
    while (count < 8) {
      uint32_t chosen = count;
      for (uint32_t i = 0; i < count; ++i)
        if (splits[i].gain > 0 && (chosen == count || splits[i].gain > splits[chosen].gain)) chosen = i;
      if (chosen == count) break;
      Split split = splits[chosen];
      // A half without marks adds nothing.
      BlockRect parts[2] = {split.first, split.second};
      uint32_t placed = 0;
      for (BlockRect part : parts) {
        if (!part.w) continue;
        uint32_t at = placed == 0 ? chosen : count++;
        rects[at] = part;
        splits[at] = best_split(view, part);
        ++placed;
      }
    }
  }

  // The last copy's scaling mode doubles x for modes 3 to 5 and y for modes 1, 2, 4 and 5. Block
  // rectangles become pixels clipped to the reported size, and those left empty are dropped.
  // Example: blocks {6,0,2,1} unscaled with a width of 100 give x 96 and a width of 4.
  uint32_t mode = (m->last_copy_flags & kZervaScalingMask) >> kZervaScalingShift;
  uint32_t sx = mode >= 3 && mode <= 5 ? 2 : 1;
  uint32_t sy = mode >= 1 && mode <= 5 && mode != 3 ? 2 : 1;
  ZervaRect out[8];
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int64_t x = int64_t{rects[i].x} * 16 * sx, y = int64_t{rects[i].y} * 16 * sy;
    int64_t right = std::min<int64_t>(x + int64_t{rects[i].w} * 16 * sx, m->visible.width);
    int64_t bottom = std::min<int64_t>(y + int64_t{rects[i].h} * 16 * sy, m->visible.height);
    if (right <= x || bottom <= y) continue;
    out[kept++] = ZervaRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(right - x),
                            static_cast<int32_t>(bottom - y)};
  }
  // Smallest y x 65536 + x first.
  for (uint32_t i = 1; i < kept; ++i)
    for (uint32_t j = i; j > 0 && int64_t{out[j].y} * 65536 + out[j].x < int64_t{out[j - 1].y} * 65536 + out[j - 1].x; --j)
      std::swap(out[j], out[j - 1]);
  // The sorted result goes to the caller, top rows first and left to right within a row, and is
  // cached for this frame.
  std::copy(out, out + kept, m->visible.changed_rects);
  m->visible.changed_rect_count = static_cast<int32_t>(kept);
  return kept;
}

// The window is clamped: 0, or the rounded rate or more, becomes the rounded rate minus 1; early
// in the movie it shrinks to the frames played; it never reaches the ring length. Example: window
// 0, rounded rate 30 and current frame 10 give 9. Each time is the difference between the newest
// slot and the slot w steps further round its ring.
void ZervaGetRealtimeStats(uint32_t window, ZervaMovie* movie, ZervaRealtimeStats* stats) {
  if (!movie || !stats) return;
  OpenMovie* m = open_movie_of(movie);
  bookkeeping(m, QELTimerRead());
  uint32_t w = window;
  if (w == 0 || w >= m->rounded_rate) w = m->rounded_rate - 1;
  uint32_t current = m->visible.current_frame;
  if (current < w) w = current == 1 ? 1 : current - 1;
  w = std::min(w, m->history_slots - 1);
  uint32_t newest = m->history_slot;
  uint32_t older = (newest + w) % m->history_slots;
  auto span = [&](int ring) { return m->history[ring][newest] - m->history[ring][older]; };

  *stats = ZervaRealtimeStats{};
  stats->frame = m->visible.previous_frame;
  stats->rate_numerator = m->visible.rate_numerator;
  stats->rate_denominator = m->visible.rate_denominator;
  stats->window_frames = w;
  // At least 1, so callers can divide by it.
  stats->window_time = std::max<uint32_t>(span(kHistoryStart), 1);
  stats->video_time = span(kHistoryVideo);
  stats->sound_time = span(kHistorySound);
  stats->foreground_read_time = span(kHistoryForeground);
  stats->background_idle_time = span(kHistoryBackgroundIdle);
  stats->background_busy_time = span(kHistoryBackgroundBusy);
  stats->outside_time = span(kHistoryOutside);
  stats->full_level = m->reader.full_level.load();
  stats->buffered = static_cast<uint32_t>(std::max(m->reader.buffered.load(), 0));
  if (w && current > w && current <= m->visible.frame_count) {
    // The bytes between the index entries w frames apart, turned into bytes a second at the file
    // rate. Example: 300000 bytes over 10 frames at 30/1 gives 900000.
    uint64_t bytes = index_offset(m->tables.entry(current - 1)) - index_offset(m->tables.entry(current - 1 - w));
    stats->data_rate = static_cast<uint32_t>(bytes * m->file_rate_numerator / (uint64_t{w} * m->file_rate_denominator));
  }
}

void ZervaGetSummary(ZervaSummary* summary, ZervaMovie* movie) {
  if (!movie || !summary) return;
  OpenMovie* m = open_movie_of(movie);
  uint32_t now = QELTimerRead();
  bookkeeping(m, now);
  *summary = ZervaSummary{};
  ZervaSummary& s = *summary;
  s.width = m->visible.width;
  s.height = m->visible.height;
  s.playback_time = m->frames_decoded ? now - m->first_decode_time : 0;
  s.file_rate_numerator = m->file_rate_numerator;
  s.file_rate_denominator = m->file_rate_denominator;
  s.rate_numerator = m->visible.rate_numerator;
  s.rate_denominator = m->visible.rate_denominator;
  s.open_time = m->open_time;
  s.frame_count = m->visible.frame_count;
  s.frames_played = m->frames_decoded;
  s.skipped_frames = 0;
  s.skipped_copies = m->skipped_copies;
  s.sound_restarts = m->sound_restarts;
  s.outside_time = m->outside_time;
  s.foreground_read_time = m->reader.foreground_time.load();
  s.video_time = m->video_time;
  s.sound_time = m->sound_time;
  s.background_idle_time = m->reader.background_idle_time.load();
  s.background_busy_time = m->reader.background_busy_time.load();
  // The +1 keeps the division defined before any read time is noted. Example: 2000000 bytes in 999
  // ms gives 2000000 bytes a second.
  s.read_speed = static_cast<uint32_t>(uint64_t{m->reader.total_read.load()} * 1000 / (uint64_t{m->reader.read_time.load()} + 1));
  s.slowest_time = m->slowest_time;
  s.second_slowest_time = m->second_slowest_time;
  s.slowest_frame = m->slowest_frame;
  s.second_slowest_frame = m->second_slowest_frame;
  s.average_data_rate = static_cast<uint32_t>(uint64_t{m->derived.frame_data_size} * m->file_rate_numerator /
                                              (uint64_t{m->visible.frame_count} * m->file_rate_denominator));
  s.average_frame_size = m->derived.frame_data_size / m->visible.frame_count;
  s.total_memory = m->total_memory;
  s.input_memory = m->reader.capacity;
  s.highest_input_memory = m->reader.highest_fill.load();
  s.peak_data_rate = m->derived.peak_data_rate;
  s.peak_frame = m->derived.peak_start_frame + 1;
}

}  // extern "C"
