// The frame reader's Skarn movies: 8-bit pictures decoded into the kind's own buffer, the movie's
// palette with every picture. Skarn movies cannot seek, so leading frames are decoded and dropped.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "vidkit/input/frame_reader/kinds/movie_sources.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"

namespace vidkit::frames {

namespace {

using skarn::SkarnMovie;

constexpr size_t kPaletteBytes = 256 * 3;
// Pictures beyond this size in either direction could not go through the picture chain anyway.
constexpr uint32_t kLargestSide = 32768;

MovieDecodeHook g_decode_hook = nullptr;

struct DecodeCall {
  SkarnMovie* movie;
  CrashKind kind;
};

void decode_guarded_body(void* context) {
  const DecodeCall* call = static_cast<const DecodeCall*>(context);
  if (g_decode_hook) g_decode_hook(call->kind);
  skarn::SkarnDecodeFrame(call->movie);
}

// The header's frame rate: > 0 milliseconds per frame, < 0 minus 10-microsecond units, 0 none
// (a rate of 0 frames per second, which the frame reader replaces).
void skarn_rate(int32_t frame_rate, int32_t* numerator, int32_t* denominator) {
  uint64_t top, bottom;
  if (frame_rate < 0) {
    top = 100000;
    bottom = uint64_t{0} - static_cast<uint64_t>(int64_t{frame_rate});
  } else if (frame_rate > 0) {
    top = 1000;
    bottom = static_cast<uint64_t>(frame_rate);
  } else {
    *numerator = 0;
    *denominator = 1;
    return;
  }
  uint64_t common = std::gcd(top, bottom);
  *numerator = static_cast<int32_t>(top / common);
  *denominator = static_cast<int32_t>(bottom / common);  // at most 2^31 / 32 after reducing
}

class SkarnSource final : public SourceReader {
 public:
  SkarnSource(SkarnMovie* movie, const std::string& opened_name, FileHandle owned_file)
      : movie_(movie), owned_file_(owned_file) {
    const skarn::SkarnHeader& header = movie->header;
    properties_.format_code = GFILE_SKARN;
    properties_.format_text = "Skarn";
    properties_.opened_name = opened_name;
    properties_.width = static_cast<int32_t>(header.width);
    properties_.height = static_cast<int32_t>(header.height);
    properties_.bits = 8;
    skarn_rate(header.frame_rate, &properties_.rate_numerator, &properties_.rate_denominator);
    properties_.frame_count = header.frame_count;
    properties_.has_sound = std::any_of(std::begin(header.track_descriptors), std::end(header.track_descriptors),
                                        [](uint32_t descriptor) { return descriptor != 0; });
  }

  ~SkarnSource() override {
    skarn::SkarnClose(movie_);
    if (owned_file_ != kNoFile) platform_file_ops().close(owned_file_);
  }

  void start_at(uint32_t first_index, SkipProgress& progress) override {
    ensure_output();
    for (uint32_t i = 0; i < first_index; ++i) {
      progress.skipping(i);
      CrashReport crash = decode(CrashKind::SkarnSkipping);
      skarn::SkarnAdvanceFrame(movie_);
      if (crash.guard != GuardResult::Completed) progress.crashed(crash);
    }
  }

  ReadOutcome read_frame(SourceFrame* frame) override {
    ensure_output();
    ReadOutcome outcome;
    uint32_t data_size = movie_->current_frame_size;
    outcome.crash = decode(CrashKind::SkarnReading);
    outcome.crash.send_crash_text = false;
    // The palette as the decoded frame left it (the next frame's palette part is applied by the
    // advance). Taken every time: palette changes are keyed to frame numbers, and a loop may
    // bring other colours under a number already reported.
    std::memcpy(palette_, movie_->palette, kPaletteBytes);
    skarn::SkarnAdvanceFrame(movie_);

    frame->picture.start = pixels_.data();
    frame->picture.row_step = properties_.width;
    frame->picture.bits = 8;
    frame->picture.palette = palette_;
    frame->picture.width = properties_.width;
    frame->picture.height = properties_.height;
    frame->brings_palette = true;
    frame->palette_changed = first_read_;
    frame->data_size = data_size;
    first_read_ = false;
    return outcome;
  }

  void reset() override {
    if (movie_->current_frame != 0 && !movie_->read_error) skarn::SkarnSeekFrame(movie_, 0);
    // Skip blocks keep what the buffer holds: after a reset frame 0 shows what it showed at open.
    std::fill(pixels_.begin(), pixels_.end(), 0);
    first_read_ = true;
  }

 private:
  void ensure_output() {
    if (output_set_) return;
    output_set_ = true;
    uint32_t width = movie_->header.width, height = movie_->header.height;
    pixels_.assign(size_t{width} * height, 0);
    skarn::SkarnSetOutput(movie_, 0, 0, width, height, pixels_.data());
  }

  CrashReport decode(CrashKind kind) {
    DecodeCall call{movie_, kind};
    CrashReport crash;
    crash.kind = kind;
    crash.guard = guarded_call(kind, decode_guarded_body, &call);
    return crash;
  }

  SkarnMovie* movie_;
  FileHandle owned_file_;
  std::vector<uint8_t> pixels_;
  uint8_t palette_[kPaletteBytes] = {};
  bool output_set_ = false;
  bool first_read_ = true;
};

}  // namespace

std::unique_ptr<SourceReader> make_skarn_source(SkarnMovie* movie, const std::string& opened_name,
                                                FileHandle owned_file) {
  const skarn::SkarnHeader& header = movie->header;
  if (header.width == 0 || header.height == 0 || header.width > kLargestSide || header.height > kLargestSide) {
    skarn::SkarnClose(movie);
    if (owned_file != kNoFile) platform_file_ops().close(owned_file);
    return nullptr;
  }
  return std::make_unique<SkarnSource>(movie, opened_name, owned_file);
}

void set_movie_decode_hook_for_testing(MovieDecodeHook hook) { g_decode_hook = hook; }

MovieDecodeHook movie_decode_hook() { return g_decode_hook; }

KindOpen open_skarn_kind(const OpenRequest& request) {
  KindOpen result;
  std::string name = with_extension(request.name, ".skn");
  SkarnMovie* movie = skarn::SkarnOpen(name.c_str(), 0, 0);
  if (!movie) return result;
  result.reader = make_skarn_source(movie, name, kNoFile);
  if (result.reader) result.outcome = OpenOutcome::kOpened;
  return result;
}

}  // namespace vidkit::frames
