/*
 * Chooses the palette of each delivered frame and writes the picture's indices into the output
 * window. When analyses_palettes holds, an analysis runs through a second reader only when
 * countdown_ is 0; otherwise the countdown drops by one and the last palette is reused. When it
 * does not hold, the source palette is copied, and the indices are either copied as they are or
 * remapped. State is kept between deliveries: the analysis reader (opened on first need, closed on
 * a large result or by reset), the countdown, the alternating range, and whether the lookup and
 * remap table are built. reset returns all of it to a new reader's state.
 */
#include "vidkit/input/palette/palette_choice.h"

#include <cstring>

namespace vidkit::palette {
namespace {

const uint8_t kNoPalette[kPaletteBytes] = {};

uint8_t* visible_start(const OutputFrame& output) {
  // One byte per output index, so the visible picture starts top_offset rows and left_offset bytes
  // into the window.
  return output.window + ptrdiff_t(output.placement.top_offset) * output.row_step + output.placement.left_offset;
}

const uint8_t* source_palette(const DeliveredFrame& frame) {
  return frame.picture.palette_rgb != nullptr ? frame.picture.palette_rgb : kNoPalette;
}

}  // namespace

bool PaletteChoice::deliver(AnalysisReaderHost& host, const PaletteOptions& options, VidkitMessageCallback callback,
                            const DeliveredFrame& frame, const OutputFrame& output, const PictureArguments& arguments) {
  // Cleared on every delivery, so palette_changed() reports only this frame.
  palette_changed_ = false;
  if (analyses_palettes(options, frame.source_bits)) {
    // choose_by_analysis sets the countdown to its result - 1: a result of 3 analyses this frame
    // and reuses the palette for the next two.
    if (countdown_ == 0) {
      if (!choose_by_analysis(host, options, callback, frame, output, arguments)) return false;
    } else {
      --countdown_;
    }
    // A moved range forces the lookup or remap table to be rebuilt even when no entry changed; the
    // flag is used once and cleared.
    map_picture(frame, output, palette_changed_ || range_moved_);
    range_moved_ = false;
    return true;
  }

  // The source's own palette and indices.
  const PaletteRange range = clamped(options.range);
  const int32_t reserve_mode = normalised_reserve_mode(options.reserve_mode);
  const bool first = !direct_started_;
  direct_started_ = true;
  // The palette is copied on the first direct frame and whenever the source palette changes; in
  // reserve mode the static colours are then written over their slots.
  if (first || frame.source_palette_changed) {
    std::memcpy(output.palette_rgb, source_palette(frame), kPaletteBytes);
    if (reserve_mode == kReserveAndPlace) put_static_colours(output.palette_rgb, range);
    palette_changed_ = true;
  }
  // Placed static colours or a partial range make raw indices invalid, so they go through the
  // remap table. range_ is set first because remap_picture builds the table from it.
  if (reserve_mode == kReserveAndPlace || range.first != 0 || range.count != 256) {
    range_ = range;
    remap_picture(frame, output, palette_changed_);
    return true;
  }
  uint8_t* destination = visible_start(output);
  const PictureView& picture = frame.picture;
  // A null pixel pointer ends the loop at once and leaves the window untouched.
  for (int32_t y = 0; y < picture.height && picture.pixels != nullptr; ++y) {
    uint8_t* row = destination + ptrdiff_t(y) * output.row_step;
    if (picture.bits == 8) {
      std::memcpy(row, picture.row(y), size_t(picture.width));
    } else {
      // Expands 4-bit pixels, low nibble first, into one index byte each.
      for (int32_t x = 0; x < picture.width; ++x) row[x] = uint8_t((picture.row(y)[x >> 1] >> ((x & 1) * 4)) & 15);
    }
  }
  return true;
}

bool PaletteChoice::choose_by_analysis(AnalysisReaderHost& host, const PaletteOptions& options,
                                       VidkitMessageCallback callback, const DeliveredFrame& frame,
                                       const OutputFrame& output, const PictureArguments& arguments) {
  const PaletteRange full = clamped(options.range);
  // With an alternation step s, the range shrinks by s and every second analysis moves its start
  // by s. For full {0, 256} and s = 16, analyses alternate between {0, 240} and {16, 240}, before
  // clamping.
  const int32_t step = options.alternation_step > 0 ? options.alternation_step : 0;
  PaletteRange range = full;
  if (step != 0) {
    range.count = full.count - step > 0 ? full.count - step : 0;
    if (use_shifted_range_) range.first = full.first + step;
    range = clamped(range);
    use_shifted_range_ = !use_shifted_range_;
  }
  uint8_t before[kPaletteBytes];
  // Kept so that after the analysis only real changes within the range mark the palette as
  // changed.
  std::memcpy(before, output.palette_rgb, kPaletteBytes);

  // The first analysis starts from the whole source palette, later ones from its range.
  if (!analysed_before_)
    std::memcpy(output.palette_rgb, source_palette(frame), kPaletteBytes);
  else
    std::memcpy(output.palette_rgb + full.first * 3, source_palette(frame) + full.first * 3, size_t(full.count) * 3);
  analysed_before_ = true;
  if (normalised_reserve_mode(options.reserve_mode) == kReserveAndPlace) put_static_colours(output.palette_rgb, full);

  // Opened on the first analysis and after each close, then kept open across deliveries.
  if (analysis_reader_ == nullptr) {
    analysis_reader_ = host.open_analysis_reader();
    if (analysis_reader_ == nullptr) {
      if (callback != nullptr) callback("Error opening palette graphics file.", VIDKIT_ERROR);
      return false;
    }
  }
  PreviousFrame previous;
  previous.window = output.window;
  previous.row_step = output.row_step;
  previous.placement = output.placement;
  // A palette file is analysed as it is, without the picture arguments.
  const PictureArguments used_arguments = options.has_palette_file ? PictureArguments{} : arguments;
  const uint32_t result = best_palette(*analysis_reader_, output.palette_rgb, range, &previous, used_arguments);
  if (result == kAnalysisCancelled) return false;
  // With a result of 5, the next four deliveries skip analysis.
  countdown_ = result - 1;
  // A result of 0x8000 or more closes the reader; a later analysis opens a new one.
  if (result >= 0x8000) {
    host.close_analysis_reader(analysis_reader_);
    analysis_reader_ = nullptr;
  }
  // A shifted range needs new mappings even when its entries did not change.
  range_moved_ = range.first != range_.first || range.count != range_.count;
  range_ = range;
  // Compares only the analysed range, so entries outside it never count as a change.
  palette_changed_ = std::memcmp(before + range.first * 3, output.palette_rgb + range.first * 3,
                                 size_t(range.count) * 3) != 0;
  return true;
}

void PaletteChoice::map_picture(const DeliveredFrame& frame, const OutputFrame& output, bool palette_changed) {
  // Indexed sources go through the remap table, which is also rebuilt when the source palette
  // changed. True-colour sources go through the lookup, which is reloaded when the palette changed
  // or was never set.
  if (frame.picture.bits <= 8) {
    remap_picture(frame, output, palette_changed || frame.source_palette_changed);
    return;
  }
  if (palette_changed || !lookup_ready_) {
    lookup_.set_palette(output.palette_rgb, range_);
    lookup_ready_ = true;
  }
  lookup_.map_picture(frame.picture, visible_start(output), output.row_step);
}

void PaletteChoice::remap_picture(const DeliveredFrame& frame, const OutputFrame& output, bool rebuild) {
  // Built on first use and otherwise only on request, so unchanged frames reuse the table.
  if (rebuild || !remap_ready_) {
    build_remap_table(source_palette(frame), output.palette_rgb, range_, remap_);
    remap_ready_ = true;
  }
  uint8_t* destination = visible_start(output);
  const PictureView& picture = frame.picture;
  for (int32_t y = 0; y < picture.height && picture.pixels != nullptr; ++y)
    remap_row(picture.row(y), picture.bits, remap_, destination + ptrdiff_t(y) * output.row_step, picture.width);
}

// Afterward the countdown is 0 and every ready flag is false, so the next delivery analyses again
// or copies the palette anew.
void PaletteChoice::reset(AnalysisReaderHost& host) {
  if (analysis_reader_ != nullptr) host.close_analysis_reader(analysis_reader_);
  analysis_reader_ = nullptr;
  countdown_ = 0;
  analysed_before_ = false;
  use_shifted_range_ = false;
  range_ = {0, 256};
  range_moved_ = false;
  palette_changed_ = false;
  lookup_ready_ = false;
  remap_ready_ = false;
  direct_started_ = false;
}

}  // namespace vidkit::palette
