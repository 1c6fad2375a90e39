// The analysis step: a histogram of the next frames of an analysis reader, reduced into the free
// slots of a palette range and matched against the previous frame. The unit that the
// GFileBestPalette export calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/palette/frame_source.h"

namespace vidkit::palette {

// Results besides a frame count.
constexpr uint32_t kAnalysisCancelled = 0;
constexpr uint32_t kAnalysisSourceEnded = 0x10000;

// The previous frame: 8-bit indices of a frame window whose first pixel is `window`, the
// visible rectangle placed as `placement` says.
struct PreviousFrame {
  const uint8_t* window = nullptr;
  ptrdiff_t row_step = 0;
  FramePlacement placement;
};

// Analyses the frames of `source` into `palette_rgb` (768 bytes; on entry the previous palette)
// over `range`. Answers the number of frames analysed, kAnalysisSourceEnded when the source ended
// during the analysis, or kAnalysisCancelled when a progress text was answered nonzero (or there
// was no memory, reported as "Out of memory"). Sources that keep their palette (see
// analyses_palettes) have the range of their palette copied and answer 1.
uint32_t best_palette(FrameSource& source, uint8_t* palette_rgb, PaletteRange range, const PreviousFrame* previous,
                      const PictureArguments& arguments);

// How often each index occurs in the previous frame's visible rectangle; the window pixels
// outside the picture count for index 0.
void count_index_use(const PreviousFrame& previous, uint64_t use_counts[256]);

}  // namespace vidkit::palette
