// The open movie's whole record. Callers see its first member, ZervaMovie; the rest is private
// to the decoder.
#pragma once

#include <cstdint>

#include "decoder/core/frame_buffers.h"
#include "decoder/core/movie_format.h"
#include "decoder/core/reader.h"
#include "decoder/core/service_thread.h"
#include "decoder/core/sound_track.h"
#include "decoder/video/video_decoder.h"
#include "decoder/zerva.h"

namespace zerva {

constexpr uint32_t kMaxChosenTracks = 8;

// The seven history rings, one slot per decode, rounded-rate slots each.
enum HistoryRing : int {
  kHistoryStart,
  kHistoryVideo,
  kHistorySound,
  kHistoryOutside,
  kHistoryForeground,
  kHistoryBackgroundIdle,
  kHistoryBackgroundBusy,
  kHistoryRings
};

struct OpenMovie {
  ZervaMovie visible;

  // Picture.
  ZervaFrameBuffers* frame_buffers;  // null when opened without frame buffers
  uint8_t* block_map;                // one byte per 16 x 16 area, plus 16 spare bytes
  uint32_t blocks_per_row;
  uint32_t block_count;
  uint32_t paused;
  VideoStreams streams;  // the video decoder's value-stream buffers

  // The file.
  MovieHeader header;
  MovieTables tables;
  MovieDerived derived;
  uint8_t* table_memory;     // the three track tables and the index (null in memory)
  const uint8_t* in_memory;  // the caller's movie, or null
  uint64_t in_memory_length; // bytes of the caller's movie that may be read
  uint8_t* preloaded;        // the movie from frame 1 on, or null when streaming
  uint8_t* frame_buffer;     // streaming: the current frame's packet is read here
  const uint8_t* frame;      // the current frame's packet
  uint32_t frame_length;

  // Reading.
  ZervaReader reader;  // its client node is the movie's reading node
  bool reader_open;
  bool reading_attached;
  uint8_t* read_ahead;  // the read-ahead allocation (frame buffer planned with it)
  uint32_t read_ahead_size;

  uint32_t unscaled_width;
  uint32_t unscaled_height;

  // Sound.
  uint32_t* played;  // file track numbers, in play order
  uint32_t played_count;
  ZervaTrack* tracks;  // one record per played track
  ServiceClient sound_client;
  bool sound_attached;
  uint32_t sound_playing;
  uint32_t sound_restarts;
  uint32_t last_long_restart;
  uint32_t long_restart_pending;
  bool long_restart_started;

  // Clock and statistics.
  uint32_t frames_decoded;
  uint32_t first_decode_time;
  uint32_t decode_start_time;
  uint32_t decode_end_time;  // 0 = none noted
  uint32_t clock_start;      // 0 = clock not running
  uint32_t clock_start_frame;
  uint32_t two_frame_limit;  // ms
  uint32_t frame_start_time; // 0 = none noted
  uint32_t slowest_time, second_slowest_time;
  uint32_t slowest_frame, second_slowest_frame;
  uint32_t video_enabled;
  uint32_t total_memory;
  uint32_t video_time;
  uint32_t sound_time;
  uint32_t outside_time;
  uint32_t open_time;
  uint32_t file_rate_numerator;
  uint32_t file_rate_denominator;
  uint32_t rounded_rate;
  uint32_t history_slot;
  uint32_t history_slots;  // ring length: the rounded rate, at most frame count + 1
  uint32_t* history[kHistoryRings];
  uint32_t last_copy_flags;
  uint32_t last_decoded;  // the frame last decoded, 0 = none
  uint32_t unchanged_count;
  uint32_t copy_skipped_last;
  uint32_t copy_skipped_this_frame;
  uint32_t skipped_copies;
  uint32_t consecutive_late;
  uint32_t lateness_allowance;
  uint32_t allowance_step;
  uint32_t paused_at;

  bool all_key_frames;
  void* frame_buffer_allocation;
  void* pieces_allocation;  // the planned pieces: history rings, block map, tracks, streams, tables
};

inline OpenMovie* open_movie_of(ZervaMovie* movie) { return reinterpret_cast<OpenMovie*>(movie); }

// ZervaCopyFrame, also telling whether any pixel was converted (no converter set for the format,
// an empty rectangle or a skipped copy convert nothing).
uint32_t copy_frame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t destination_height,
                    int32_t destination_x, int32_t destination_y, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t copy_flags, bool* converted);

// The movie is streamed when it is neither in memory nor preloaded.
bool is_streaming(const OpenMovie* movie);
// Points at frame n's packet, reading it when streaming.
void load_frame(OpenMovie* movie, uint32_t n);

// The clock pieces the open movie's own operations need.
void clock_start_if_stopped(OpenMovie* movie, uint32_t now);
void clock_reset(OpenMovie* movie);
// Tops up the read-ahead buffer when it holds less than numerator / denominator of what it
// should, without ever waiting for the reading mutex.
void reader_nudge(OpenMovie* movie, uint32_t numerator, uint32_t denominator);
// Runs the sound feed for all played tracks, if the sound mutex is free.
void sound_feed(OpenMovie* movie);
// The sound mutex, for the caller's thread (no-ops when the movie has no sound thread).
void lock_sound(OpenMovie* movie);
void unlock_sound(OpenMovie* movie);
// Calls every played track's pause operation under the sound mutex: the sound thread may be
// feeding the same driver meanwhile.
void pause_tracks(OpenMovie* movie, uint32_t pause);
// The current frame is also read by the sound thread's feed (for the end guard), so it changes
// atomically.
void set_current_frame(OpenMovie* movie, uint32_t n);

}  // namespace zerva
