// The frame reader's RLA images: one 32-bit picture, the auxiliary panels to the right of it,
// decoded under the crash guard. A decode goes into a second buffer that becomes the picture
// only when it completes, so a crash leaves the picture as it was (black before the first).
#include "vidkit/input/frame_reader/kinds/rla_kind.h"

#include <new>
#include <utility>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/rla/rla_reader.h"

namespace vidkit::frames {

namespace {

// Test probe set by set_rla_decode_probe_for_testing and run inside the guarded decode; null for
// none.
void (*g_decode_probe)() = nullptr;

// What the guarded decode needs, with nothing that has a destructor.
struct DecodeCall {
  const rla::RlaLayout* layout;
  const uint32_t* offsets;
  const uint8_t* data;
  size_t data_size;
  uint8_t* picture;
  intptr_t row_step;
  uint8_t* scratch;
};

void run_decode(void* context) {
  const DecodeCall& call = *static_cast<const DecodeCall*>(context);
  // The probe runs before the decode, so a fault a test raises there is caught by the guard before
  // any picture bytes are written.
  if (g_decode_probe) g_decode_probe();
  rla::decode_rla(*call.layout, call.offsets, call.data, call.data_size, call.picture, call.row_step, call.scratch);
}

// A single still: every read fetches the line data and decodes the whole image again, so start_at
// and reset have nothing to do.
class RlaSource final : public SourceReader {
 public:
  RlaSource(std::unique_ptr<rla::RlaReader> reader, const std::string& name) : reader_(std::move(reader)) {
    const rla::RlaLayout& layout = reader_->layout();
    // Four bytes a pixel across the picture width, which includes the auxiliary panels: a width of
    // 640 gives 2560 bytes.
    row_step_ = intptr_t{layout.picture_width()} * 4;
    properties_.format_code = GFILE_RLA;
    properties_.format_text = "RLA still image";
    properties_.opened_name = name;
    properties_.width = layout.picture_width();
    properties_.height = layout.height;
    properties_.bits = 32;
    // A fixed 15/1 rate and one frame, since the image is a still.
    properties_.rate_numerator = 15;
    properties_.rate_denominator = 1;
    properties_.frame_count = 1;
    properties_.has_alpha = true;
  }

  bool allocate() {
    const size_t bytes = size_t(row_step_) * size_t(reader_->layout().height);
    // picture_ is zeroed, so it is black before the first decode. work_ is not zeroed, because it
    // is shown only after a completed decode has been swapped in.
    picture_.reset(new (std::nothrow) uint8_t[bytes]());
    work_.reset(new (std::nothrow) uint8_t[bytes]);
    scratch_.reset(new (std::nothrow) uint8_t[rla::rla_scratch_bytes(reader_->layout()) + 1]);
    // If any buffer fails, the open fails; the ones already allocated are freed with the source.
    return picture_ && work_ && scratch_;
  }

  void start_at(uint32_t, SkipProgress&) override {}

  ReadOutcome read_frame(SourceFrame* frame) override {
    ReadOutcome outcome;
    rla::RlaLineData data;
    // When the line data cannot be read, nothing is decoded, the previous picture is delivered,
    // and the crash report keeps its defaults.
    if (reader_->read_line_data(&data)) {
      DecodeCall call{&reader_->layout(), reader_->offsets(), data.bytes.get(), data.size,
                      work_.get(),        row_step_,          scratch_.get()};
      outcome.crash.kind = CrashKind::Rla;
      outcome.crash.guard = guarded_call(CrashKind::Rla, run_decode, &call);
      // Only a completed decode becomes the picture. After a crash, work_ holds a partial result
      // that the next decode overwrites.
      if (outcome.crash.guard == GuardResult::Completed) std::swap(picture_, work_);
    }
    const rla::RlaLayout& layout = reader_->layout();
    frame->picture = {picture_.get(), row_step_, 32, nullptr, layout.picture_width(), layout.height};
    frame->brings_palette = false;
    frame->palette_changed = false;
    const uint64_t size = reader_->data_size();
    // The byte count is capped to fit the 32-bit data_size field.
    frame->data_size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    return outcome;
  }

  void reset() override {}

 private:
  std::unique_ptr<rla::RlaReader> reader_;
  std::unique_ptr<uint8_t[]> picture_, work_, scratch_;
  intptr_t row_step_ = 0;
};

}  // namespace

void set_rla_decode_probe_for_testing(void (*probe)()) { g_decode_probe = probe; }

KindOpen open_rla_kind(const OpenRequest& request) {
  // ".rla" is appended only to names without an extension.
  const std::string name = with_extension(request.name, ".rla");
  std::unique_ptr<rla::RlaReader> reader = rla::RlaReader::open(platform_file_ops(), name.c_str());
  if (!reader) return {};
  auto source = std::make_unique<RlaSource>(std::move(reader), name);
  // If allocation fails, an empty result is returned, and the reader is destroyed along with the
  // source.
  if (!source->allocate()) return {};
  KindOpen result;
  result.outcome = OpenOutcome::kOpened;
  result.reader = std::move(source);
  return result;
}

}  // namespace vidkit::frames
