// The frame reader's QuickTime media, read through our QuickTime picture reader. The reader is
// told the first index once after open and after every reset; every call into it runs under the
// crash guard, and a crash delivers the last good picture again.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/util/file_ops.h"

namespace vidkit::frames {
namespace {

uint64_t measured_file_size(const std::string& name) {
  const FileOps& files = platform_file_ops();
  FileHandle handle = files.open(files.context, name.c_str(), FileOpenKind::kReadOnly);
  if (handle == kNoFile) return 0;
  uint64_t size = 0;
  if (!files.size(handle, &size)) size = 0;
  files.close(handle);
  return size;
}

uint32_t clamp_to_u32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); }

// The guarded steps hold nothing with a destructor: a crash leaves them without unwinding.
struct OpenStep {
  const char* name;
  int32_t rate_numerator;
  int32_t rate_denominator;
  VidkitMessageCallback callback;
  QTFile* file;
};

void open_step(void* context) {
  auto* step = static_cast<OpenStep*>(context);
  step->file = QTFileOpen(step->name, step->rate_numerator, step->rate_denominator, step->callback);
}

struct ReadStep {
  QTFile* file;
  bool go_to;
  uint32_t index;
  int32_t result;
};

void read_step(void* context) {
  auto* step = static_cast<ReadStep*>(context);
  if (step->go_to) QTFileGoto(step->file, step->index);
  step->result = QTFileGet(step->file);
}

void close_step(void* context) { QTFileClose(static_cast<QTFile*>(context)); }

class QuickTimeSource final : public SourceReader {
 public:
  ~QuickTimeSource() override {
    // A crash while closing is swallowed; what QuickTime held is left behind.
    if (file_) guarded_call(CrashKind::QuickTime, close_step, file_);
  }

  bool open(const OpenRequest& request);
  void start_at(uint32_t first_index, SkipProgress&) override {
    next_index_ = first_index;
    go_to_next_ = true;
  }
  ReadOutcome read_frame(SourceFrame* frame) override;
  void reset() override {
    next_index_ = 0;
    go_to_next_ = true;
  }

 private:
  QTFile* file_ = nullptr;
  uint32_t next_index_ = 0;
  // The reader is told where to go after open, reset and a crash (which leaves its position
  // unknown); otherwise it moves on by itself.
  bool go_to_next_ = true;
  uint64_t file_size_ = 0;
  size_t row_bytes_ = 0;
  // The last good picture, top row first; black until the first frame.
  std::vector<uint8_t> picture_;
};

bool QuickTimeSource::open(const OpenRequest& request) {
  if (!file_exists(request.name)) return false;
  OpenStep step{request.name.c_str(), request.input_rate_numerator, request.input_rate_denominator, request.callback,
                nullptr};
  if (guarded_call(CrashKind::QuickTime, open_step, &step) != GuardResult::Completed) return false;
  file_ = step.file;
  if (!file_) return false;
  const QTFile& qt = *file_;
  if (qt.width == 0 || qt.height == 0 || qt.width > INT32_MAX || qt.height > INT32_MAX || qt.bits != 32 ||
      !qt.pixels || qt.row_step < int32_t(qt.width * 4))
    return false;
  row_bytes_ = size_t(qt.width) * 4;
  try {
    picture_.assign(row_bytes_ * qt.height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  SourceProperties& p = properties_;
  p.format_code = GFILE_QUICKTIME;
  p.format_text = "QuickTime";
  p.opened_name = request.name;
  p.width = int32_t(qt.width);
  p.height = int32_t(qt.height);
  p.bits = 32;
  p.rate_numerator = qt.rate_numerator > uint32_t(INT32_MAX) ? 0 : int32_t(qt.rate_numerator);
  p.rate_denominator = qt.rate_denominator > uint32_t(INT32_MAX) || qt.rate_denominator == 0
                           ? 1
                           : int32_t(qt.rate_denominator);
  p.frame_count = std::max(qt.frame_count, 1u);
  p.has_sound = qt.has_sound != 0;
  p.has_alpha = qt.has_alpha != 0;
  file_size_ = measured_file_size(request.name);
  return true;
}

ReadOutcome QuickTimeSource::read_frame(SourceFrame* frame) {
  ReadOutcome outcome;
  ReadStep step{file_, go_to_next_, next_index_, 1};
  const GuardResult guard = guarded_call(CrashKind::QuickTime, read_step, &step);
  ++next_index_;
  go_to_next_ = guard != GuardResult::Completed;
  if (guard == GuardResult::Completed && step.result == 0) {
    const QTFile& qt = *file_;
    for (uint32_t y = 0; y < qt.height; ++y)
      std::memcpy(picture_.data() + y * row_bytes_, qt.pixels + size_t(y) * size_t(qt.row_step), row_bytes_);
    frame->data_size = qt.stored_size;
  } else {
    outcome.crash.guard = guard;
    outcome.crash.kind = CrashKind::QuickTime;
    frame->data_size = clamp_to_u32(file_size_ / std::max(properties_.frame_count, 1u));
  }
  picture::PictureView& view = frame->picture;
  view.width = properties_.width;
  view.height = properties_.height;
  view.bits = 32;
  view.row_step = intptr_t(row_bytes_);
  view.start = picture_.data();
  view.palette = nullptr;
  frame->brings_palette = false;
  frame->palette_changed = false;
  return outcome;
}

}  // namespace

KindOpen open_quicktime_kind(const OpenRequest& request) {
  KindOpen result;
  std::unique_ptr<QuickTimeSource> source;
  try {
    source = std::make_unique<QuickTimeSource>();
  } catch (const std::bad_alloc&) {
    return result;
  }
  if (!source->open(request)) return result;
  result.outcome = OpenOutcome::kOpened;
  result.reader = std::move(source);
  return result;
}

}  // namespace vidkit::frames
