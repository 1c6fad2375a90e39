// Decoding a frame's video part: 4 x 4 blocks of palette indexes in raster order, in runs of one
// block kind, written into the caller's 8-bit buffer. The buffer is never cleared here: skip
// blocks and every pixel outside the whole blocks keep what the buffer held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/skarn/code_tables.h"
#include "vidkit/input/skarn/skarn_format.h"

namespace vidkit::skarn {

// Where and how a picture is written.
struct SkarnOutput {
  uint8_t* destination;   // the picture's top-left pixel
  ptrdiff_t line_step;    // bytes from one written line to the next (twice the pitch when interlaced)
  uint32_t blocks_per_row;  // width / 4
  uint32_t block_rows;      // stored height / 4
  uint32_t line_doubled;    // each block line goes to two lines, line_step apart
  uint32_t version4;        // "SKN4": full-block runs start with their mode bits
};

// The output for a buffer of `lines` lines of `pitch` bytes with the picture's top-left pixel at
// (left, top). The picture is width x stored height; interlaced and line-doubled movies report
// twice the stored height. False, and nothing set, when the reported picture does not fit.
bool make_skarn_output(uint8_t* buffer, uint32_t pitch, uint32_t lines, uint32_t left, uint32_t top,
                       uint32_t width, uint32_t stored_height, SkarnLayout layout, bool version4,
                       SkarnOutput* output);

// Decodes one video part. Bits past its end read as zeros; bytes after the picture's last block
// are ignored. Reads no bits when the picture has no blocks.
void decode_video_part(const uint8_t* part, size_t bytes, const SkarnCodeTables& tables, const SkarnOutput& output);

}  // namespace vidkit::skarn
