// What the palette analysis needs from a frame reader: a frame read ahead through the rate
// conversion and the picture chain, its picture and palette, the frame window's placement, the
// reader's palette options and its progress texts. The frame reader implements it for its
// analysis reader; tests implement it with generated frames.
#pragma once

#include <cstdint>

#include "vidkit/input/palette/colour_keys.h"
#include "vidkit/input/palette/picture_view.h"
#include "vidkit/vidkit.h"

namespace vidkit::palette {

// The six picture arguments of frame delivery, in their order.
struct PictureArguments {
  int32_t median = 0;        // nonzero applies the median
  uint32_t softening = 0;    // low half horizontal, high half vertical, 1/256 percent
  int32_t contrast = 0;      // 0 to 128
  int32_t brightness = 100;  // percent
  float gamma = 1.0f;
  int32_t threshold = 0;
};

// The frame window around the visible picture: the visible rectangle starts left_offset columns
// and top_offset rows into the window, which reaches right_overhang columns and bottom_overhang
// rows beyond it.
struct FramePlacement {
  int32_t visible_width = 0;
  int32_t visible_height = 0;
  int32_t left_offset = 0;
  int32_t top_offset = 0;
  int32_t right_overhang = 0;
  int32_t bottom_overhang = 0;

  int64_t window_width() const { return int64_t{left_offset} + visible_width + right_overhang; }
  // Window pixels outside the picture: whole rows above and below, columns beside the visible rows.
  uint64_t border_pixels() const {
    return uint64_t(int64_t{top_offset} + bottom_overhang) * uint64_t(window_width()) +
           uint64_t(int64_t{left_offset} + right_overhang) * uint64_t(visible_height);
  }
};

// Palette modes, (flags & 7) - 1 of the open flags.
enum PaletteMode : int32_t {
  kPaletteKeepOrAnalyse = 0,  // 8-bit sources may keep their palette
  kPaletteAnalyse = 1,        // every other value acts as this one
  kPaletteEndRunsAtNewSourcePalette = 2,
};

// The palette options a reader was opened with.
struct PaletteOptions {
  PaletteRange range;                // first index and colour count
  int32_t alternation_step = 0;      // already limited to (count + 1) / 2
  int32_t palette_mode = kPaletteKeepOrAnalyse;
  int32_t reserve_mode = kReserveStatic;
  uint32_t frames_to_analyse = 65536;  // 0 means 65536
  bool has_palette_file = false;

  uint32_t analysed_frames() const { return frames_to_analyse == 0 ? 65536u : frames_to_analyse; }
  int32_t mode() const { return palette_mode == 0 || palette_mode == 2 ? palette_mode : 1; }
};

// Whether a reader computes palettes rather than keep its source's: a palette file, a palette mode
// other than 0, a source above 8 bits or fewer than 32000 frames to analyse.
inline bool analyses_palettes(const PaletteOptions& options, int32_t source_bits) {
  return options.has_palette_file || options.mode() != kPaletteKeepOrAnalyse || source_bits > 8 ||
         options.analysed_frames() < 32000;
}

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // Makes sure one frame is read ahead (nothing is read when one already is). False when the
  // source has no frame left.
  virtual bool read_ahead(const PictureArguments& arguments) = 0;
  // The frame read ahead: its visible picture with the source palette (for 4 and 8 bits).
  virtual PictureView frame() const = 0;
  // Whether reading the frame read ahead brought a new source palette.
  virtual bool frame_brings_new_palette() const = 0;
  // The frame read ahead is used: the next read_ahead reads a further frame.
  virtual void take_frame() = 0;
  // No frame is left to read.
  virtual bool at_end() const = 0;

  virtual FramePlacement placement() const = 0;
  virtual int32_t source_bits() const = 0;
  virtual PaletteOptions palette_options() const = 0;
  virtual VidkitMessageCallback callback() const = 0;
  virtual const char* status_prefix() const = 0;
  // The frame read ahead and the last frame, in output numbering from the start of the file.
  virtual int32_t current_frame_number() const = 0;
  virtual int32_t last_frame_number() const = 0;
};

}  // namespace vidkit::palette
