// The waveOut sound output: 16 buffers of a sixteenth of a second each, written to the default
// wave device once half a second of sound is queued; a device that has played every buffer has
// run dry, which is reported as an underrun.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/base/allocator.h"
#include "decoder/sound_output/pcm_format.h"
#include "decoder/sound_output/sound_outputs.h"
#include "decoder/zerva.h"

namespace zerva {
namespace {

// The number of headers and buffers, all carved from one block.
constexpr int kBuffers = 16;

// Lives inside the track record's driver_private bytes, which the static_assert proves large
// enough, and is placement-constructed there by track_open.
struct WaveOutState {
  uint32_t volume;  // 0-32767
  uint32_t pan;     // 0-65536
  uint32_t playing;
  uint32_t paused;
  // Chosen by ready and consumed by submit; -1 means no free buffer has been handed out.
  int32_t free_index;  // -1 none
  // The buffer submitted last. The search in ready starts just after it, so buffers are reused in
  // order.
  int32_t last_index;  // -1 none
  uint64_t submitted;  // bytes since playing last started
  uint32_t start_threshold;
  uint64_t total_sound;
  uint32_t buffer_size;
  HWAVEOUT device;
  WAVEHDR* headers;
  uint8_t* buffers;
  WAVEFORMATEX format;
};
static_assert(sizeof(WaveOutState) <= sizeof(ZervaTrack::driver_private));

WaveOutState* state_of(ZervaTrack* track) { return reinterpret_cast<WaveOutState*>(track->driver_private); }

// WHDR_DONE marks a free buffer. open_device sets it, the device sets it again after playing a
// buffer, and submit clears it.
bool done(const WAVEHDR& header) { return header.dwFlags & WHDR_DONE; }

// Playing stays off until submit again gathers start_threshold bytes.
void stop_playing(WaveOutState* s) {
  s->playing = 0;
  s->submitted = 0;
  s->free_index = s->last_index = -1;
}

// The buffers and their headers: one block for the track's life, so that switching the sound
// off and on again allocates nothing.
bool allocate_buffers(ZervaTrack* track) {
  WaveOutState* s = state_of(track);
  // Bytes per second: 44100 Hz, 16 bits, 2 channels gives 176400.
  uint32_t bytes_per_second = track->rate * track->bits / 8 * track->channels;
  WaveOutSizes sizes = waveout_sizes(bytes_per_second, s->total_sound);
  s->buffer_size = sizes.buffer;
  s->start_threshold = sizes.start_threshold;
  size_t bytes = sizeof(WAVEHDR) * kBuffers + size_t{s->buffer_size} * kBuffers;
  auto* block = static_cast<uint8_t*>(allocate(bytes));
  if (!block) return false;
  s->headers = reinterpret_cast<WAVEHDR*>(block);
  s->buffers = block + sizeof(WAVEHDR) * kBuffers;
  s->format = pcm_format(track->rate, track->bits, track->channels);
  return true;
}

bool open_device(ZervaTrack* track) {
  WaveOutState* s = state_of(track);
  std::memset(s->headers, 0, sizeof(WAVEHDR) * kBuffers);
  // Fills with silence: unsigned 8-bit PCM centres on 128, while signed 16-bit samples centre on
  // 0.
  std::memset(s->buffers, track->bits == 8 ? 128 : 0, size_t{s->buffer_size} * kBuffers);
  if (waveOutOpen(&s->device, WAVE_MAPPER, &s->format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    s->device = nullptr;
    return false;
  }
  for (int i = 0; i < kBuffers; ++i) {
    WAVEHDR& header = s->headers[i];
    header.lpData = reinterpret_cast<LPSTR>(s->buffers + size_t{s->buffer_size} * i);
    header.dwBufferLength = s->buffer_size;
    waveOutPrepareHeader(s->device, &header, sizeof header);
    // Every prepared buffer starts out free, so that ready can hand it out.
    header.dwFlags |= WHDR_DONE;  // free
  }
  stop_playing(s);
  return true;
}

void close_device(WaveOutState* s) {
  if (!s->device) return;
  waveOutReset(s->device);
  for (int i = 0; i < kBuffers; ++i) waveOutUnprepareHeader(s->device, &s->headers[i], sizeof(WAVEHDR));
  waveOutClose(s->device);
  s->device = nullptr;
  stop_playing(s);
}

void apply_volume(WaveOutState* s) {
  if (!s->device) return;
  uint32_t left, right;
  // Below the midpoint the right channel is scaled down, above it the left. With volume 32767 and
  // pan 16384, right becomes 16384 and left stays 32767.
  if (s->pan <= 32767) {
    left = s->volume;
    right = static_cast<uint32_t>(uint64_t{s->volume} * s->pan / 32767);
  } else {
    right = s->volume;
    left = static_cast<uint32_t>(uint64_t{s->volume} * (65536 - s->pan) / 32769);
  }
  // The device takes 0-65535 a channel.
  auto scale = [](uint32_t v) { return std::min<uint32_t>(v * 2 + (v >> 14), 0xFFFF); };
  // Left goes in the low word and right in the high word. scale maps 32767 to 65534 + 1 = 65535,
  // the device maximum.
  waveOutSetVolume(s->device, scale(left) | scale(right) << 16);
}

int ready(ZervaTrack* track) {
  WaveOutState* s = state_of(track);
  if (s->paused || !track->driver_on || !s->device) return 0;
  // When every buffer is back from the device while playing, nothing is left queued. The gathering
  // phase then starts again.
  if (s->playing && std::all_of(s->headers, s->headers + kBuffers, done)) {
    track->underrun.store(1);  // the device ran dry
    stop_playing(s);
  }
  // Takes the buffer after the last one submitted; if that one is still busy, takes the
  // lowest-numbered free buffer.
  int next = (s->last_index + 1) % kBuffers;
  if (!done(s->headers[next])) {
    next = -1;
    for (int i = 0; i < kBuffers && next < 0; ++i)
      if (done(s->headers[i])) next = i;
  }
  s->free_index = next;
  return next >= 0;
}

int get_buffer(ZervaTrack* track, void** region, uint32_t* size) {
  WaveOutState* s = state_of(track);
  if (s->free_index < 0) return 0;
  *region = s->headers[s->free_index].lpData;
  *size = s->buffer_size;
  return 1;
}

int submit(ZervaTrack* track, uint32_t bytes) {
  WaveOutState* s = state_of(track);
  // With no buffer from ready, the bytes are dropped and success is still returned.
  if (s->free_index < 0) return 1;
  int index = s->free_index;
  WAVEHDR& header = s->headers[index];
  header.dwBufferLength = std::min(bytes, s->buffer_size);
  header.dwFlags &= ~WHDR_DONE;
  // Counts the bytes asked for, not the length clamped to the buffer.
  s->submitted += bytes;
  s->last_index = index;
  s->free_index = -1;
  if (s->playing) {
    waveOutWrite(s->device, &header, sizeof header);
  } else if (s->submitted >= s->start_threshold) {
    // Enough is queued: everything gathered so far goes to the device, oldest first.
    s->playing = 1;
    // While gathering, ready hands out buffers from index 0 upward, because last_index starts at
    // -1. So indices 0 through index hold all the queued data.
    for (int i = 0; i <= index; ++i)
      if (!done(s->headers[i])) waveOutWrite(s->device, &s->headers[i], sizeof(WAVEHDR));
  }
  return 1;
}

uint32_t set_volume(ZervaTrack* track, uint32_t volume) {
  WaveOutState* s = state_of(track);
  // Maps 0-65535 onto 0-32767: 65535 gives 32767, and 0 gives 0 because 1 × 32767 / 65536 rounds
  // down.
  s->volume = static_cast<uint32_t>(uint64_t{volume < 65536 ? volume + 1 : 65536} * 32767 / 65536);
  apply_volume(s);
  return s->volume;
}

uint32_t set_pan(ZervaTrack* track, uint32_t pan) {
  WaveOutState* s = state_of(track);
  s->pan = std::min<uint32_t>(pan, 65536);
  apply_volume(s);
  return s->pan;
}

uint32_t pause(ZervaTrack* track, uint32_t paused) {
  WaveOutState* s = state_of(track);
  // Only a change reaches the device; without a device the flag is just stored.
  if (s->device && paused != s->paused) {
    if (paused) waveOutPause(s->device);
    else waveOutRestart(s->device);
  }
  s->paused = paused ? 1 : 0;
  return s->paused;
}

uint32_t on_off(ZervaTrack* track, uint32_t on) {
  WaveOutState* s = state_of(track);
  if (on && !track->driver_on) {
    // Keeps a device that is already open or opens a new one. If opening fails, driver_on stays 0.
    if (s->device || open_device(track)) track->driver_on = 1;
  } else if (!on && track->driver_on) {
    close_device(s);
    track->driver_on = 0;
  }
  return track->driver_on;
}

void close(ZervaTrack* track) {
  WaveOutState* s = state_of(track);
  close_device(s);
  // headers starts the block from allocate_buffers, so this one release also frees the sample
  // buffers.
  release(s->headers);
  s->headers = nullptr;
  s->buffers = nullptr;
  track->driver_on = 0;
}

int track_open(ZervaTrack* track, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
               ZervaMovie* movie) {
  // Destroys and value-initialises the record, so nothing from an earlier track survives.
  track->~ZervaTrack();
  new (track) ZervaTrack{};
  track->rate = rate;
  track->bits = bits;
  track->channels = channels;
  auto* s = new (track->driver_private) WaveOutState{};
  s->total_sound = movie_sound_bytes(rate * bits / 8 * channels, movie);
  s->volume = 32767;
  s->pan = 32767;
  // Set before the device opens. A failure below returns 0 with the record left half set up.
  track->driver_on = 1;
  if (!allocate_buffers(track)) return 0;
  if (!open_device(track)) {
    release(s->headers);
    return 0;
  }
  track->ops = ZervaTrackOps{ready, get_buffer, submit, set_volume, set_pan, pause, on_off, close};
  track->feed_unit = bits == 8 ? s->buffer_size * 2 : s->buffer_size;
  track->latency_ms = 0;
  return 1;
}

}  // namespace

// The argument is ignored; every call returns the same track-open function.
ZervaTrackOpen waveout_output_open(void*) { return track_open; }

}  // namespace zerva
