/*
 * Binds one SourceReader to a GFile record and delivers its frames into the record's output
 * window. finish_open fills the record from the source's properties and the open arguments (range,
 * scaled size, window, rates and palette options) and allocates the zeroed output buffer. Each get
 * then advances one output frame, reading as many source frames as the rate ratio needs. It runs
 * the newest one through the picture chain and writes it into the window, either directly in true
 * colour or through the palette choice. The record's counters and the reader's flags
 * (no_more_frames_, ahead_, delivering_, first_read_done_) are shared by advance, get, read_ahead
 * and reset, so they change together. ListEntryAccess lets a list step its entries' readers
 * through the same advance.
 */
#include "vidkit/input/frame_reader/frame_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "vidkit/input/frame_reader/list_reader.h"
#include "vidkit/input/palette/best_palette.h"
#include "vidkit/input/picture/pack_repack.h"

namespace vidkit::frames {

// Sent as a progress text for crashes that report_crash is asked to announce.
const char kCrashWhileReading[] = "Crash while reading input file...";

// The skipping and reading variants of a kind share one text. Stills and any kind not listed get
// the general text.
const char* crash_text(CrashKind kind) {
  switch (kind) {
    case CrashKind::Avi:
      return "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to "
             "work around the crash.";
    case CrashKind::QuickTime:
      return "QuickTime crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to "
             "work around the crash.";
    case CrashKind::DirectShow:
      return "DirectShow crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt "
             "to work around the crash.";
    case CrashKind::SkarnSkipping:
    case CrashKind::SkarnReading:
      return "Crashed while reading this Skarn file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to "
             "work around the crash.";
    case CrashKind::ZervaSkipping:
    case CrashKind::ZervaReading:
      return "Crashed while reading this Zerva file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to "
             "work around the crash.";
    case CrashKind::Rla:
      return "Crashed while reading this RLA file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work "
             "around the crash.";
    case CrashKind::Stills:
    default:
      return "Crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work "
             "around the crash.";
  }
}

// Returns the callback's answer, or 0 when there is no callback.
uint32_t send_text(VidkitMessageCallback callback, const char* text, uint32_t severity) {
  return callback != nullptr ? callback(text, severity) : 0;
}

namespace {

// Cuts the text to size - 1 bytes and always terminates it, so size must be at least 1.
void copy_cut(char* destination, size_t size, const std::string& text) {
  const size_t n = std::min(size - 1, text.size());
  std::memcpy(destination, text.data(), n);
  destination[n] = 0;
}

// 8 bits gives 1, and depths below 8 give 0.
int32_t bytes_per_pixel(int32_t bits) { return bits / 8; }

// Caps the value at 0x7FFFFFFF so %li prints the same where long has 32 bits.
long clamp_long(uint64_t value) { return value > 0x7FFFFFFFu ? 0x7FFFFFFFL : long(value); }

}  // namespace

// The frame reader's side of skipping: the "Skipping frame" texts and crashes on the way.
class FrameReader::Skipping final : public SkipProgress {
 public:
  explicit Skipping(FrameReader& reader) : reader_(reader) {}
  void skipping(uint32_t i) override {
    // Skipped source positions are shown as 1-based output numbers. For example, source 10 with
    // input 30/1 and output 15/1 shows frame 6.
    const uint64_t shown = source_to_output(i, reader_.input_rate_, reader_.output_rate_) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "Skipping frame %li...", clamp_long(shown));
    send_text(reader_.arguments_.callback, text, i == 0 ? VIDKIT_FIRST_PROGRESS : VIDKIT_PROGRESS);
  }
  // Crashes during skipping go through the same reporting as crashes during reads.
  void crashed(const CrashReport& crash) override { reader_.report_crash(crash); }

 private:
  FrameReader& reader_;
};

// Only stores its arguments. finish_open does the work and can fail.
FrameReader::FrameReader(GFile* record, std::unique_ptr<SourceReader> source, const OpenArguments& arguments,
                         bool list)
    : record_(record), source_(std::move(source)), arguments_(arguments), list_(list) {}

// The palette choice is reset first, while the chain and source it may reach through this reader
// are still alive. The source is released last.
FrameReader::~FrameReader() {
  palette_choice_.reset(*this);
  picture::destroy_picture_chain(&chain_);
  source_.reset();
}

// On failure it sends an error text and returns false, and open_frame_reader then closes the
// record.
bool FrameReader::finish_open() {
  GFile& r = *record_;
  const SourceProperties& p = source_->properties();
  VidkitMessageCallback callback = arguments_.callback;
  auto fail = [&](const char* text) {
    send_text(callback, text, VIDKIT_ERROR);
    return false;
  };
  // A source without frames or without a positive size cannot be opened.
  if (p.frame_count == 0 || p.width <= 0 || p.height <= 0) {
    char text[300];
    std::snprintf(text, sizeof text, "Error opening: %s", arguments_.name.c_str());
    return fail(text);
  }
  copy_cut(r.name, sizeof r.name, p.opened_name.empty() ? arguments_.name : p.opened_name);
  copy_cut(r.format_text, sizeof r.format_text, p.format_text);
  r.format_code = p.format_code;
  r.has_sound = p.has_sound;
  r.has_alpha = p.has_alpha;
  r.source_width = uint32_t(p.width);
  r.source_height = uint32_t(p.height);
  // These three start equal. source_bits becomes 32 when scaling changes the size.
  r.source_bits = r.current_bits = r.bits_before_scaling = uint32_t(p.bits);

  // Flags for inner readers: the filter (triangle wins), keep alpha, field mode, palette mode.
  const uint32_t flags = arguments_.flags;
  // Only the palette mode, keep-alpha and field bits are kept, plus at most one filter bit, with
  // triangle taking precedence over box.
  uint32_t normalised = flags & (GFILE_PALETTE_MODE_MASK | GFILE_KEEP_ALPHA | GFILE_FIELD_1 | GFILE_FIELD_2 |
                                 GFILE_FIELD_MIX);
  if (flags & GFILE_TRIANGLE_FILTER)
    normalised |= GFILE_TRIANGLE_FILTER;
  else if (flags & GFILE_BOX_FILTER)
    normalised |= GFILE_BOX_FILTER;
  r.open_flags = normalised;
  // A palette mode of 0 means true colour output.
  r.true_colour_output = (flags & GFILE_PALETTE_MODE_MASK) == 0;
  r.keep_alpha = (flags & GFILE_KEEP_ALPHA) != 0;
  r.filter_kind = uint32_t(picture::filter_kind_from_flags(normalised));
  // A list's own reader uses field mode 0.
  field_mode_ = list_ ? 0 : picture::field_mode_from_flags(normalised);

  // The file size: lists and in-memory sources report their own.
  if (r.file_size == 0) r.file_size = qelfilesize(r.name);
  // This is only a warning, and the open carries on.
  if (p.format_code == GFILE_AVI && r.file_size >= (uint64_t{1} << 31))
    send_text(callback,
              "This AVI file is larger than 2 GB.\n\nYou need to install DirectShow to read these files.\nOtherwise, "
              "Windows will crash when the\nQEL Video Tools asks it to decompress the first frame past the 2 GB "
              "limit.\n\nYou should re-create this file in a format that supports greater than 2 GB files\n(like "
              "QuickTime) or use a series of still images.\n\nThe QEL Video Tools will try to use the file anyway "
              "unless you cancel the operation...",
              VIDKIT_WARNING);

  // Range.
  r.total_frames = p.frame_count;
  const FrameRange range = frame_range(arguments_.first_frame, arguments_.last_frame, p.frame_count);
  first_index_ = range.first_index;
  r.source_frame_count = range.count;

  // Scaling and placement. A list's entries are scaled already.
  r.requested_width = list_ ? 0 : arguments_.width_code;
  r.requested_height = list_ ? 0 : arguments_.height_code;
  const ScaledSize scaled = scaled_size(r.requested_width, r.requested_height, list_ ? 0 : flags, r.source_width,
                                        r.source_height);
  if (scaled.too_large) return fail("The scaled picture is too large.");
  r.scaled_width = scaled.width;
  r.scaled_height = scaled.height;
  // Any resize yields 32-bit pictures, so source_bits reflects that.
  if (r.scaled_width != r.source_width || r.scaled_height != r.source_height) r.source_bits = 32;
  // Each window side defaults to the scaled side when not given.
  r.frame_width = arguments_.frame_width > 0 ? arguments_.frame_width : int32_t(r.scaled_width);
  r.frame_height = arguments_.frame_height > 0 ? uint32_t(arguments_.frame_height) : r.scaled_height;
  // The width is rounded up to a multiple of 4 pixels and, in true colour, multiplied by 4 bytes.
  // For example, 321 wide in true colour gives 324 * 4 = 1296.
  const uint64_t pitch = ((uint64_t(r.frame_width) + 3) & ~uint64_t{3}) * (r.true_colour_output ? 4 : 1);
  const uint64_t buffer_bytes = pitch * r.frame_height;
  // The same 2^31 limit as scaled_size, and it also keeps the size within utilmalloc's uint32_t.
  if (buffer_bytes > (uint64_t{1} << 31)) return fail("The scaled picture is too large.");
  r.output_pitch = uint32_t(pitch);
  r.output_buffer = static_cast<uint8_t*>(utilmalloc(uint32_t(buffer_bytes)));
  if (r.output_buffer == nullptr) return fail("Out of memory");
  // Zeroed so the window outside the picture starts black. clear_outside_visible relies on this
  // for the first placement.
  std::memset(r.output_buffer, 0, size_t(buffer_bytes));
  picture::PictureView scaled_picture;
  scaled_picture.width = int32_t(r.scaled_width);
  scaled_picture.height = int32_t(r.scaled_height);
  // Places the window against the scaled size before any picture exists. The start stays null, so
  // visible_ has no pixels yet.
  update_visible(scaled_picture);

  // Rates and counts. A list's entries deliver at the output rate already: the list passes
  // their frames through one for one.
  Fraction file_rate{p.rate_numerator, p.rate_denominator};
  // A list plans with the file rate on both sides, so its output frames match its source frames
  // one for one.
  RatePlan rates = list_ ? plan_rates(file_rate, 0, 0, 0, 0, r.source_frame_count)
                         : plan_rates(file_rate, arguments_.input_rate_numerator, arguments_.input_rate_denominator,
                                      arguments_.output_rate_numerator, arguments_.output_rate_denominator,
                                      r.source_frame_count);
  if (rates.ignored_input_rate || rates.ignored_output_rate)
    send_text(callback, "Ignoring a frame rate that is not positive.", VIDKIT_WARNING);
  if (rates.file_rate_invalid)
    send_text(callback, "The input has no valid frame rate; 15 frames per second is used.", VIDKIT_WARNING);
  r.file_rate_numerator = rates.file_rate.numerator;
  r.file_rate_denominator = rates.file_rate.denominator;
  r.input_rate_numerator = rates.input_rate.numerator;
  r.input_rate_denominator = rates.input_rate.denominator;
  r.output_rate_numerator = rates.output_rate.numerator;
  r.output_rate_denominator = rates.output_rate.denominator;
  r.frame_rate_code = rates.frame_rate_code;
  r.output_frame_count = rates.output_frame_count;
  input_rate_ = rates.input_rate;
  output_rate_ = rates.output_rate;

  // Palette options.
  palette_options_.range = palette::clamped({arguments_.first_palette_index, arguments_.palette_colour_count});
  const int32_t step_limit = (palette_options_.range.count + 1) / 2;
  palette_options_.alternation_step = std::clamp(arguments_.alternation_step, 0, step_limit);
  // The mask value is stored one lower. A mask of 0 (true colour) and a mask of 1 both give 0.
  palette_options_.palette_mode = (flags & GFILE_PALETTE_MODE_MASK) != 0 ? int32_t(flags & GFILE_PALETTE_MODE_MASK) - 1 : 0;
  palette_options_.reserve_mode = arguments_.reserve_mode;
  palette_options_.frames_to_analyse = arguments_.frames_to_analyse > 0 ? uint32_t(arguments_.frames_to_analyse) : 0;
  palette_options_.has_palette_file = !arguments_.palette_file.empty();

  // Keeps get's progress text within its 128-byte buffer.
  if (arguments_.status_prefix.size() > 35) arguments_.status_prefix.resize(35);
  return true;
}

// Computes where the window meets the current picture on each axis and records that placement for
// delivery. visible_ is pointed at the first visible pixel.
void FrameReader::update_visible(const picture::PictureView& current) {
  const AxisPlacement x = place_axis(arguments_.x, record_->frame_width, current.width);
  const AxisPlacement y = place_axis(arguments_.y, int32_t(record_->frame_height), current.height);
  palette::FramePlacement placement;
  placement.visible_width = x.visible;
  placement.visible_height = y.visible;
  placement.left_offset = x.before;
  placement.top_offset = y.before;
  placement.right_overhang = x.after;
  placement.bottom_overhang = y.after;
  // Only a change in visible size or offsets after a previous placement triggers clearing. The
  // first placement relies on the buffer zeroed at open.
  const bool changed = placement_known_ &&
                       (placement.visible_width != placement_.visible_width ||
                        placement.visible_height != placement_.visible_height ||
                        placement.left_offset != placement_.left_offset || placement.top_offset != placement_.top_offset);
  placement_ = placement;
  placement_known_ = true;
  if (changed) clear_outside_visible();
  visible_ = current;
  visible_.width = x.visible;
  visible_.height = y.visible;
  // The start pointer moves to the first visible row, then picture_start pixels along it. Pictures
  // below 8 bits get no column offset because bytes_per_pixel is 0 for them.
  if (current.start != nullptr && x.visible > 0 && y.visible > 0)
    visible_.start = current.row(y.picture_start) + intptr_t(x.picture_start) * bytes_per_pixel(current.bits);
}

// A smaller picture after a larger one (list entries) must not leave the larger one around it.
void FrameReader::clear_outside_visible() {
  // Rows outside the visible band are cleared whole. Visible rows are cleared left of the offset
  // and from the visible right edge to the end of the pitch. For example, top offset 10 with 100
  // visible rows clears rows 0 to 9 and 110 onwards.
  GFile& r = *record_;
  const size_t pixel = r.true_colour_output ? 4 : 1;
  for (uint32_t row = 0; row < r.frame_height; ++row) {
    uint8_t* line = r.output_buffer + size_t(row) * r.output_pitch;
    const bool visible_row = int64_t(row) >= placement_.top_offset &&
                             int64_t(row) < int64_t{placement_.top_offset} + placement_.visible_height;
    if (!visible_row) {
      std::memset(line, 0, r.output_pitch);
      continue;
    }
    std::memset(line, 0, size_t(placement_.left_offset) * pixel);
    const size_t after = size_t(placement_.left_offset + placement_.visible_width) * pixel;
    if (after < r.output_pitch) std::memset(line + after, 0, r.output_pitch - after);
  }
}

// A guarded read that completed is silent. Only the first crash gets the kind's warning, and any
// crash can add the progress text.
void FrameReader::report_crash(const CrashReport& crash) {
  if (crash.guard == GuardResult::Completed) return;
  if (crash.guard == GuardResult::CrashedFirstTime) send_text(arguments_.callback, crash_text(crash.kind), VIDKIT_WARNING);
  // The answer is not a cancel: cancelling happens at the next progress text.
  if (crash.send_crash_text) send_text(arguments_.callback, kCrashWhileReading, VIDKIT_PROGRESS);
}

// The first call positions the source at first_index_, with Skipping reporting progress over the
// skipped frames.
void FrameReader::read_source_frame(const palette::PictureArguments& arguments) {
  GFile& r = *record_;
  if (!first_read_done_) {
    first_read_done_ = true;
    Skipping skipping(*this);
    source_->start_at(first_index_, skipping);
  }
  // A list hands the picture arguments to its reader. A list's chain options keep their defaults
  // apart from filter and field mode.
  if (list_) static_cast<ListSourceReader*>(source_.get())->set_picture_arguments(arguments);
  picture::ChainOptions options;
  options.filter_kind = int32_t(r.filter_kind);
  options.field_mode = field_mode_;
  if (!list_) {
    options.softening = arguments.softening;
    options.median = arguments.median;
    // Contrast is capped at 128.
    options.contrast = std::min(arguments.contrast, 128);
    options.brightness = arguments.brightness;
    options.gamma = arguments.gamma;
    options.threshold = arguments.threshold;
  }
  SourceFrame frame;
  // The kind is offered the output window as its target, and in_place_ records whether it really
  // wrote the frame there.
  frame.in_place = in_place_target(options);
  const ReadOutcome outcome = source_->read_frame(&frame);
  in_place_ = frame.written_in_place && frame.in_place.start != nullptr && frame.picture.start == frame.in_place.start;
  report_crash(outcome.crash);
  ++r.source_frames_read;
  // The reader ends when the source says so or once the whole range has been read.
  if (outcome.ended || r.source_frames_read >= r.source_frame_count) no_more_frames_ = true;
  r.frame_data_size = frame.data_size;

  picture::PictureView source = frame.picture;
  bool palette_changed = frame.palette_changed;
  // For paletted pictures the palette is copied into source_palette_ and compared first, so a
  // repeated palette does not count as a change. A frame without its own palette keeps using the
  // last one.
  if (source.bits <= 8 && frame.brings_palette && source.palette != nullptr) {
    if (std::memcmp(source.palette, source_palette_, sizeof source_palette_) != 0) palette_changed = true;
    std::memcpy(source_palette_, source.palette, sizeof source_palette_);
  }
  if (source.bits <= 8) source.palette = source_palette_;
  // Changes accumulate over all the reads of one advance, which clears the flag at its start.
  last_palette_changed_ = last_palette_changed_ || palette_changed;
  // An empty picture leaves current_ and visible_ as they were.
  if (source.start == nullptr || source.width <= 0 || source.height <= 0) return;  // the previous picture stays

  // List entries keep their own size.
  const int32_t scaled_width = list_ ? source.width : int32_t(r.scaled_width);
  const int32_t scaled_height = list_ ? source.height : int32_t(r.scaled_height);
  picture::PictureView result;
  // If the chain fails, the unprocessed source picture is used.
  if (!picture::run_picture_chain(&chain_, source, scaled_width, scaled_height, options, &result)) result = source;
  current_ = result;
  have_picture_ = true;
  // The chain's resamplers and work buffers are mirrored into the record for tools that read its
  // fields.
  r.resamplers[0] = chain_.resamplers[0];
  r.resamplers[1] = chain_.resamplers[1];
  r.work_buffers[0] = chain_.work[0];
  r.work_buffers[1] = chain_.work[1];
  r.picture_start = result.start;
  r.current_bits = uint32_t(result.bits);
  update_visible(result);

  // When the pack mode asks for it, the visible view is repacked and replaced by the packed copy.
  if (picture::pack_mode_repacks(arguments_.pack_mode, !r.true_colour_output, result.bits, r.source_frame_count) &&
      visible_.start != nullptr) {
    picture::PictureView packed;
    if (picture::repack_visible(&chain_, visible_, &packed)) visible_ = packed;
  }
}

// The output buffer itself, when GFileGet delivers the source picture there unchanged: true
// colour, no chain step, the whole picture visible at the window's top-left corner, no repack
// and no alpha to clear. A 640 x 480 movie then reaches the caller without a second pass over
// its 1.2 MB.
InPlaceTarget FrameReader::in_place_target(const picture::ChainOptions& options) const {
  const GFile& r = *record_;
  const SourceProperties& p = source_->properties();
  // delivering_ is set only inside get's advance, so frames read ahead for analysis never write
  // into the window.
  if (!delivering_ || list_ || !r.true_colour_output || r.output_buffer == nullptr) return {};
  if (p.bits != 32 || (p.has_alpha && !r.keep_alpha) || p.width <= 0 || p.height <= 0) return {};
  if (int64_t{r.scaled_width} != p.width || int64_t{r.scaled_height} != p.height) return {};
  if (!picture::picture_chain_is_identity(p.width, p.height, p.width, p.height, options)) return {};
  const AxisPlacement x = place_axis(arguments_.x, r.frame_width, p.width);
  const AxisPlacement y = place_axis(arguments_.y, int32_t(r.frame_height), p.height);
  if (x.visible != p.width || y.visible != p.height || x.before != 0 || y.before != 0 || x.picture_start != 0 ||
      y.picture_start != 0)
    return {};
  if (picture::pack_mode_repacks(arguments_.pack_mode, false, 32, r.source_frame_count)) return {};
  // The window's pitch serves as the row step.
  return InPlaceTarget{r.output_buffer, intptr_t(r.output_pitch)};
}

// The first call reads one source frame. Later calls read until more source frames have been read
// than the source position of the output frame being produced. For example, at 30/1 to 15/1,
// output frame 2 has wanted = 2, so source frames 2 and 3 are read and every second frame is
// shown. At 15/1 to 30/1, wanted stays below the count, nothing is read and the frame repeats.
bool FrameReader::advance(const palette::PictureArguments& arguments) {
  GFile& r = *record_;
  last_palette_changed_ = false;
  if (!no_more_frames_) {
    if (r.source_frames_read == 0) {
      read_source_frame(arguments);
    } else {
      const uint64_t wanted = output_to_source(r.output_frames_delivered, input_rate_, output_rate_);
      while (!no_more_frames_ && r.source_frames_read < r.source_frame_count && r.source_frames_read <= wanted)
        read_source_frame(arguments);
    }
  }
  // The output count advances even when nothing is read, so the output ends at output_frame_count.
  // It saturates at UINT32_MAX.
  if (r.output_frames_delivered < UINT32_MAX) ++r.output_frames_delivered;
  if (r.output_frames_delivered >= r.output_frame_count) no_more_frames_ = true;
  return true;
}

// Sends a progress text before each frame, and a nonzero answer cancels with 0 before anything is
// read. For example, with first index 0 and 300 frames at 30/1 to 15/1, the first text reads frame
// 1 of 150.
int32_t FrameReader::get(const palette::PictureArguments& arguments) {
  GFile& r = *record_;
  if (arguments_.callback != nullptr) {
    const uint64_t k = source_to_output(uint64_t{first_index_} + r.source_frames_read, input_rate_, output_rate_) + 1;
    const uint64_t n = source_to_output(uint64_t{first_index_} + r.source_frame_count, input_rate_, output_rate_);
    char text[128];
    std::snprintf(text, sizeof text, "%s frame %li of %li...", arguments_.status_prefix.c_str(), clamp_long(k),
                  clamp_long(n));
    if (arguments_.callback(text, VIDKIT_PROGRESS) != 0) return 0;
  }
  if (ahead_) {
    // A frame already read ahead is delivered without advancing again.
    ahead_ = false;  // a frame read ahead for analysis is delivered now
  } else {
    // Setting delivering_ around advance lets in_place_target offer the window for direct writes.
    delivering_ = true;
    advance(arguments);
    delivering_ = false;
  }
  if (r.true_colour_output) {
    deliver_true_colour();
    return 1;
  }
  palette::DeliveredFrame delivered;
  delivered.picture = frame();
  // Pictures above 8 bits reach the palette choice as 32-bit.
  delivered.source_bits = delivered.picture.bits > 8 ? 32 : int32_t(r.source_bits);
  delivered.source_palette_changed = last_palette_changed_;
  palette::OutputFrame output;
  output.window = r.output_buffer;
  output.row_step = ptrdiff_t(r.output_pitch);
  output.placement = placement_;
  output.palette_rgb = &r.output_palette[0][0];
  // Before any picture exists, the palette choice gets null pixels.
  if (!have_picture_) delivered.picture.pixels = nullptr;
  return palette_choice_.deliver(*this, palette_options_, arguments_.callback, delivered, output, arguments) ? 1 : 0;
}

// Copies the visible rectangle into the window at the placement's offsets, 4 bytes per pixel.
// 32-bit pixels have their top byte cleared unless alpha is kept, and other depths go through the
// row fetcher with the source palette.
void FrameReader::deliver_true_colour() {
  GFile& r = *record_;
  if (!have_picture_ || visible_.start == nullptr) return;
  if (in_place_ && visible_.start == r.output_buffer) return;  // the kind wrote the frame where it belongs
  const picture::FetchRow fetch = picture::fetch_row_for(visible_.bits);
  // A depth without a fetcher leaves the window unchanged.
  if (fetch == nullptr) return;
  const bool clear_alpha = visible_.bits == 32 && !r.keep_alpha;
  for (int32_t y = 0; y < visible_.height; ++y) {
    uint8_t* row = r.output_buffer + size_t(placement_.top_offset + y) * r.output_pitch + size_t(placement_.left_offset) * 4;
    uint32_t* out = reinterpret_cast<uint32_t*>(row);
    const uint8_t* in = visible_.row(y);
    if (clear_alpha) {
      for (int32_t x = 0; x < visible_.width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, in + size_t(x) * 4, 4);
        out[x] = pixel & 0x00FFFFFFu;
      }
    } else {
      fetch(in, visible_.palette, visible_.width, out);
    }
  }
}

// The visible rectangle as the palette code sees it: zero size when there are no pixels, and a
// palette only for 8 bits or fewer.
palette::PictureView FrameReader::frame() const {
  palette::PictureView view;
  view.pixels = visible_.start;
  view.row_step = visible_.row_step;
  view.width = visible_.start != nullptr ? visible_.width : 0;
  view.height = visible_.start != nullptr ? visible_.height : 0;
  view.bits = visible_.bits;
  view.palette_rgb = visible_.bits <= 8 ? source_palette_ : nullptr;
  return view;
}

// Advances once and marks the frame for the next get. Repeated calls do not advance further, and
// the call returns false only at the end.
bool FrameReader::read_ahead(const palette::PictureArguments& arguments) {
  if (ahead_) return true;
  if (no_more_frames_) return false;
  advance(arguments);
  ahead_ = true;
  return true;
}

// The output number of the range's first frame plus the frames delivered so far, capped at
// 0x7FFFFFFF.
int32_t FrameReader::current_frame_number() const {
  return int32_t(clamp_long(source_to_output(first_index_, input_rate_, output_rate_) + record_->output_frames_delivered));
}

int32_t FrameReader::last_frame_number() const {
  return int32_t(clamp_long(
      source_to_output(uint64_t{first_index_} + record_->source_frame_count, input_rate_, output_rate_)));
}

// Opens a second reader, either on the palette file (with flag value 1, pack mode 2, and zero
// size, window and range arguments) or on the same input with the same arguments. The status
// prefix differs in both cases. The result is null when that open fails.
palette::FrameSource* FrameReader::open_analysis_reader() {
  const OpenArguments& a = arguments_;
  GFile* reader;
  if (!a.palette_file.empty()) {
    reader = GFileOpen(a.palette_file.c_str(), 1, a.input_rate_numerator, a.input_rate_denominator,
                       a.output_rate_numerator, a.output_rate_denominator, 0, 0, 0, 0, 0, 0, 0, 0,
                       a.frames_to_analyse, a.first_palette_index, a.palette_colour_count, 0, a.reserve_mode, 2,
                       nullptr, "Analyzing colors in", a.callback);
  } else {
    reader = GFileOpen(a.name.c_str(), a.flags, a.input_rate_numerator, a.input_rate_denominator,
                       a.output_rate_numerator, a.output_rate_denominator, a.width_code, a.height_code, a.x, a.y,
                       a.frame_width, a.frame_height, a.first_frame, a.last_frame, a.frames_to_analyse,
                       a.first_palette_index, a.palette_colour_count, a.alternation_step, a.reserve_mode,
                       a.pack_mode, nullptr, "Analyzing colors in", a.callback);
  }
  return frame_reader_of(reader);
}

// Closes through the reader's record, and null is ignored.
void FrameReader::close_analysis_reader(palette::FrameSource* reader) {
  FrameReader* frame_reader = static_cast<FrameReader*>(reader);
  if (frame_reader != nullptr) GFileClose(frame_reader->record_);
}

// Returns to the state before the first get: counters, flags, both palettes and the window are
// cleared, and the source is reset. Because first_read_done_ is false, the next read positions the
// source with start_at again. The recorded placement is kept.
void FrameReader::reset() {
  GFile& r = *record_;
  r.source_frames_read = 0;
  r.output_frames_delivered = 0;
  no_more_frames_ = false;
  first_read_done_ = false;
  ahead_ = false;
  last_palette_changed_ = false;
  have_picture_ = false;
  palette_choice_.reset(*this);
  std::memset(source_palette_, 0, sizeof source_palette_);
  std::memset(r.output_palette, 0, sizeof r.output_palette);
  std::memset(r.output_buffer, 0, size_t(r.output_pitch) * r.frame_height);
  source_->reset();
}

// Delegates to the palette search with this reader as the frame source and the clamped colour
// range.
int32_t FrameReader::best_palette(uint8_t* palette_rgb, const palette::PreviousFrame* previous,
                                  const palette::PictureArguments& arguments) {
  return int32_t(palette::best_palette(*this, palette_rgb, palette_options_.range, previous, arguments));
}

// The record's private_state holds its FrameReader.
FrameReader* frame_reader_of(GFile* file) {
  return file != nullptr ? static_cast<FrameReader*>(file->private_state) : nullptr;
}

// The record is allocated and zeroed, and file_size is preset so finish_open asks the file system
// only when it is 0. If the reader cannot be allocated, the bare record is freed. If finish_open
// fails, the record, already linked to its reader, goes through GFileClose.
GFile* open_frame_reader(std::unique_ptr<SourceReader> source, const OpenArguments& arguments, bool list,
                         uint64_t file_size) {
  if (source == nullptr) return nullptr;
  GFile* record = static_cast<GFile*>(utilmalloc(sizeof(GFile)));
  if (record == nullptr) {
    send_text(arguments.callback, "Out of memory", VIDKIT_ERROR);
    return nullptr;
  }
  std::memset(record, 0, sizeof(GFile));
  record->file_size = file_size;
  FrameReader* reader = new (std::nothrow) FrameReader(record, std::move(source), arguments, list);
  if (reader == nullptr) {
    utilfree(record);
    send_text(arguments.callback, "Out of memory", VIDKIT_ERROR);
    return nullptr;
  }
  record->private_state = reader;
  if (!reader->finish_open()) {
    GFileClose(record);
    return nullptr;
  }
  return record;
}

// Entries without a reader count as not advanced.
bool ListEntryAccess::advance(GFile* entry, const palette::PictureArguments& arguments) {
  FrameReader* reader = frame_reader_of(entry);
  return reader != nullptr && reader->advance(arguments);
}

picture::PictureView ListEntryAccess::current_picture(GFile* entry) {
  FrameReader* reader = frame_reader_of(entry);
  // An entry gives an empty view until it has a picture.
  if (reader == nullptr || !reader->have_picture_) return {};
  return reader->current_;
}

bool ListEntryAccess::palette_changed(GFile* entry) {
  FrameReader* reader = frame_reader_of(entry);
  return reader != nullptr && reader->last_palette_changed_;
}

bool ListEntryAccess::no_more_frames(GFile* entry) {
  FrameReader* reader = frame_reader_of(entry);
  // An entry without a reader counts as ended.
  return reader == nullptr || reader->no_more_frames_;
}

}  // namespace vidkit::frames

// The record tools read: its layout on 32-bit Windows is part of the interface.
#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(GFile, format_text) == 128);
// These are byte offsets for 32-bit x86 Windows. Adding, removing or resizing GFile fields ahead
// of any listed one changes its offset and fails these checks.
static_assert(offsetof(GFile, true_colour_output) == 256);
static_assert(offsetof(GFile, format_code) == 264);
static_assert(offsetof(GFile, frame_width) == 268);
static_assert(offsetof(GFile, open_flags) == 292);
static_assert(offsetof(GFile, frame_rate_code) == 296);
static_assert(offsetof(GFile, source_frame_count) == 324);
static_assert(offsetof(GFile, output_frame_count) == 332);
static_assert(offsetof(GFile, scaled_width) == 340);
static_assert(offsetof(GFile, requested_width) == 348);
static_assert(offsetof(GFile, resamplers) == 356);
static_assert(offsetof(GFile, filter_kind) == 364);
static_assert(offsetof(GFile, work_buffers) == 368);
static_assert(offsetof(GFile, picture_start) == 376);
static_assert(offsetof(GFile, source_bits) == 380);
static_assert(offsetof(GFile, output_buffer) == 392);
static_assert(offsetof(GFile, output_pitch) == 396);
static_assert(offsetof(GFile, frame_data_size) == 400);
static_assert(offsetof(GFile, file_size) == 408);
static_assert(offsetof(GFile, total_frames) == 416);
static_assert(offsetof(GFile, output_palette) == 420);
static_assert(offsetof(GFile, private_state) == 1188);
#endif
