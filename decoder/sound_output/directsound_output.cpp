// The DirectSound sound output: each track has a looping secondary buffer of 0.6 s that the
// feed writes behind the play cursor in 50 ms chunks. DirectSound is loaded at run time, so the
// player still runs where it is missing.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "decoder/core/timer.h"
#include "decoder/sound_output/pcm_format.h"
#include "decoder/sound_output/sound_outputs.h"
#include "decoder/zerva.h"

namespace zerva {
namespace {

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

// If more than this many milliseconds pass between two cursor readings in ready, the buffer is
// treated as having run dry.
constexpr uint32_t kStallLimitMs = 540;
// Cursors are read at most once per this period; between readings, ready answers from the
// remaining allowance.
constexpr uint32_t kCursorPeriodMs = 12;
// Bytes left unwritten just ahead of the play cursor; free space is reduced by this amount before
// it is offered.
constexpr uint32_t kMargin = 1024;

// Process-wide: the library, the object shared by all tracks and the window it cooperates with.
struct DirectSoundSystem {
  HMODULE library = nullptr;
  // Loading is attempted once; later calls only report whether it succeeded.
  bool library_tried = false;
  DirectSoundCreateFunction create = nullptr;
  IDirectSound* object = nullptr;
  IDirectSound* given = nullptr;  // the caller's object, when one was installed
  // Counts successful start_system calls; the object is released only when the count returns to 0.
  int users = 0;                  // tracks started on the object
  std::atomic<int> open_tracks{0};
  bool priority_obtained = false;
  // Reset whenever priority is newly gained or the system stops, so play_primary starts the
  // primary buffer again.
  bool primary_playing = false;
  bool emulated = false;
  HWND window = nullptr;
  // main_window caches its answer here, even when that answer is the desktop.
  bool window_found = false;
};
DirectSoundSystem ds;

// Each track's state lives inside its driver_private bytes; the static_assert below checks that it
// fits.
struct DirectSoundState {
  IDirectSoundBuffer* buffer;
  uint32_t buffer_size;
  uint32_t chunk;
  uint32_t volume;  // 0-32767
  uint32_t pan;     // 0-65536
  uint32_t playing;
  uint32_t paused;
  uint32_t closed;
  // The next byte offset the feed writes to; it wraps at buffer_size.
  uint32_t write_position;
  uint32_t allowance;          // bytes the next write may take
  uint32_t initial_allowance;  // what is written before playback starts
  // Cursor positions and time at the last reading; ready measures how far the cursors moved since
  // then.
  uint32_t last_play;
  uint32_t last_write;
  uint32_t last_read_time;
  // When free space ahead of write_position reaches this many bytes, ready treats the buffer as
  // run dry.
  uint32_t almost_empty;
  // A lock that wraps past the end of the buffer returns a second part in region2.
  void* region;
  DWORD region_bytes;
  void* region2;
  DWORD region2_bytes;
};
static_assert(sizeof(DirectSoundState) <= sizeof(ZervaTrack::driver_private));

DirectSoundState* state_of(ZervaTrack* track) {
  return reinterpret_cast<DirectSoundState*>(track->driver_private);
}

// ---- the process's main window ----

struct WindowSearch {
  DWORD process;
  HINSTANCE module;
  HWND last_own;
  HWND first_of_process;
};

// Called for every top-level window. It remembers the first window of this process and the last
// non-child window owned by the program's own module, and returns TRUE so enumeration continues.
BOOL CALLBACK consider_window(HWND window, LPARAM raw) {
  auto* search = reinterpret_cast<WindowSearch*>(raw);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process) return TRUE;
  if (!search->first_of_process) search->first_of_process = window;
  bool own = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) == search->module;
  if (own && !(GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) search->last_own = window;
  return TRUE;
}

// Prefers the last top-level window of the program's own module, then any window of the process,
// then the active window.
HWND main_window() {
  if (ds.window_found) return ds.window;
  WindowSearch search{GetCurrentProcessId(), GetModuleHandleA(nullptr), nullptr, nullptr};
  EnumWindows(consider_window, reinterpret_cast<LPARAM>(&search));
  HWND window = search.last_own ? search.last_own : search.first_of_process;
  if (!window) window = GetActiveWindow();
  // A program without any window still needs one to cooperate with.
  if (!window) window = GetDesktopWindow();
  ds.window = window;
  ds.window_found = true;
  return window;
}

// ---- starting and stopping the shared object ----

bool load_library() {
  if (ds.library_tried) return ds.create != nullptr;
  ds.library_tried = true;
  // Stops the system from showing error boxes while the library loads, then restores the previous
  // mode.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ds.library = LoadLibraryA("DSOUND.DLL");
  SetErrorMode(previous);
  if (ds.library)
    ds.create = reinterpret_cast<DirectSoundCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(ds.library, "DirectSoundCreate")));
  return ds.create != nullptr;
}

bool start_system() {
  // Only the first user creates or adopts the object. On failure users goes back to 0 so a later
  // call tries again.
  if (ds.users++ > 0) return true;
  if (ds.given) {
    ds.object = ds.given;
  } else if (!ds.create || FAILED(ds.create(nullptr, &ds.object, nullptr))) {
    ds.object = nullptr;
    ds.users = 0;
    return false;
  }
  if (SUCCEEDED(ds.object->SetCooperativeLevel(main_window(), DSSCL_PRIORITY))) {
    // When priority is first obtained, primary_playing is cleared so play_primary will start the
    // primary buffer.
    if (!ds.priority_obtained) ds.primary_playing = false;
    ds.priority_obtained = true;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  if (SUCCEEDED(ds.object->GetCaps(&caps))) ds.emulated = caps.dwFlags & DSCAPS_EMULDRIVER;
  return true;
}

void stop_system() {
  // Calls made when the count is already zero do nothing. A caller-given object is never released
  // here, only forgotten.
  if (ds.users == 0 || --ds.users > 0) return;
  if (!ds.given && ds.object) ds.object->Release();
  ds.object = nullptr;
  ds.priority_obtained = false;
  ds.primary_playing = false;
}

void play_primary(const ZervaTrack* track) {
  // Runs at most once while priority is held. The primary format is taken from the first track
  // that calls it, and failures of SetFormat and Play are ignored.
  if (ds.primary_playing || !ds.priority_obtained) return;
  DSBUFFERDESC description{};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  if (FAILED(ds.object->CreateSoundBuffer(&description, &primary, nullptr))) return;
  WAVEFORMATEX format = pcm_format(track->rate, track->bits, track->channels);
  primary->SetFormat(&format);
  primary->Play(0, 0, DSBPLAY_LOOPING);
  primary->Release();
  ds.primary_playing = true;
}

// ---- the buffer ----

HRESULT lock(DirectSoundState* s, uint32_t at, uint32_t bytes) {
  // While the buffer reports lost, waits 10 ms, restores it and retries; any other result is
  // returned.
  for (;;) {
    HRESULT result = s->buffer->Lock(at, bytes, &s->region, &s->region_bytes, &s->region2, &s->region2_bytes, 0);
    if (result != DSERR_BUFFERLOST) return result;
    Sleep(10);
    s->buffer->Restore();
  }
}

void fill_silence(ZervaTrack* track, uint32_t at, uint32_t bytes) {
  DirectSoundState* s = state_of(track);
  if (FAILED(lock(s, at, bytes))) return;
  // Silence is 128 for 8-bit PCM and 0 for wider samples.
  int silence = track->bits == 8 ? 128 : 0;
  std::memset(s->region, silence, s->region_bytes);
  if (s->region2) std::memset(s->region2, silence, s->region2_bytes);
  s->buffer->Unlock(s->region, s->region_bytes, s->region2, s->region2_bytes);
}

void apply_settings(ZervaTrack* track) {
  DirectSoundState* s = state_of(track);
  s->buffer->SetFrequency(track->rate);
  // Maps pan 0..65536 linearly onto -10000..10000. 0 gives -10000, 65536 gives 10000, and the
  // default 32767 gives -10000 / 32768, which truncates to 0.
  s->buffer->SetPan((static_cast<int32_t>(s->pan) - 32768) * 10000 / 32768);
  s->buffer->SetVolume(directsound_attenuation(s->volume));
}

// Reads both cursors until two readings agree within 1023 bytes.
void read_cursors(DirectSoundState* s, DWORD* play, DWORD* write) {
  DWORD p1 = 0, w1 = 0, p2 = 0, w2 = 0;
  s->buffer->GetCurrentPosition(&p1, &w1);
  for (int tries = 0; tries < 8; ++tries) {
    s->buffer->GetCurrentPosition(&p2, &w2);
    // Differences are taken modulo the buffer size, so a cursor that wrapped counts as a small
    // move. After eight tries the last reading is used anyway.
    uint32_t dp = (p2 - p1 + s->buffer_size) % s->buffer_size, dw = (w2 - w1 + s->buffer_size) % s->buffer_size;
    if (dp < 1024 && dw < 1024) break;
    p1 = p2;
    w1 = w2;
  }
  *play = p2;
  *write = w2;
}

void start_playback(ZervaTrack* track) {
  // The cursors read before Play become the baseline that ready measures movement from.
  DirectSoundState* s = state_of(track);
  s->playing = 1;
  DWORD first = 0, write = 0;
  s->buffer->GetCurrentPosition(&first, &write);
  s->buffer->Play(0, 0, DSBPLAY_LOOPING);
  // Wait until the play cursor is seen moving, nudging the buffer every 50 ms.
  uint32_t since = QELTimerRead(), began = since;
  for (;;) {
    DWORD play = 0;
    s->buffer->GetCurrentPosition(&play, &write);
    if (play != first) break;
    uint32_t now = QELTimerRead();
    if (now - began > 2000) break;  // a device that never moves is left to the underrun check
    if (now - since >= 50) {
      s->buffer->Play(0, 0, DSBPLAY_LOOPING);
      since = now;
    }
    Sleep(1);
  }
  s->last_play = first;
  s->last_write = write;
  s->last_read_time = QELTimerRead();
}

// ---- the eight operations ----

int ready(ZervaTrack* track) {
  // Before playback starts, the track is ready while any of the initial allowance remains.
  DirectSoundState* s = state_of(track);
  if (s->closed || !track->driver_on) return 0;
  if (!s->playing) return s->allowance > 0;
  if (s->paused) return 0;
  uint32_t now = QELTimerRead();
  // Between cursor readings, the track is ready only while a full chunk of allowance is left.
  if (now - s->last_read_time < kCursorPeriodMs) return s->allowance >= s->chunk;
  DWORD play = 0, write = 0;
  read_cursors(s, &play, &write);
  uint32_t size = s->buffer_size;
  uint32_t played = (play - s->last_play + size) % size, written = (write - s->last_write + size) % size;
  // If the two cursors moved by amounts more than half the buffer apart, one reading was taken
  // mid-update.
  uint32_t apart = played > written ? played - written : written - played;
  uint32_t elapsed = now - s->last_read_time;
  s->last_play = play;
  s->last_write = write;
  s->last_read_time = now;
  if (apart > size / 2) return 0;  // a reading caught mid-update

  // Free space runs from write_position forward to the play cursor; when the two are equal it is
  // 0.
  uint32_t free_bytes = (play - s->write_position + size) % size;
  if (elapsed > kStallLimitMs || free_bytes >= s->almost_empty) {
    // Run dry: restart writing just after two chunks of silence at the write cursor.
    track->underrun.store(1);
    fill_silence(track, write, 2 * s->chunk);
    s->write_position = (write + 2 * s->chunk) % size;
    free_bytes = (play - s->write_position + size) % size;
  }
  // The margin is removed and the result rounded down to 4 bytes: 5003 free gives 3979, then 3976.
  free_bytes = free_bytes > kMargin ? (free_bytes - kMargin) & ~3u : 0;
  // Too little free space leaves the previous allowance, which is still usable if it holds a
  // chunk.
  if (free_bytes < s->chunk) return s->allowance >= s->chunk;
  s->allowance = free_bytes;
  return 1;
}

int get_buffer(ZervaTrack* track, void** region, uint32_t* size) {
  DirectSoundState* s = state_of(track);
  // Locks the whole allowance at write_position but hands out only the first part. A lock that
  // wraps therefore offers just the bytes up to the buffer end.
  if (!s->allowance || FAILED(lock(s, s->write_position, s->allowance))) return 0;
  *region = s->region;
  *size = s->region_bytes;
  return 1;
}

int submit(ZervaTrack* track, uint32_t bytes) {
  DirectSoundState* s = state_of(track);
  // Bytes beyond the first part cannot have been written, so the count is clamped to it.
  bytes = std::min<uint32_t>(bytes, s->region_bytes);
  s->write_position = (s->write_position + bytes) % s->buffer_size;
  s->allowance -= std::min(s->allowance, bytes);
  if (!s->playing) s->initial_allowance -= std::min(s->initial_allowance, bytes);
  s->buffer->Unlock(s->region, bytes, nullptr, 0);
  // Playback starts the first time the initial fill is used up, unless the track is paused.
  if (!s->playing && s->initial_allowance == 0 && !s->paused) start_playback(track);
  return 1;
}

uint32_t set_volume(ZervaTrack* track, uint32_t volume) {
  DirectSoundState* s = state_of(track);
  // The stored, clamped value is what the caller gets back.
  s->volume = std::min<uint32_t>(volume, 32767);
  apply_settings(track);
  return s->volume;
}

uint32_t set_pan(ZervaTrack* track, uint32_t pan) {
  DirectSoundState* s = state_of(track);
  s->pan = std::min<uint32_t>(pan, 65536);
  apply_settings(track);
  return s->pan;
}

uint32_t pause(ZervaTrack* track, uint32_t paused) {
  DirectSoundState* s = state_of(track);
  if (paused) {
    if (s->playing) s->buffer->Stop();
  } else if (s->paused) {
    if (s->playing) {
      s->buffer->Play(0, 0, DSBPLAY_LOOPING);
      // Resetting the reading time keeps the pause from being counted as a stall longer than
      // kStallLimitMs.
      s->last_read_time = QELTimerRead();
    } else if (s->initial_allowance == 0) {
      s->paused = 0;
      start_playback(track);
    }
  }
  s->paused = paused ? 1 : 0;
  return s->paused;
}

uint32_t on_off(ZervaTrack* track, uint32_t on) {
  DirectSoundState* s = state_of(track);
  // Turning on resets the track to fill a whole buffer again before playback starts.
  if (on) {
    s->playing = 0;
    s->write_position = 0;
    s->initial_allowance = s->allowance = s->buffer_size;
    track->driver_on = 1;
  } else {
    s->buffer->Stop();
    // Waits up to about 100 ms for the buffer to report it has stopped, then rewinds it and fills
    // it with silence.
    for (int tries = 0; tries < 100; ++tries) {
      DWORD status = 0;
      if (FAILED(s->buffer->GetStatus(&status)) || !(status & DSBSTATUS_PLAYING)) break;
      Sleep(1);
    }
    s->buffer->SetCurrentPosition(0);
    fill_silence(track, 0, s->buffer_size);
    s->playing = 0;
    track->driver_on = 0;
  }
  return track->driver_on;
}

void close(ZervaTrack* track) {
  DirectSoundState* s = state_of(track);
  // The closed flag makes repeated calls harmless; each track gives up its user of the shared
  // system once.
  if (s->closed) return;
  if (s->buffer) {
    s->buffer->Stop();
    s->buffer->Release();
    s->buffer = nullptr;
  }
  s->closed = 1;
  --ds.open_tracks;
  stop_system();
}

int track_open(ZervaTrack* track, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t,
               ZervaMovie* movie) {
  // Destroying and rebuilding the track in place resets every field before this driver's state is
  // placed in driver_private.
  track->~ZervaTrack();
  new (track) ZervaTrack{};
  track->rate = rate;
  track->bits = bits;
  track->channels = channels;
  auto* s = new (track->driver_private) DirectSoundState{};
  if (!start_system()) return 0;
  uint32_t bytes_per_second = rate * bits / 8 * channels;
  DirectSoundSizes sizes = directsound_sizes(bytes_per_second);
  s->buffer_size = sizes.buffer;
  s->chunk = sizes.chunk;
  s->almost_empty = sizes.almost_empty;
  s->initial_allowance = s->allowance =
      static_cast<uint32_t>(std::min<uint64_t>(sizes.buffer, movie_sound_bytes(bytes_per_second, movie)));
  s->volume = 32767;
  s->pan = 32767;
  play_primary(track);

  WAVEFORMATEX format = pcm_format(track->rate, track->bits, track->channels);
  DSBUFFERDESC description{};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                        DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  description.dwBufferBytes = s->buffer_size;
  description.lpwfxFormat = &format;
  if (FAILED(ds.object->CreateSoundBuffer(&description, &s->buffer, nullptr))) {
    s->buffer = nullptr;
    // Gives back the user added by start_system, since no track will close it.
    stop_system();
    return 0;
  }
  apply_settings(track);
  fill_silence(track, 0, s->buffer_size);
  ++ds.open_tracks;
  track->ops = ZervaTrackOps{ready, get_buffer, submit, set_volume, set_pan, pause, on_off, close};
  track->driver_on = 1;
  // 8-bit tracks are fed two chunks at a time, other tracks one.
  track->feed_unit = bits == 8 ? s->chunk * 2 : s->chunk;
  track->latency_ms = 0;
  return 1;
}

}  // namespace

ZervaTrackOpen directsound_output_open(void* argument) {
  auto* given = static_cast<IDirectSound*>(argument);
  // The argument may be the caller's IDirectSound. A different given object is refused while
  // tracks are still open on the current one; without an argument, DSOUND.DLL must load.
  if (given && ds.given && given != ds.given && ds.open_tracks.load() > 0) return nullptr;
  if (!given && !load_library()) return nullptr;
  ds.given = given;
  // Start once to see that it works, and stop again.
  if (!start_system()) return nullptr;
  stop_system();
  return track_open;
}

}  // namespace zerva
