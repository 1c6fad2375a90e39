/*
 * Builds the palette for the next run of frames from an analysis reader. gather reads frames
 * ahead, reports progress through the source's callback, and counts each frame's colours into a
 * shared Histogram until enough frames are read, the source ends or a new source palette appears.
 * best_palette then gives the static colours to the reserved slots and removes them from the
 * histogram. It reduces what is left into the free slots and matches the result against how often
 * the previous frame used each index. Sources that keep their own palette skip all of this and
 * have that palette copied one frame at a time.
 */
#include "vidkit/input/palette/best_palette.h"

#include <cstdio>
#include <cstring>

#include "vidkit/input/palette/colour_reduction.h"
#include "vidkit/input/palette/histogram.h"
#include "vidkit/input/palette/palette_matching.h"

namespace vidkit::palette {
namespace {

// A nonzero low byte from the callback means cancel; with no callback nothing is ever cancelled.
bool send(VidkitMessageCallback callback, const char* text, uint32_t severity) {
  return callback != nullptr && uint8_t(callback(text, severity)) != 0;
}

// Gathers the histogram over the frames of one run. Answers the run's result.
uint32_t gather(FrameSource& source, Histogram& histogram, const PictureArguments& arguments) {
  const PaletteOptions options = source.palette_options();
  const uint32_t frames_wanted = options.analysed_frames();
  const bool end_at_new_palette = options.mode() == kPaletteEndRunsAtNewSourcePalette;
  const VidkitMessageCallback callback = source.callback();
  const char* prefix = source.status_prefix() != nullptr ? source.status_prefix() : "";
  uint32_t frames = 0;
  // If the first read-ahead fails, no frame is counted and the run answers kAnalysisSourceEnded.
  bool ended = !source.read_ahead(arguments);
  for (;;) {
    if (ended) return kAnalysisSourceEnded;
    // A new source palette starts a new run; its frame stays read ahead for the next analysis.
    if (frames > 0 && end_at_new_palette && source.frame_brings_new_palette()) return frames;
    char text[160];
    std::snprintf(text, sizeof text, "%s frame %li of %li...", prefix, long(source.current_frame_number()),
                  long(source.last_frame_number()));
    if (send(callback, text, frames == 0 ? VIDKIT_FIRST_PROGRESS : VIDKIT_PROGRESS)) return kAnalysisCancelled;
    histogram.count_picture(source.frame());
    // Window pixels outside the picture are counted under key 0.
    histogram.add(0, source.placement().border_pixels());
    source.take_frame();
    ++frames;
    // This test comes before the frame-count test, so a source that ends exactly on the last
    // wanted frame still answers kAnalysisSourceEnded.
    if (source.at_end()) return kAnalysisSourceEnded;
    if (frames >= frames_wanted) return frames;
    ended = !source.read_ahead(arguments);
  }
}

}  // namespace

void count_index_use(const PreviousFrame& previous, uint64_t use_counts[256]) {
  std::memset(use_counts, 0, 256 * sizeof(uint64_t));
  if (previous.window == nullptr) return;
  const FramePlacement& place = previous.placement;
  // Moves to the top-left pixel of the visible rectangle inside the window.
  const uint8_t* visible = previous.window + ptrdiff_t(place.top_offset) * previous.row_step + place.left_offset;
  for (int32_t y = 0; y < place.visible_height; ++y) {
    const uint8_t* row = visible + ptrdiff_t(y) * previous.row_step;
    for (int32_t x = 0; x < place.visible_width; ++x) ++use_counts[row[x]];
  }
  // Border pixels count for index 0, just as gather counts them under key 0.
  use_counts[0] += place.border_pixels();
}

uint32_t best_palette(FrameSource& source, uint8_t* palette_rgb, PaletteRange range, const PreviousFrame* previous,
                      const PictureArguments& arguments) {
  // Clamping keeps the copies inside the 768 bytes. For example, first 250 with count 20 becomes
  // count 6.
  range = clamped(range);
  const PaletteOptions options = source.palette_options();
  const int32_t reserve_mode = normalised_reserve_mode(options.reserve_mode);

  if (!analyses_palettes(options, source.source_bits())) {
    // The source keeps its palette: one frame at a time.
    const bool has_frame = source.read_ahead(arguments);
    if (has_frame) {
      const PictureView frame = source.frame();
      if (frame.palette_rgb != nullptr)
        std::memcpy(palette_rgb + range.first * 3, frame.palette_rgb + range.first * 3, size_t(range.count) * 3);
      if (reserve_mode == kReserveAndPlace) put_static_colours(palette_rgb, range);
      source.take_frame();
    }
    // A frame that was read answers 1, unless it was the source's last frame.
    return !has_frame || source.at_end() ? kAnalysisSourceEnded : 1;
  }

  Histogram histogram;
  if (!histogram.allocate()) {
    send(source.callback(), "Out of memory", VIDKIT_ERROR);
    return kAnalysisCancelled;
  }
  const uint32_t result = gather(source, histogram, arguments);
  if (result == kAnalysisCancelled) return result;

  // Reserved slots take the static colours, which the reduction then leaves out.
  uint8_t free_slots[256];
  int free_count = 0;
  for (int32_t i = range.first; i < range.first + range.count; ++i) {
    if (reserve_mode != kReserveNothing && is_static_slot(i)) {
      const uint8_t* colour = static_colour(i);
      std::memcpy(palette_rgb + i * 3, colour, 3);
      // The count is cleared so the reduction does not spend a free slot on a colour a static slot
      // already holds.
      histogram.counts()[colour_key(colour[0], colour[1], colour[2])] = 0;
    } else {
      free_slots[free_count++] = uint8_t(i);
    }
  }
  uint64_t use_counts[256] = {};
  // With no previous frame, every use count stays 0.
  if (previous != nullptr) count_index_use(*previous, use_counts);

  uint8_t colours[kPaletteBytes];
  // made can be lower than free_count, for example when the histogram holds fewer distinct keys
  // than there are free slots.
  const int made = reduce_colours(histogram.counts(), free_count, colours, source.callback());
  if (!match_palette(palette_rgb, free_slots, free_count, colours, made, use_counts, source.callback())) {
    send(source.callback(), "Out of memory", VIDKIT_ERROR);
    return kAnalysisCancelled;
  }
  return result;
}

}  // namespace vidkit::palette
