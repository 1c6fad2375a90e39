// The palette of 8-bit frame delivery: when to analyse, through which analysis reader and range,
// and the mapping of the delivered picture to the chosen palette.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/palette/best_palette.h"
#include "vidkit/input/palette/frame_source.h"
#include "vidkit/input/palette/true_colour_lookup.h"

namespace vidkit::palette {

// The delivering reader: opens its analysis reader (a second reader on the same input, or on
// the palette file) and closes it.
class AnalysisReaderHost {
 public:
  virtual ~AnalysisReaderHost() = default;
  // Null when the reader cannot be opened.
  virtual FrameSource* open_analysis_reader() = 0;
  virtual void close_analysis_reader(FrameSource* reader) = 0;
};

// One delivered frame as the reader has it after the picture chain.
struct DeliveredFrame {
  PictureView picture;              // the visible picture; its palette is the source palette
  int32_t source_bits = 8;          // above 8: true-colour source
  bool source_palette_changed = false;
};

// The output side: the frame window (8-bit indices) with its placement and the output palette.
struct OutputFrame {
  uint8_t* window = nullptr;
  ptrdiff_t row_step = 0;
  FramePlacement placement;
  uint8_t* palette_rgb = nullptr;  // 768 bytes
};

class PaletteChoice {
 public:
  PaletteChoice() = default;
  PaletteChoice(const PaletteChoice&) = delete;
  PaletteChoice& operator=(const PaletteChoice&) = delete;

  // Chooses the palette for this frame (analysing when the countdown has run out) and maps the
  // picture into the visible rectangle of the output window. False when the caller cancelled
  // the analysis or the analysis reader cannot be opened ("Error opening palette graphics
  // file.", severity 2).
  bool deliver(AnalysisReaderHost& host, const PaletteOptions& options, VidkitMessageCallback callback,
               const DeliveredFrame& frame, const OutputFrame& output, const PictureArguments& arguments);

  // Back to the state of a new reader: closes the analysis reader.
  void reset(AnalysisReaderHost& host);

  // Whether the last delivery changed the output palette within its range.
  bool palette_changed() const { return palette_changed_; }
  uint32_t countdown() const { return countdown_; }
  PaletteRange current_range() const { return range_; }
  bool analysis_reader_open() const { return analysis_reader_ != nullptr; }

 private:
  bool choose_by_analysis(AnalysisReaderHost& host, const PaletteOptions& options, VidkitMessageCallback callback,
                          const DeliveredFrame& frame, const OutputFrame& output, const PictureArguments& arguments);
  void map_picture(const DeliveredFrame& frame, const OutputFrame& output, bool palette_changed);
  void remap_picture(const DeliveredFrame& frame, const OutputFrame& output, bool rebuild);

  FrameSource* analysis_reader_ = nullptr;
  uint32_t countdown_ = 0;
  bool analysed_before_ = false;
  bool use_shifted_range_ = false;
  PaletteRange range_{0, 256};
  bool range_moved_ = false;
  bool palette_changed_ = false;
  bool lookup_ready_ = false;
  bool remap_ready_ = false;
  bool direct_started_ = false;
  TrueColourLookup lookup_;
  uint8_t remap_[256] = {};
};

}  // namespace vidkit::palette
