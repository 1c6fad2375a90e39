// The Zerva movie decoder: open a movie, step through its frames, decode sound and picture.
// Frames are numbered from 1; index entries and track numbers from 0. Every operation accepts a
// null movie and then does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/base/allocator.h"
#include "decoder/core/reader.h"
#include "decoder/core/sound_track.h"

struct ZervaRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The open movie as callers see it: they may read these fields; the rest of the record is the
// decoder's own.
struct ZervaMovie {
  uint32_t width;   // as reported: doubled by scaling modes 3, 4, 5
  uint32_t height;  // as reported: doubled by scaling modes 1, 2, 4, 5
  uint32_t frame_count;
  uint32_t current_frame;   // the frame the next ZervaDecodeFrame decodes
  uint32_t previous_frame;  // the current frame before the last frame change
  uint32_t rate_numerator;
  uint32_t rate_denominator;
  uint32_t read_failed;
  uint32_t open_flags;
  uint32_t movie_flags;
  uint32_t size_less_8;
  ZervaRect changed_rects[8];
  int32_t changed_rect_count;  // -1 while not computed for the current frame
};

static_assert(offsetof(ZervaMovie, current_frame) == 12);
static_assert(offsetof(ZervaMovie, read_failed) == 28);
static_assert(offsetof(ZervaMovie, size_less_8) == 40);
static_assert(offsetof(ZervaMovie, changed_rects) == 44);
static_assert(offsetof(ZervaMovie, changed_rect_count) == 172);
static_assert(sizeof(ZervaMovie) == 176);

// Open flags.
constexpr uint32_t kZervaNoFrameBuffers = 0x00000400;
constexpr uint32_t kZervaUseRate = 0x00001000;
constexpr uint32_t kZervaPreload = 0x00002000;
constexpr uint32_t kZervaUseTracks = 0x00004000;
constexpr uint32_t kZervaNoLumaLength = 0x00008000;
constexpr uint32_t kZervaColourBlueFirst = 0x00010000;
constexpr uint32_t kZervaGrey = 0x00020000;
constexpr uint32_t kZervaNeverSkip = 0x00080000;
constexpr uint32_t kZervaAlpha = 0x00100000;
constexpr uint32_t kZervaNoInitialFill = 0x00200000;
constexpr uint32_t kZervaUseReadRate = 0x00400000;
constexpr uint32_t kZervaFileHandle = 0x00800000;
constexpr uint32_t kZervaUseReadAhead = 0x01000000;
constexpr uint32_t kZervaUseReader = 0x02000000;
constexpr uint32_t kZervaInMemory = 0x04000000;
constexpr uint32_t kZervaNoReadingThread = 0x08000000;
constexpr uint32_t kZervaScalingMask = 0x70000000;
constexpr int kZervaScalingShift = 28;

// Goto flags.
constexpr uint32_t kZervaGotoExact = 1;      // decode from the target without looking for a key frame
constexpr uint32_t kZervaGotoNoLeadIn = 2;   // no second of sound before the target

// Track reader: a track's sound, decoded outside playback.
struct ZervaTrackReader {
  uint32_t sample_rate;
  uint32_t bits;      // 16, or 8 when the track's format asks for 8-bit output
  uint32_t channels;  // 1 or 2
  uint32_t buffer_size;  // bytes one frame's sound can take: the sound buffer need, rounded up to 4, halved for 8-bit
  ZervaMovie* movie;
  void* audio_decoder;
  uint32_t track;  // file track number
};

// Recent-history statistics over a window of frames.
struct ZervaRealtimeStats {
  uint32_t frame;  // the previous frame
  uint32_t rate_numerator;
  uint32_t rate_denominator;
  uint32_t window_frames;
  uint32_t window_time;  // ms, at least 1
  uint32_t video_time;
  uint32_t sound_time;
  uint32_t foreground_read_time;
  uint32_t background_idle_time;
  uint32_t background_busy_time;
  uint32_t outside_time;
  uint32_t full_level;
  uint32_t buffered;
  uint32_t data_rate;  // bytes per second
};
static_assert(sizeof(ZervaRealtimeStats) == 14 * 4);

struct ZervaSummary {
  uint32_t width;
  uint32_t height;
  uint32_t playback_time;  // ms since the first decode
  uint32_t file_rate_numerator;
  uint32_t file_rate_denominator;
  uint32_t rate_numerator;
  uint32_t rate_denominator;
  uint32_t open_time;
  uint32_t frame_count;
  uint32_t frames_played;
  uint32_t skipped_frames;  // always 0: only copies are skipped
  uint32_t skipped_copies;
  uint32_t sound_restarts;
  uint32_t outside_time;
  uint32_t foreground_read_time;
  uint32_t video_time;
  uint32_t sound_time;
  uint32_t background_idle_time;
  uint32_t background_busy_time;
  uint32_t read_speed;  // bytes per second
  uint32_t slowest_time;
  uint32_t second_slowest_time;
  uint32_t slowest_frame;
  uint32_t second_slowest_frame;
  uint32_t average_data_rate;
  uint32_t average_frame_size;
  uint32_t total_memory;
  uint32_t input_memory;
  uint32_t highest_input_memory;
  uint32_t peak_data_rate;
  uint32_t peak_frame;
};
static_assert(sizeof(ZervaSummary) == 31 * 4);
static_assert(offsetof(ZervaSummary, read_speed) == 19 * 4);
static_assert(offsetof(ZervaSummary, peak_frame) == 30 * 4);

// Surface flags the changed-rectangle search reads.
constexpr uint32_t kZervaSurfaceNoBlits = 0x04000000;   // primary and overlay: no rectangles
constexpr uint32_t kZervaSurfaceStretched = 0x08000000; // one bounding rectangle, not refined

extern "C" {

// name: a file name; with kZervaFileHandle an open file handle (cast) positioned at the movie's
// first byte; with kZervaInMemory a pointer to the whole movie; with kZervaUseReader whatever the
// installed reader takes.
ZervaMovie* ZervaOpen(const char* name, uint32_t flags);
void ZervaClose(ZervaMovie* movie);
uint32_t ZervaDecodeFrame(ZervaMovie* movie);  // 1 when a read has failed
void ZervaNextFrame(ZervaMovie* movie);
void ZervaGoto(ZervaMovie* movie, uint32_t target, uint32_t goto_flags);
// mode 0 at or before, 1 after, 2 nearest; plus 0x80: never the frame itself. 0 = none.
uint32_t ZervaFindKeyFrame(ZervaMovie* movie, uint32_t frame, uint32_t mode);
const char* ZervaGetError();

// Pending settings, consumed by the next open that asks for them with its flag.
void ZervaReplaceFrameRate(uint32_t numerator, uint32_t denominator);
void ZervaChooseSoundTracks(uint32_t count, const uint32_t* identifiers);
void ZervaSetReadAheadSize(uint32_t bytes);
void ZervaSimulateReadRate(uint32_t bytes_per_second);
void ZervaInstallReader(zerva::ZervaReaderOpen open);

uint32_t ZervaInstallSoundOutput(zerva::ZervaSoundOutputOpen open, void* argument);

// Converts the newest picture's rectangle (x, y, width, height in reported coordinates) into the
// destination's pixel format (copy flags, low 4 bits). A negative pitch is a bottom-up
// destination whose lowest address is given. Answers 1 when the copy was skipped because the
// movie is late, or was made late under the never-skip flag.
uint32_t ZervaCopyFrame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t destination_height,
                        int32_t destination_x, int32_t destination_y, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint32_t copy_flags);

// The playback clock: 1 while it is not yet time for the next frame.
uint32_t ZervaShouldWait(ZervaMovie* movie);
uint32_t ZervaPause(ZervaMovie* movie, uint32_t pause);  // answers the paused flag
uint32_t ZervaGetChangedRects(uint32_t surface_flags, ZervaMovie* movie);
void ZervaGetRealtimeStats(uint32_t window, ZervaMovie* movie, ZervaRealtimeStats* stats);
void ZervaGetSummary(ZervaSummary* summary, ZervaMovie* movie);

ZervaTrackReader* ZervaOpenTrack(ZervaMovie* movie, uint32_t track);
uint32_t ZervaGetTrackData(ZervaTrackReader* reader, void* destination);
void ZervaCloseTrack(ZervaTrackReader* reader);

}  // extern "C"
