// Stepping through a movie's frames: loading and decoding them, the next frame, key frames and
// going to a frame, with the sound switched around the jumps.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "decoder/audio/audio_decoder.h"
#include "decoder/core/open_movie.h"
#include "decoder/core/timer.h"

namespace zerva {

// ---- locks ----

void lock_sound(OpenMovie* m) {
  if (m->sound_client.mutex) os::mutex_lock(m->sound_client.mutex);
}
void unlock_sound(OpenMovie* m) {
  if (m->sound_client.mutex) os::mutex_unlock(m->sound_client.mutex);
}

void pause_tracks(OpenMovie* m, uint32_t pause) {
  lock_sound(m);
  for (uint32_t t = 0; t < m->played_count; ++t)
    if (m->tracks[t].ops.pause) m->tracks[t].ops.pause(&m->tracks[t], pause);
  unlock_sound(m);
}

void set_current_frame(OpenMovie* m, uint32_t n) {
  std::atomic_ref<uint32_t>(m->visible.current_frame).store(n, std::memory_order_relaxed);
}

namespace {

// Waits for whichever of the two mutexes comes free first, then for the other.
void lock_sound_and_reading(OpenMovie* m) {
  os::Mutex* sound = m->sound_client.mutex;
  os::Mutex* reading = m->reader.client.mutex;
  if (sound && reading) {
    os::Mutex* both[2] = {sound, reading};
    int first;
    while ((first = os::mutex_lock_any(both, 2, 1000)) < 0) {
    }
    os::mutex_lock(both[1 - first]);
    return;
  }
  if (sound) os::mutex_lock(sound);
  if (reading) os::mutex_lock(reading);
}
void unlock_sound_and_reading(OpenMovie* m) {
  if (m->reader.client.mutex) os::mutex_unlock(m->reader.client.mutex);
  unlock_sound(m);
}

// ---- sound into the rings ----

// Appends decoded sound at the ring's write position; when the ring is too full the oldest bytes
// make room. Runs under the sound mutex, so the feed is not reading meanwhile.
void append_to_ring(void* context, const uint8_t* bytes, uint32_t count) {
  auto* track = static_cast<ZervaTrack*>(context);
  uint32_t size = track->ring_size;
  if (!size || !count) return;
  if (count > size) {
    bytes += count - size;
    count = size;
  }
  uint32_t buffered = static_cast<uint32_t>(std::max(track->buffered.load(), 0));
  if (size - buffered < count) {
    uint32_t drop = count - (size - buffered);
    uint32_t offset = static_cast<uint32_t>(track->read_pointer - track->ring_start);
    track->read_pointer = track->ring_start + (offset + drop) % size;
    track->buffered.fetch_sub(static_cast<int32_t>(drop));
  }
  uint32_t offset = static_cast<uint32_t>(track->write_pointer - track->ring_start);
  uint32_t first = std::min(count, size - offset);
  std::memcpy(track->write_pointer, bytes, first);
  std::memcpy(track->ring_start, bytes + first, count - first);
  track->write_pointer = track->ring_start + (offset + count) % size;
  track->buffered.fetch_add(static_cast<int32_t>(count));
}

// ---- sound on and off ----

uint32_t switch_sound(OpenMovie* m, uint32_t on) {
  uint32_t any_on = 0;
  lock_sound(m);
  bool was_playing = m->sound_playing;
  for (uint32_t t = 0; t < m->played_count; ++t) {
    ZervaTrack* track = &m->tracks[t];
    uint32_t result = track->ops.on_off ? track->ops.on_off(track, on) : 0;
    if (on && result) {
      any_on = 1;
      if (!m->sound_playing) {
        m->sound_playing = 1;
        clock_reset(m);
      }
    } else if (was_playing) {
      // Every track restarts from silence, so that the tracks stay in step with each other.
      track->write_pointer = track->read_pointer = track->ring_start;
      track->buffered.store(0);
      if (!(m->visible.current_frame == 1 && m->last_decoded != 1)) prime_with_silence(track);
      m->sound_playing = 0;
    }
  }
  unlock_sound(m);
  return any_on;
}

void restart_sound(OpenMovie* m) {
  ++m->sound_restarts;
  lock_sound_and_reading(m);
  switch_sound(m, 0);
  if (m->reader_open && m->reader.ops.service) {
    while (uint64_t(uint32_t(std::max(m->reader.buffered.load(), 0))) * 32 <
           uint64_t{m->reader.full_level.load()} * 29) {
      if (m->reader.ops.service(&m->reader) == 0) break;
    }
  }
  clock_reset(m);
  switch_sound(m, 1);
  unlock_sound_and_reading(m);
}

// ---- history ----

void push_history(OpenMovie* m, uint32_t now) {
  uint32_t slots = m->history_slots;
  m->history_slot = m->history_slot == 0 ? slots - 1 : m->history_slot - 1;
  uint32_t s = m->history_slot;
  m->history[kHistoryStart][s] = now;
  m->history[kHistoryVideo][s] = m->video_time;
  m->history[kHistorySound][s] = m->sound_time;
  m->history[kHistoryOutside][s] = m->outside_time;
  m->history[kHistoryForeground][s] = m->reader.foreground_time.load();
  m->history[kHistoryBackgroundIdle][s] = m->reader.background_idle_time.load();
  m->history[kHistoryBackgroundBusy][s] = m->reader.background_busy_time.load();
}

}  // namespace

// ---- the file ----

bool is_streaming(const OpenMovie* m) { return !m->in_memory && !m->preloaded; }

// Points at frame n's packet, reading it when streaming.
void load_frame(OpenMovie* m, uint32_t n) {
  m->copy_skipped_this_frame = 0;
  if (m->played_count) sound_feed(m);
  m->visible.previous_frame = m->visible.current_frame;
  if (n == 1) {
    uint32_t now = QELTimerRead();
    if (!m->long_restart_started) {
      m->long_restart_started = true;
      m->last_long_restart = now;
    } else if (now - m->last_long_restart > 300000) {
      m->last_long_restart = now;
      m->long_restart_pending = 1;
    }
  }
  uint32_t start = m->tables.frame_start(n);
  m->frame_length = m->tables.frame_size(n);
  if (m->in_memory) {
    // A frame beyond the caller's length is a failed read, as in a file cut short.
    if (uint64_t{start} + m->frame_length > m->in_memory_length) {
      m->reader.failed.store(1);
      m->frame_length = 0;
      start = 0;
    }
    m->frame = m->in_memory + start;
  } else if (m->preloaded) {
    m->frame = m->preloaded + (start - m->derived.first_frame_offset);
  } else {
    // Whatever the reader says, a frame it did not deliver whole is a failed read.
    uint32_t got = m->reader.ops.read_frame(&m->reader, n - 1, start, m->frame_buffer, m->frame_length);
    if (got != m->frame_length) m->reader.failed.store(1);
    m->frame = m->frame_buffer;
  }
  if (m->played_count) sound_feed(m);
  set_current_frame(m, n);
  // Each arrival is decoded once, also when a one-frame movie arrives at its only frame again:
  // otherwise its clock would never advance and a loop over it would never wait.
  m->last_decoded = 0;
}

// ---- pieces of the playback clock the stepping needs ----

void clock_start_if_stopped(OpenMovie* m, uint32_t now) {
  if (m->clock_start) return;
  m->clock_start = now ? now : 1;
  m->clock_start_frame = m->frames_decoded - 1;
  m->paused_at = 0;
}

void clock_reset(OpenMovie* m) {
  m->clock_start = 0;
  m->lateness_allowance = 0;
  m->paused_at = 0;
}

void reader_nudge(OpenMovie* m, uint32_t numerator, uint32_t denominator) {
  if (!is_streaming(m) || !m->reader_open || m->reader.reading_now.load()) return;
  uint64_t want = std::min(m->derived.peak_data_rate, m->reader.full_level.load());
  uint64_t have = static_cast<uint32_t>(std::max(m->reader.buffered.load(), 0));
  if (have * denominator >= want * numerator) return;
  if (m->reader.try_lock(&m->reader)) {
    m->reader.ops.service(&m->reader);
    m->reader.release(&m->reader);
  } else if (m->reading_attached) {
    os::yield();
  }
}

void sound_feed(OpenMovie* m) {
  if (!m->played_count || !m->tracks[m->played_count - 1].ops.ready) return;
  if (m->sound_client.mutex && !os::mutex_try_lock(m->sound_client.mutex)) return;
  feed_tracks(m->tracks, m->played_count,
              std::atomic_ref<uint32_t>(m->visible.current_frame).load(std::memory_order_relaxed));
  if (m->sound_client.mutex) os::mutex_unlock(m->sound_client.mutex);
}

}  // namespace zerva

using namespace zerva;

extern "C" {

uint32_t ZervaDecodeFrame(ZervaMovie* movie) {
  if (!movie) return 0;
  OpenMovie* m = open_movie_of(movie);
  if (m->visible.current_frame == m->last_decoded) return 0;
  if (m->long_restart_pending) {
    m->long_restart_pending = 0;
    if (m->sound_playing) {
      switch_sound(m, 0);
      switch_sound(m, 1);
    }
    clock_reset(m);
  }
  m->copy_skipped_this_frame = 0;
  m->reader.decoder_busy.store(1);
  uint32_t start = QELTimerRead();
  m->decode_start_time = start;
  m->frame_start_time = start ? start : 1;
  if (m->frames_decoded == 0) {
    // A one-frame window of the statistics gets a sensible time.
    uint32_t previous = m->history_slot;
    m->history[kHistoryStart][previous] =
        start - static_cast<uint32_t>(1000ull * m->file_rate_denominator / m->file_rate_numerator);
  }
  push_history(m, start);
  if (m->frames_decoded == 0) {
    m->first_decode_time = start;
    m->reader.background_idle_time.store(0);
    m->reader.background_busy_time.store(0);
  } else if (m->played_count) {
    sound_feed(m);
  }

  if (m->reader.failed.load()) m->visible.read_failed = 1;
  if (m->visible.read_failed) {
    m->reader.decoder_busy.store(0);
    return 1;
  }

  // The frame packet: one audio packet per track of the file, then the video packet.
  const uint8_t* at = m->frame;
  const uint8_t* end = m->frame + m->frame_length;
  bool packets_whole = true;
  bool sound_locked = false;
  for (uint32_t t = 0; t < m->header.track_count; ++t) {
    AudioPacket packet;
    if (!read_audio_packet(at, end, &packet)) {
      packets_whole = false;
      break;
    }
    if (!packet.empty) {
      for (uint32_t i = 0; i < m->played_count; ++i) {
        if (m->played[i] != t) continue;
        if (!sound_locked) {
          lock_sound(m);
          sound_locked = true;
        }
        ZervaTrack* track = &m->tracks[i];
        audio_decode_blocks(static_cast<AudioDecoder*>(track->audio_decoder), packet.blocks, packet.blocks_size,
                            packet.decoded_bytes, append_to_ring, track);
      }
    }
    at = packet.next;
  }
  if (sound_locked) unlock_sound(m);
  uint32_t sound_done = QELTimerRead();

  if (packets_whole && m->video_enabled && m->frame_buffers) {
    if (!m->copy_skipped_last) std::memset(m->block_map, 0, m->block_count);
    reader_nudge(m, 3, 4);
    m->unchanged_count = decode_frame_video(m->frame_buffers, m->block_map, m->blocks_per_row, at,
                                            static_cast<uint32_t>(end - at), m->visible.open_flags,
                                            m->visible.movie_flags, &m->streams);
  }
  uint32_t picture_done = QELTimerRead();

  if (m->played_count) sound_feed(m);
  m->visible.changed_rect_count = -1;
  ++m->frames_decoded;
  // The clock starts after the feed: a device that starts playing in it (DirectSound waits to
  // see its play cursor move) would otherwise start behind a clock already running.
  clock_start_if_stopped(m, QELTimerRead());
  m->sound_time += sound_done - start;
  m->video_time += picture_done - sound_done;
  m->decode_end_time = picture_done ? picture_done : 1;
  m->last_decoded = m->visible.current_frame;
  m->reader.decoder_busy.store(0);
  return 0;
}

void ZervaNextFrame(ZervaMovie* movie) {
  if (!movie) return;
  OpenMovie* m = open_movie_of(movie);
  m->copy_skipped_this_frame = 0;
  bool restart = false;
  for (uint32_t t = 0; t < m->played_count; ++t) {
    ZervaTrack* track = &m->tracks[t];
    if (track->underrun.exchange(0) && m->visible.current_frame >= 2 &&
        m->visible.current_frame <= track->end_guard)
      restart = true;
  }
  if (restart) restart_sound(m);
  if (m->played_count) sound_feed(m);
  uint32_t now = QELTimerRead();
  if (m->decode_end_time) {
    m->outside_time += now - m->decode_end_time;
    m->decode_end_time = 0;
  }
  uint32_t next = m->visible.current_frame >= m->visible.frame_count ? 1 : m->visible.current_frame + 1;
  load_frame(m, next);
}

uint32_t ZervaFindKeyFrame(ZervaMovie* movie, uint32_t n, uint32_t mode) {
  if (!movie) return 0;
  OpenMovie* m = open_movie_of(movie);
  uint32_t frames = m->visible.frame_count;
  auto key = [&](uint32_t f) { return f >= 1 && f <= frames && m->tables.key_frame(f); };
  if (!(mode & 0x80) && key(n)) return n;
  switch (mode & 0x7F) {
    case 0: {
      uint32_t f = std::min(n, frames + 1);
      while (f > 1)
        if (key(--f)) return f;
      return 1;
    }
    case 1:
      for (uint64_t f = uint64_t{n} + 1; f <= frames; ++f)
        if (key(static_cast<uint32_t>(f))) return static_cast<uint32_t>(f);
      return 0;
    case 2: {
      n = std::min(n, frames + 1);
      for (uint32_t d = 1;; ++d) {
        bool lower = n > d;
        bool upper = uint64_t{n} + d <= frames;
        if (!lower && !upper) return 0;
        if (lower && key(n - d)) return n - d;
        if (upper && key(n + d)) return n + d;
      }
    }
  }
  return 0;
}

void ZervaGoto(ZervaMovie* movie, uint32_t target, uint32_t goto_flags) {
  if (!movie) return;
  OpenMovie* m = open_movie_of(movie);
  m->reader.decoder_busy.store(1);
  uint32_t frames = m->visible.frame_count;
  target = std::clamp<uint32_t>(target, 1, frames);
  uint32_t start = target;
  if (!(goto_flags & kZervaGotoNoLeadIn) && m->played_count && m->visible.rate_denominator) {
    uint32_t second = static_cast<uint32_t>((uint64_t{m->visible.rate_numerator} + m->visible.rate_denominator - 1) /
                                            m->visible.rate_denominator);
    start = target > second ? target - second : 1;
    start = std::max<uint32_t>(start, 1);
  }
  if (target == m->visible.current_frame) {
    m->reader.decoder_busy.store(0);
    return;
  }
  if ((goto_flags & kZervaGotoExact) && (goto_flags & kZervaGotoNoLeadIn)) {
    load_frame(m, target);
    m->reader.decoder_busy.store(0);
    return;
  }
  uint32_t key = goto_flags & kZervaGotoExact ? target : ZervaFindKeyFrame(movie, target, 0);
  if (start < key) {
    m->video_enabled = 0;
  } else {
    start = key;
  }
  uint32_t current = m->visible.current_frame;
  if (!(current >= start && current <= target)) load_frame(m, start);
  if (m->visible.current_frame != target) {
    lock_sound(m);
    bool was_playing = m->sound_playing;
    if (was_playing) switch_sound(m, 0);
    auto decode_skipping_copy = [&] {
      m->copy_skipped_last = 1;
      ZervaDecodeFrame(movie);
    };
    // Decoding may go on from a frame already past the key frame: video is on from the first
    // frame at or past it, or the target would be decoded onto a picture missing frames.
    if (m->visible.current_frame >= key) m->video_enabled = 1;
    if (m->last_decoded != m->visible.current_frame) decode_skipping_copy();
    while (m->visible.current_frame != target) {
      ZervaNextFrame(movie);
      if (m->visible.current_frame >= key) m->video_enabled = 1;
      if (m->visible.current_frame != target) decode_skipping_copy();
    }
    clock_reset(m);
    m->video_enabled = 1;
    unlock_sound(m);
    if (was_playing) switch_sound(m, 1);
  }
  m->reader.decoder_busy.store(0);
}

}  // extern "C"
