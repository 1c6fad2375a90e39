// The Skarn movie reader: opens a movie by name or from an open file handle (a movie may lie
// inside a larger file), holds it in memory or streams it, steps through its frames (looping,
// with the ring frame when the movie has one), cuts each frame into its palette, audio and video
// parts, decodes pictures into the caller's 8-bit buffer and sound into the caller's memory.
//
// Internal to vidkit: the frame and sound readers drive it. Every operation accepts a null movie
// and does nothing (reading operations answer 0). Frames are numbered from 0 here: the current
// frame is the stored frame that was read and parsed last.
//
// Use. Frame reader: skarn_open; SkarnSetOutput once; per picture SkarnDecodeFrame, take the
// palette when palette_changed is 1, SkarnAdvanceFrame; SkarnSeekFrame(0) to start again;
// SkarnClose. Sound reader: skarn_open; per frame SkarnReadTrack and, unless the current frame is
// the last, SkarnAdvanceFrame; SkarnSeekFrame(0) to start again; SkarnClose. One caller at a time
// per movie; different movies are independent.
#pragma once

#include <cstdint>

#include "vidkit/input/skarn/code_tables.h"
#include "vidkit/input/skarn/video_part.h"
#include "vidkit/util/file_ops.h"

namespace zerva {
struct AudioDecoder;
}

namespace vidkit::skarn {

constexpr uint32_t kSkarnHeaderBytes = 104;
constexpr uint32_t kSkarnTracks = 7;
constexpr uint32_t kSkarnSignature2 = 0x324E4B53;  // "SKN2" read as a little-endian word
constexpr uint32_t kSkarnSignature4 = 0x344E4B53;  // "SKN4"

// Movie flags (header offset 20).
constexpr uint32_t kSkarnRingFrame = 1;
constexpr uint32_t kSkarnLayoutBits = 6;  // 2 interlaced, 4 line-doubled

// Frame-size entries: the size with its two low bits cleared; those bits are flags.
constexpr uint32_t kSkarnSizeMask = ~uint32_t{3};

// Track descriptors (header offset 72).
constexpr uint32_t kSkarnTrackRateMask = 0x00FFFFFF;
constexpr uint32_t kSkarnTrackZervaAlternative = 0x04000000;
constexpr uint32_t kSkarnTrackZerva = 0x08000000;
constexpr uint32_t kSkarnTrackStereo = 0x10000000;
constexpr uint32_t kSkarnTrack16Bit = 0x20000000;
constexpr uint32_t kSkarnTrackCompressed = 0x80000000;

// Open flags.
constexpr uint32_t kSkarnOpenByHandle = 0x1000;   // the source is an open file handle
constexpr uint32_t kSkarnClearedOpenFlags = 0x003FE000;  // bits 13 to 21 of the given flags
constexpr uint32_t kSkarnInMemory = 0x200;
constexpr uint32_t kSkarnInterlaced = 0x100000;
constexpr uint32_t kSkarnLineDoubled = 0x200000;

// SkarnReadTrack's mask: bit 13 + k selects track k.
constexpr uint32_t kSkarnTrackBit = 0x2000;

// Buffering: the buffer-size argument (at most 64 MB) rounded up to 4096, at least 8192.
constexpr uint32_t kSkarnReadAlignment = 4096;
constexpr uint32_t kSkarnMinimumBuffer = 8192;
constexpr uint32_t kSkarnMaximumBuffer = 64u << 20;
constexpr uint32_t kSkarnDirectReadBytes = 16384;

// The 104-byte header in file order (the height doubled for interlaced and line-doubled movies).
struct SkarnHeader {
  uint32_t signature;
  uint32_t width;
  uint32_t height;
  uint32_t frame_count;
  int32_t frame_rate;  // > 0 milliseconds per frame; < 0 minus 10-microsecond units; 0 no timing
  uint32_t movie_flags;
  uint32_t track_values[kSkarnTracks];
  uint32_t tree_data_size;
  uint32_t tree_sizes[kTreeCount];
  uint32_t track_descriptors[kSkarnTracks];
  uint32_t reserved;
};
static_assert(sizeof(SkarnHeader) == kSkarnHeaderBytes);

struct SkarnMovie {
  SkarnHeader header;
  uint32_t palette_changed;  // the current frame's palette part has not been reported yet
  uint8_t palette[kPaletteBytes + 4];  // red, green, blue per entry; 4 more bytes cleared with it
  uint32_t current_frame;
  uint32_t current_frame_size;
  uint32_t head_size;  // palette and audio parts: the video part starts this far into the frame
  uint32_t open_flags;
  uint32_t left, top;
  uint32_t read_error;  // a read came up short: the movie is frozen
  FileHandle file;      // kNoFile once the whole movie is in memory
  uint32_t frame_buffer_size;
  SkarnCodeTables* code_tables;
  SkarnOutput* output;
  uint32_t output_size;
  uint64_t data_start;  // file offset of the first frame
  uint8_t* frame_buffer;
  uint8_t* current_frame_data;
  int32_t last_palette_frame;  // -1 after open
  uint8_t* frame_tables;       // the frame-type table, then the frame-size table
  const uint8_t* palette_part;
  const uint8_t* audio_parts[kSkarnTracks];
  const uint8_t* video_part;
  uint32_t frame_time;  // 10-microsecond units
  zerva::AudioDecoder* audio_decoders[kSkarnTracks];
  uint8_t* read_buffer;
  uint32_t read_buffer_size;
  uint32_t read_position;  // next byte of the read buffer
  uint32_t read_held;      // bytes held from the read position on
  uint64_t read_offset;    // file offset of the read position

  // Private to the reader.
  const FileOps* ops;
  bool opened_by_name;
  uint32_t stored_frames;     // frame count plus the ring frame
  uint32_t stored_height;
  uint64_t stored_total;      // sum of the size entries as stored
  uint32_t frame_buffer_capacity;  // bytes the frame buffer holds (8 more are allocated)
  uint32_t palette_part_size;
  uint32_t audio_part_sizes[kSkarnTracks];
  uint32_t video_part_size;
  uint32_t track_overflow;  // SkarnReadTrack refused a part larger than its destination
};

// handle_start for a handle that is not open.
constexpr uint64_t kSkarnInvalidHandleStart = ~uint64_t{0};

// Opens a movie through a table of file operations. source: a file name, or with
// kSkarnOpenByHandle a handle of the table whose file pointer stands at the movie's first byte,
// that position given as handle_start (kSkarnInvalidHandleStart when the handle is not open). buffer_size: the wanted read-buffer size, 0 for the least.
// Null on failure, with the failure's log line when the profile asks for them.
SkarnMovie* skarn_open(const FileOps& ops, const void* source, uint32_t flags, uint32_t buffer_size,
                       uint64_t handle_start = 0);

// The same on the platform's files: a handle is a Windows file handle or a POSIX descriptor,
// its current position the movie's start.
SkarnMovie* SkarnOpen(const void* source, uint32_t flags, uint32_t buffer_size);

void SkarnClose(SkarnMovie* movie);

// The 8-bit buffer pictures are decoded into: `lines` lines of `pitch` bytes, the picture's
// top-left pixel at (left, top). False, and no output, when the reported picture does not fit; a
// null buffer releases the output.
bool SkarnSetOutput(SkarnMovie* movie, uint32_t left, uint32_t top, uint32_t pitch, uint32_t lines,
                    uint8_t* buffer);

// Decodes the current frame's picture into the output (when one is set); records the frame as
// the last whose palette change was reported. 0.
uint32_t SkarnDecodeFrame(SkarnMovie* movie);

// The next stored frame: 0 .. F - 1, then the ring frame F and 1, 2, ... when the movie has one,
// else 0 again.
void SkarnAdvanceFrame(SkarnMovie* movie);

// Makes stored frame `frame` current (0 .. F - 1, or F for the ring frame). False, changing
// nothing, for any other frame or after a read error.
bool SkarnSeekFrame(SkarnMovie* movie, uint32_t frame);

// Decodes the current frame's sound of the track that the lowest of mask bits 13 to 19 selects
// into destination (capacity bytes). Answers the bytes written: 0 without such a part, after a
// read error, and for a part that would not fit (then track_overflow is set).
uint32_t SkarnReadTrack(SkarnMovie* movie, uint32_t track_mask, uint8_t* destination, uint32_t capacity);

// Whether the reader's log lines are written, as the profile said on the first open; tests set
// it.
void skarn_set_logging(bool on);

}  // namespace vidkit::skarn
