// The frame reader's FLIC animations: the FLIC reader decodes into an 8-bit buffer of its row
// step x buffer height, which is delivered whole (margins at index 0). FLICs cannot seek, so
// leading frames are decoded and dropped.
#include <cstring>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/vidkit.h"

namespace vidkit::frames {
namespace {

class FlicKind final : public SourceReader {
 public:
  explicit FlicKind(QELFlic* flic) : flic_(flic) {
    properties_.format_code = GFILE_FLIC;
    properties_.format_text = "Flic";
    if (const char* name = QELFlicGetName(flic, nullptr)) properties_.opened_name = name;
    properties_.width = static_cast<int32_t>(flic->row_step);
    properties_.height = static_cast<int32_t>(flic->buffer_height);
    properties_.bits = 8;
    const int32_t t = flic->frame_time_code;
    if (t < 0) {
      properties_.rate_numerator = 100000;
      properties_.rate_denominator = -t;
    } else {
      properties_.rate_numerator = 1000;
      properties_.rate_denominator = t;  // 0: not positive, the frame reader's default applies
    }
    properties_.frame_count = flic->frame_count;
  }
  ~FlicKind() override {
    QELFlicClose(flic_);
    utilfree(buffer_);
  }

  void start_at(uint32_t first_index, SkipProgress& progress) override {
    if (!ensure_buffer()) return;
    for (uint32_t i = 0; i < first_index; ++i) {
      progress.skipping(i);
      QELFlicGetNext(flic_, buffer_);
    }
  }

  ReadOutcome read_frame(SourceFrame* frame) override {
    ReadOutcome outcome;
    if (!ensure_buffer()) {
      outcome.ended = true;
      return outcome;
    }
    const uint32_t result = QELFlicGetNext(flic_, buffer_);
    frame->picture.start = buffer_;
    frame->picture.row_step = flic_->row_step;
    frame->picture.bits = 8;
    frame->picture.palette = flic_->palette;
    frame->picture.width = static_cast<int32_t>(flic_->row_step);
    frame->picture.height = static_cast<int32_t>(flic_->buffer_height);
    frame->brings_palette = (result & 2) != 0 || first_read_;
    frame->palette_changed = first_read_;
    frame->data_size = flic_->frame_data_size;
    first_read_ = false;
    return outcome;
  }

  void reset() override {
    if (ensure_buffer()) QELFlicGoto(flic_, 0, buffer_);
    first_read_ = true;
  }

 private:
  // The picture buffer, allocated on first use.
  bool ensure_buffer() {
    if (buffer_) return true;
    const uint32_t bytes = flic_->row_step * flic_->buffer_height;
    buffer_ = static_cast<uint8_t*>(utilmalloc(bytes));
    if (buffer_) std::memset(buffer_, 0, bytes);
    return buffer_ != nullptr;
  }

  QELFlic* flic_;
  uint8_t* buffer_ = nullptr;
  bool first_read_ = true;
};

}  // namespace

KindOpen open_flic_kind(const OpenRequest& request) {
  KindOpen open;
  QELFlic* flic = QELFlicOpen(request.name.c_str());
  if (!flic) return open;
  open.outcome = OpenOutcome::kOpened;
  open.reader = std::make_unique<FlicKind>(flic);
  return open;
}

}  // namespace vidkit::frames
