// The frame reader behind a GFile record: the open tail (range, scaling, placement, rates),
// frame delivery through the rate conversion, the picture chain and the palette choice, reset
// and close. GFileOpen finds the kind of input (detection.h); tests hand open_frame_reader a
// SourceReader of their own and get the same record and the same tail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/input/frame_reader/frame_geometry.h"
#include "vidkit/input/frame_reader/source_reader.h"
#include "vidkit/input/palette/palette_choice.h"
#include "vidkit/input/picture/picture_chain.h"
#include "vidkit/vidkit.h"

namespace vidkit::frames {

// GFileOpen's 23 arguments, the texts kept whole.
struct OpenArguments {
  std::string name;
  uint32_t flags = 0;
  int32_t input_rate_numerator = 0, input_rate_denominator = 0;
  int32_t output_rate_numerator = 0, output_rate_denominator = 0;
  int32_t width_code = 0, height_code = 0;
  int32_t x = 0, y = 0;
  int32_t frame_width = 0, frame_height = 0;
  int32_t first_frame = 0, last_frame = 0;
  int32_t frames_to_analyse = 0;
  int32_t first_palette_index = 0, palette_colour_count = 256;
  int32_t alternation_step = 0;
  int32_t reserve_mode = 0;
  int32_t pack_mode = 0;
  std::string palette_file;  // empty: none
  std::string status_prefix = "Processing";
  VidkitMessageCallback callback = nullptr;
};

// The texts of a crash of each kind, sent once per process.
const char* crash_text(CrashKind kind);
extern const char kCrashWhileReading[];

// Sends a text through the callback (nothing without one); answers the callback's answer.
uint32_t send_text(VidkitMessageCallback callback, const char* text, uint32_t severity);

class FrameReader;

// The record of an open reader, or null (after "Error opening: %s" or another error text).
// `source` is the opened kind; `list` marks the list kind, whose entries were already scaled
// and rate-converted. A file size of 0 is measured from the opened name.
GFile* open_frame_reader(std::unique_ptr<SourceReader> source, const OpenArguments& arguments,
                         bool list = false, uint64_t file_size = 0);

// The reader behind a record (null for a null record).
FrameReader* frame_reader_of(GFile* file);

// Reads source frames through the rate conversion and the picture chain for one output frame,
// without delivering it: what a list reads from its entries. False when the caller cancelled.
class ListEntryAccess {
 public:
  static bool advance(GFile* entry, const palette::PictureArguments& arguments);
  // The entry's current picture (its scaled picture after its chain) and whether its source
  // palette changed with the last frame read.
  static picture::PictureView current_picture(GFile* entry);
  static bool palette_changed(GFile* entry);
  static bool no_more_frames(GFile* entry);
};

class FrameReader final : public palette::FrameSource, public palette::AnalysisReaderHost {
 public:
  FrameReader(GFile* record, std::unique_ptr<SourceReader> source, const OpenArguments& arguments, bool list);
  ~FrameReader() override;

  // The open tail; false after its error text.
  bool finish_open();
  int32_t get(const palette::PictureArguments& arguments);
  void reset();
  int32_t best_palette(uint8_t* palette_rgb, const palette::PreviousFrame* previous,
                       const palette::PictureArguments& arguments);

  // FrameSource: this reader as an analysis reader.
  bool read_ahead(const palette::PictureArguments& arguments) override;
  palette::PictureView frame() const override;
  bool frame_brings_new_palette() const override { return last_palette_changed_; }
  void take_frame() override { ahead_ = false; }
  bool at_end() const override { return !ahead_ && no_more_frames_; }
  palette::FramePlacement placement() const override { return placement_; }
  int32_t source_bits() const override { return int32_t(record_->source_bits); }
  palette::PaletteOptions palette_options() const override { return palette_options_; }
  VidkitMessageCallback callback() const override { return arguments_.callback; }
  const char* status_prefix() const override { return arguments_.status_prefix.c_str(); }
  int32_t current_frame_number() const override;
  int32_t last_frame_number() const override;

  // AnalysisReaderHost.
  palette::FrameSource* open_analysis_reader() override;
  void close_analysis_reader(palette::FrameSource* reader) override;

  SourceReader* source() { return source_.get(); }
  bool no_more_frames() const { return no_more_frames_; }

 private:
  friend class ListEntryAccess;
  class Skipping;

  // Reads the source frames of one output frame and counts it; false when cancelled.
  bool advance(const palette::PictureArguments& arguments);
  void read_source_frame(const palette::PictureArguments& arguments);
  void report_crash(const CrashReport& crash);
  void update_visible(const picture::PictureView& current);
  void deliver_true_colour();
  InPlaceTarget in_place_target(const picture::ChainOptions& options) const;
  void clear_outside_visible();

  GFile* record_;
  std::unique_ptr<SourceReader> source_;
  OpenArguments arguments_;
  bool list_;
  uint32_t first_index_ = 0;
  Fraction input_rate_, output_rate_;
  picture::PictureChain chain_;
  palette::PaletteChoice palette_choice_;
  palette::PaletteOptions palette_options_;
  uint8_t source_palette_[768] = {};
  bool no_more_frames_ = false;
  bool first_read_done_ = false;
  bool ahead_ = false;
  bool last_palette_changed_ = false;
  bool have_picture_ = false;
  picture::PictureView current_;  // the chain's result
  picture::PictureView visible_;  // the visible rectangle of it, repacked when the pack mode says so
  palette::FramePlacement placement_;
  bool placement_known_ = false;
  int32_t field_mode_ = 0;
  bool eof_reported_ = false;
  bool delivering_ = false;  // GFileGet is reading: the output buffer may take the picture in place
  bool in_place_ = false;    // the current picture was written into the output buffer
};

}  // namespace vidkit::frames
