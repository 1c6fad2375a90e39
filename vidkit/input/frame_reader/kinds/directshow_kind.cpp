// The frame reader's DirectShow media: any file a DirectShow source filter opens (".wmv"
// appended to names without an extension), through the platform's DirectShow picture reader.
// Builds without DirectShow open nothing. Every call into the reader runs under the crash guard.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "vidkit/input/frame_reader/kinds/avi_kind.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/platform/media_types/directshow_ops.h"

namespace vidkit::frames {

namespace {

// The open step's inputs and its result. reader is set to null before the guarded call, so a guard
// that completes without assigning it still reads as a failed open.
struct OpenStep {
  const media::DirectShowOps* ops;
  const char* name;
  DirectShowPictureReader* reader;
};
void open_step(void* context) {
  auto* step = static_cast<OpenStep*>(context);
  step->reader = step->ops->open_pictures(step->name);
}

// delivered holds the reader's fetch result; read_frame treats 0 as the end of the stream and
// looks at it only when the guard completed.
struct FetchStep {
  const media::DirectShowOps* ops;
  DirectShowPictureReader* reader;
  int delivered;
};
void fetch_step(void* context) {
  auto* step = static_cast<FetchStep*>(context);
  step->delivered = step->ops->fetch_frame(step->reader);
}

struct CloseStep {
  const media::DirectShowOps* ops;
  DirectShowPictureReader* reader;
};
void close_step(void* context) {
  auto* step = static_cast<CloseStep*>(context);
  step->ops->close_pictures(step->reader);
}

// Each fetched picture is copied into picture_, so a crash can deliver the last good picture
// again. start_at and reset only record a position, and the reader's next_frame is set from it on
// the next read.
class DirectShowSource final : public SourceReader {
 public:
  explicit DirectShowSource(const media::DirectShowOps* ops) : ops_(ops) {}
  ~DirectShowSource() override {
    // A crash while closing is swallowed; what the graph held is left behind.
    if (reader_) {
      CloseStep step{ops_, reader_};
      guarded_call(CrashKind::DirectShow, close_step, &step);
    }
  }

  bool open(const OpenRequest& request);
  // No skipping happens here, so progress gets no calls; the reader is moved by next_frame on the
  // first read.
  void start_at(uint32_t first_index, SkipProgress&) override { first_index_ = first_index; first_read_ = true; }
  ReadOutcome read_frame(SourceFrame* frame) override;
  void reset() override { first_read_ = true; first_index_ = 0; }

 private:
  bool take_picture();

  const media::DirectShowOps* ops_;
  DirectShowPictureReader* reader_ = nullptr;
  bool first_read_ = true;
  uint32_t first_index_ = 0;
  // The last picture delivered, rows as the reader stores them (1- and 4-bit pictures expanded to
  // a byte a pixel); black until the first frame. A crash delivers it again.
  std::vector<uint8_t> picture_;
  size_t row_bytes_ = 0;
  // true before any picture: the black picture_ is shown from its last row with a negative step.
  bool bottom_up_ = true;
  int32_t width_ = 0, height_ = 0, bits_ = 24;
  // Filled from each reader palette entry with its three bytes reversed.
  uint8_t palette_[256 * 3] = {};
};

bool DirectShowSource::open(const OpenRequest& request) {
  std::string name = with_extension(request.name, ".wmv");
  OpenStep step{ops_, name.c_str(), nullptr};
  if (guarded_call(CrashKind::DirectShow, open_step, &step) != GuardResult::Completed || step.reader == nullptr)
    return false;
  reader_ = step.reader;
  SourceProperties& p = properties_;
  p.format_code = GFILE_DIRECTSHOW;
  p.format_text = "DirectShow";
  p.opened_name = name;
  p.width = int32_t(reader_->width);
  p.height = int32_t(reader_->height);
  // Pictures of 8 bits or fewer are reported as 8, because 1- and 4-bit rows are expanded to one
  // byte a pixel.
  p.bits = reader_->bits <= 8 ? 8 : int32_t(reader_->bits);
  // The rates are capped at INT32_MAX so they fit the signed property fields.
  p.rate_numerator = int32_t(std::min<uint32_t>(reader_->rate_numerator, INT32_MAX));
  p.rate_denominator = int32_t(std::min<uint32_t>(reader_->rate_denominator, INT32_MAX));
  p.frame_count = reader_->frame_count;
  p.has_sound = reader_->has_sound != 0;
  p.has_alpha = reader_->has_alpha != 0;
  width_ = p.width;
  height_ = p.height;
  bits_ = p.bits;
  // Rows are padded to a multiple of 4 bytes: width 101 at 24 bits is 303 bytes, and (303 + 3) &
  // ~3 gives 304.
  row_bytes_ = (size_t(width_) * size_t(bits_) / 8 + 3) & ~size_t{3};
  try {
    // Zero-filled, so a crash on the first read delivers black.
    picture_.assign(row_bytes_ * size_t(height_), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The reader's picture copied into ours; its size may have changed with the stream's format.
bool DirectShowSource::take_picture() {
  const DirectShowPictureReader& r = *reader_;
  // With no pixels or an empty size, the previous picture is kept and the call still reports
  // success.
  if (r.pixels == nullptr || r.width == 0 || r.height == 0) return true;
  const int32_t width = int32_t(r.width), height = int32_t(r.height);
  const int32_t bits = r.bits <= 8 ? 8 : int32_t(r.bits);
  const size_t row_bytes = (size_t(width) * size_t(bits) / 8 + 3) & ~size_t{3};
  try {
    // The fields are updated only after the resize succeeds; on bad_alloc the old picture and
    // sizes stay consistent.
    picture_.resize(row_bytes * size_t(height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  width_ = width;
  height_ = height;
  bits_ = bits;
  row_bytes_ = row_bytes;
  bottom_up_ = r.row_step < 0;
  // The reader's stride is negated in 64 bits. Rows are copied in address order, so picture_ keeps
  // the reader's row order, and bottom_up_ records it.
  const size_t source_step = size_t(r.row_step < 0 ? -int64_t(r.row_step) : int64_t(r.row_step));
  // Only the shorter of our padded row and the reader's stride is copied; any remaining bytes keep
  // what picture_ held.
  const size_t copied = std::min(row_bytes, source_step);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = r.pixels + size_t(y) * source_step;
    uint8_t* destination = picture_.data() + size_t(y) * row_bytes;
    // The reader's own bit count (1 or 4) picks the expansion; 8 bits and above are copied as
    // bytes.
    if (r.bits < 8) {
      expand_indexed_row(source, r.bits, width, destination);
    } else {
      std::memcpy(destination, source, copied);
    }
  }
  if (r.bits <= 8)
    for (int i = 0; i < 256; ++i) {
      palette_[3 * i] = r.palette[i][2];
      palette_[3 * i + 1] = r.palette[i][1];
      palette_[3 * i + 2] = r.palette[i][0];
    }
  return true;
}

ReadOutcome DirectShowSource::read_frame(SourceFrame* frame) {
  ReadOutcome outcome;
  if (first_read_) {
    reader_->next_frame = first_index_;
    first_read_ = false;
  }
  FetchStep step{ops_, reader_, 0};
  GuardResult guard = guarded_call(CrashKind::DirectShow, fetch_step, &step);
  // At least 1, so the crash estimate below never divides by zero.
  const uint32_t count = std::max(properties_.frame_count, 1u);
  if (guard == GuardResult::Completed) {
    take_picture();
    // At the end the last taken picture is still delivered.
    outcome.ended = step.delivered == 0;
    frame->data_size = reader_->stored_size;
  } else {
    outcome.crash.guard = guard;
    outcome.crash.kind = CrashKind::DirectShow;
    // After a crash the size is estimated as file size over frame count: 10,000,000 bytes over 250
    // frames gives 40,000, capped at UINT32_MAX.
    frame->data_size = uint32_t(std::min<uint64_t>(reader_->file_size / count, UINT32_MAX));
  }
  picture::PictureView& view = frame->picture;
  view.width = width_;
  view.height = height_;
  view.bits = bits_;
  view.row_step = bottom_up_ ? -intptr_t(row_bytes_) : intptr_t(row_bytes_);
  // A bottom-up picture starts at its last row: with 304-byte rows and a height of 2, start is
  // offset 304 and the step is -304.
  view.start = picture_.data() + (bottom_up_ ? row_bytes_ * size_t(height_ - 1) : 0);
  view.palette = bits_ == 8 ? palette_ : nullptr;
  frame->brings_palette = bits_ == 8;
  frame->palette_changed = false;
  return outcome;
}

}  // namespace

KindOpen open_directshow_kind(const OpenRequest& request) {
  KindOpen result;
  // A null table means no DirectShow in this build; the default result means not opened.
  const media::DirectShowOps* ops = media::directshow_ops();
  if (ops == nullptr) return result;
  std::unique_ptr<DirectShowSource> source(new (std::nothrow) DirectShowSource(ops));
  if (!source || !source->open(request)) return result;
  result.outcome = OpenOutcome::kOpened;
  result.reader = std::move(source);
  return result;
}

}  // namespace vidkit::frames
