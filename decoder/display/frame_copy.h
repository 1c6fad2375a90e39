// Frame copy: converts a rectangle of the newest decoded picture into one of sixteen pixel
// formats in memory the caller provides (usually a locked display surface).
//
// The open movie's copy operation decides whether to copy at all (lateness, skipping) and whether
// the whole rectangle or only the changed 16 x 16 areas are needed; it then calls one of the two
// functions below. Everything here runs on the caller's thread and keeps no state of its own
// between copies apart from read-only conversion tables built on first use.
#pragma once

#include <cstdint>

#include "decoder/core/frame_buffers.h"

namespace zerva {

// Copy flags. Bits not listed are passed on by the caller and ignored here.
constexpr uint32_t kCopyFormatMask = 0x0000000F;   // pixel format code, PixelFormat below
constexpr uint32_t kCopyAlphaAsLuma = 0x00000800;  // show alpha in place of luma (luma becomes alpha)
constexpr uint32_t kCopyColour1IsCb = 0x00010000;  // versions f and g; otherwise colour 1 is Cr
constexpr uint32_t kCopyGrey = 0x00020000;         // both colour inputs taken as 128
constexpr uint32_t kCopyNeverSkip = 0x00080000;    // interpreted by the open movie only
constexpr uint32_t kCopyNoReadNudge = 0x00200000;  // interpreted by the open movie only
constexpr uint32_t kCopyScaleMask = 0x70000000;    // scaling mode 0-6
constexpr uint32_t kCopyScaleShift = 28;
constexpr uint32_t kCopyWholeRectangle = 0x80000000;  // the open movie never copies only changes

// The open flags that a copy takes over from the open movie.
constexpr uint32_t kOpenFlagsForCopy = kCopyColour1IsCb | kCopyGrey | kCopyScaleMask;

// Pixel format codes. Multi-byte pixels are little-endian; "bgr0" means blue in the lowest byte.
enum PixelFormat : uint32_t {
  kFormatPalette332 = 0,  // 8-bit index: red bits 0-2, green 3-5, blue 6-7, ordered dither
  kFormatBgr24 = 1,       // bytes blue, green, red
  kFormatRgb24 = 2,       // bytes red, green, blue
  kFormatBgr0 = 3,        // 32-bit, top byte zero
  kFormatRgb0 = 4,
  kFormatBgra = 5,        // as 3, alpha in the top byte when the picture has alpha
  kFormatRgba = 6,        // as 4, alpha in the top byte when the picture has alpha
  kFormat4444 = 7,        // 16-bit: blue 0-3, green 4-7, red 8-11, alpha 12-15
  kFormat1555 = 8,        // 16-bit: blue 0-4, green 5-9, red 10-14, alpha bit 15
  kFormat555 = 9,         // as 8, bit 15 always 0
  kFormat565 = 10,        // blue 0-4, green 5-10, red 11-15
  kFormat556 = 11,        // blue 0-4, green 5-9, red 10-15
  kFormat466 = 12,        // blue 0-3, green 4-9, red 10-15
  kFormatYuy2 = 13,       // packed 4:2:2, bytes Y0 Cb Y1 Cr per pixel pair
  kFormatUyvy = 14,       // packed 4:2:2, bytes Cb Y0 Cr Y1 per pixel pair
  kFormatYv12 = 15,       // planar 4:2:0: luma, then Cr, then Cb planes
};

// One copy. Source coordinates are those of the decoded picture (not scaled); destination
// coordinates are destination pixels.
struct FrameCopy {
  // The newest buffer set (buffers->newest) is read. Alpha is available when its alpha plane is
  // present.
  const ZervaFrameBuffers* buffers;

  // Lowest address of the destination buffer. A negative pitch means a bottom-up buffer: image
  // row r is then stored at destination + (destination_height - 1 - r) x |pitch|. The caller
  // passes the buffer start as it is; the move to the right row is done here.
  uint8_t* destination;
  int32_t pitch;  // bytes per row; for YV12 the luma pitch (colour planes use pitch / 2)
  // Rows of the destination. Rows at or past it are never written (the caller must give it for
  // every format). For YV12 the buffer holds a luma plane of this many rows, then a Cr plane and
  // a Cb plane of destination_height / 2 rows each; with a negative pitch each plane is
  // bottom-up in its own place.
  uint32_t destination_height;
  int32_t destination_x;  // where the rectangle's top left pixel goes; negative is refused
  int32_t destination_y;

  // Source rectangle; clipped to the planes.
  uint32_t source_x, source_y, source_width, source_height;

  // The caller's copy flags. The scaling mode, the colour order and grey are ORed in from
  // open_flags; kCopyAlphaAsLuma and the alpha of formats 5-8 are ignored without an alpha plane.
  uint32_t copy_flags;
  uint32_t open_flags;

  // Processor feature word to choose routines from; 0 means zerva::enabled_cpu_features().
  uint32_t cpu_features;
};

// Converts the whole rectangle. Scaling modes (bits 28-30 of the merged flags):
//   0 one destination pixel per source pixel;
//   1 each source row into two consecutive destination rows;
//   2 each source row into one destination row, rows two apart, those between untouched;
//   3 each source pixel into two horizontally adjacent destination pixels;
//   4 each source pixel into a 2 x 2 square;
//   5 as 3 with destination rows two apart;
//   6 every second source row only (from the first row rounded down to even) into every second
//     destination row; colour for source row r comes from colour row 2 x (r / 4).
// Answers false when nothing was converted: empty rectangle, missing planes, negative
// destination position, or no converter for the format.
bool copy_whole_rectangle(const FrameCopy& copy);

// As copy_whole_rectangle, but within each source row only pixels whose 16 x 16 area (column
// x / 16, row y / 16, picture coordinates) has a non-zero byte in the block map are converted;
// the destination keeps whatever it held elsewhere. block_map has map_row_length bytes per area
// row and covers the whole picture.
bool copy_changed_areas(const FrameCopy& copy, const uint8_t* block_map, uint32_t map_row_length);

// The name of the converter set a copy with these flags would use ("sse2 32-bit", "plain
// 16-bit", ...), or null when none accepts. For the playback summary and the tests.
const char* converter_name(uint32_t copy_flags, bool alpha_available, uint32_t cpu_features);

}  // namespace zerva
