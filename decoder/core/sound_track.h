// The track record shared by the open movie and the sound output: eight driver operations, the
// ring of decoded 16-bit sound the open movie fills, and the driver's private area.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct ZervaMovie;

namespace zerva {

struct ZervaTrack;

struct ZervaTrackOps {
  int (*ready)(ZervaTrack* track);  // non-zero when the driver can take data now
  int (*get_buffer)(ZervaTrack* track, void** region, uint32_t* size);
  int (*submit)(ZervaTrack* track, uint32_t bytes);
  uint32_t (*set_volume)(ZervaTrack* track, uint32_t volume);
  uint32_t (*set_pan)(ZervaTrack* track, uint32_t pan);  // 0-65536, 32768 centre
  uint32_t (*pause)(ZervaTrack* track, uint32_t pause);  // answers the paused flag
  uint32_t (*on_off)(ZervaTrack* track, uint32_t on);    // answers the on flag
  void (*close)(ZervaTrack* track);
};

struct ZervaTrack {
  ZervaTrackOps ops;
  void* driver_slots[2];

  // The ring, filled by the open movie, emptied by the sound feed.
  uint32_t ring_size;
  uint8_t* ring_start;
  uint8_t* ring_end;
  uint8_t* write_pointer;
  uint8_t* read_pointer;
  void* audio_decoder;
  std::atomic<int32_t> buffered;
  uint32_t eight_bit;
  uint32_t end_guard;  // the last frame before the movie's final three quarters of a second
  uint32_t lead_in;    // bytes of silence that precede restarted sound

  uint32_t feed_unit;         // ring bytes one driver buffer takes
  uint32_t granularity_mask;  // applied to submissions away from the movie's end
  std::atomic<uint32_t> underrun;
  uint32_t no_service_thread;
  uint32_t driver_on;
  uint32_t latency_ms;
  uint32_t time_scale;  // 16.16; 0 from the driver means 1.0
  uint32_t rate;
  uint32_t bits;
  uint32_t channels;
  alignas(void*) uint8_t driver_private[260];
};

static_assert(sizeof(void*) != 4 || sizeof(ZervaTrack) == 380, "the track record is 380 bytes");
static_assert(offsetof(ZervaTrack, ring_size) == 10 * sizeof(void*));

// Answers non-zero on success, having filled the record's operations.
using ZervaTrackOpen = int (*)(ZervaTrack* track, uint32_t rate, uint32_t bits, uint32_t channels,
                               uint32_t open_flags, ZervaMovie* movie);
// A sound output's open function: the track-open function, or null when the output cannot work.
using ZervaSoundOutputOpen = ZervaTrackOpen (*)(void* argument);

// Lead-in amount: three quarters of a second of sound less the driver's latency, in whole
// sample frames, at most the ring size.
uint32_t lead_in_bytes(uint32_t rate, uint32_t channels, uint32_t latency_ms, uint32_t ring_size);

// Prepends silence up to the lead-in amount by moving the read pointer back.
void prime_with_silence(ZervaTrack* track);

// Moves ring bytes to each track's driver while it is ready (the caller holds the sound mutex).
// near_end: the current frame lies beyond the tracks' end guards, so partial buffers go out.
void feed_tracks(ZervaTrack* tracks, uint32_t track_count, uint32_t current_frame);

}  // namespace zerva
