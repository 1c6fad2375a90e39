// The open movie's side of the sound output: moving decoded sound from the rings to the
// drivers, and the silence that precedes restarted sound.
#include <algorithm>
#include <cstring>

#include "decoder/core/sound_track.h"

namespace zerva {

uint32_t lead_in_bytes(uint32_t rate, uint32_t channels, uint32_t latency_ms, uint32_t ring_size) {
  uint64_t ms = latency_ms < 750 ? 750 - latency_ms : 0;
  uint64_t bytes = (uint64_t{rate} * channels * 2) * ms / 1000;
  bytes &= ~uint64_t{3};
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, ring_size));
}

void prime_with_silence(ZervaTrack* track) {
  int32_t buffered = track->buffered.load();
  if (buffered >= static_cast<int32_t>(track->lead_in) || !track->ring_size) return;
  uint32_t missing = track->lead_in - static_cast<uint32_t>(std::max(buffered, 0));
  // Back from the read pointer, wrapping at the ring's start, zeroing as we go.
  uint32_t before = static_cast<uint32_t>(track->read_pointer - track->ring_start);
  uint32_t near = std::min(before, missing);
  track->read_pointer -= near;
  std::memset(track->read_pointer, 0, near);
  if (uint32_t far = missing - near) {
    track->read_pointer = track->ring_end - far;
    std::memset(track->read_pointer, 0, far);
  }
  track->buffered.fetch_add(static_cast<int32_t>(missing));
}

namespace {

// Copies n ring bytes into the driver's region; 8-bit drivers get one unsigned byte per
// 16-bit sample: its high byte plus 128.
void copy_out(ZervaTrack* track, uint8_t* region, uint32_t n) {
  while (n) {
    uint32_t run = std::min<uint32_t>(n, static_cast<uint32_t>(track->ring_end - track->read_pointer));
    if (track->eight_bit) {
      for (uint32_t i = 0; i + 1 < run; i += 2) *region++ = static_cast<uint8_t>(track->read_pointer[i + 1] + 128);
    } else {
      std::memcpy(region, track->read_pointer, run);
      region += run;
    }
    track->read_pointer += run;
    if (track->read_pointer >= track->ring_end) track->read_pointer = track->ring_start;
    n -= run;
  }
}

}  // namespace

void feed_tracks(ZervaTrack* tracks, uint32_t track_count, uint32_t current_frame) {
  for (uint32_t t = 0; t < track_count; ++t) {
    ZervaTrack* track = &tracks[t];
    if (!track->ops.ready) continue;
    bool near_end = current_frame > track->end_guard;
    while (track->ops.ready(track)) {
      int32_t buffered = track->buffered.load();
      if (buffered <= static_cast<int32_t>(track->feed_unit) && !(near_end && buffered > 0)) break;
      void* region = nullptr;
      uint32_t size = 0;
      if (!track->ops.get_buffer(track, &region, &size) || !region) break;
      uint64_t n = track->eight_bit ? uint64_t{size} * 2 : size;
      n = std::min<uint64_t>(n, static_cast<uint32_t>(buffered));
      if (!near_end) {
        uint32_t mask = track->granularity_mask ? track->granularity_mask : ~0u;
        n &= track->eight_bit ? uint64_t{mask} << 1 : mask;
      }
      n &= ~uint64_t{track->eight_bit ? 1u : 0u};
      track->buffered.fetch_sub(static_cast<int32_t>(n));
      copy_out(track, static_cast<uint8_t*>(region), static_cast<uint32_t>(n));
      track->ops.submit(track, static_cast<uint32_t>(track->eight_bit ? n / 2 : n));
      if (n == 0) break;
    }
  }
}

}  // namespace zerva
