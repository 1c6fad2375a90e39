// The frame reader's Zerva movies: vidkit's build of the decoder, read in the caller's thread
// without sound, each frame decoded and copied whole into a 32-bit picture.
#include <cstring>

#include "decoder/core/movie_settings.h"
#include "decoder/core/open_movie.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/zerva/decoder_build.h"

namespace vidkit::frames {
namespace {

constexpr uint32_t kOpenFlags = kZervaNoReadingThread | kZervaAlpha | kZervaUseTracks;
constexpr uint32_t kCopyPixelFormat32 = 5;
constexpr uint32_t kCopyWholePicture = 0x80000000u;

// What the guarded decode touches: plain data only, the guard may jump over destructors.
struct DecodeStep {
  ZervaMovie* movie;
  uint8_t* picture;  // null: decode only (skipping)
  int32_t pitch;
  uint32_t copy_flags;
  uint32_t read_failed;
};

void decode_frame(void* context) {
  DecodeStep& step = *static_cast<DecodeStep*>(context);
  step.read_failed = ZervaDecodeFrame(step.movie);
  if (step.read_failed == 0 && step.picture != nullptr)
    copy_zerva_frame(step.movie, step.picture, step.pitch, step.movie->height, 0, 0, step.copy_flags);
}

class ZervaSource final : public SourceReader {
 public:
  ZervaSource(ZervaMovie* movie, const OpenRequest& request, const std::string& opened_name)
      : movie_(movie), callback_(request.callback) {
    properties_.format_code = GFILE_ZERVA;
    properties_.format_text = "Zerva";
    properties_.opened_name = opened_name;
    properties_.width = int32_t(movie->width);
    properties_.height = int32_t(movie->height);
    properties_.bits = 32;
    properties_.rate_numerator = int32_t(movie->rate_numerator);
    properties_.rate_denominator = int32_t(movie->rate_denominator);
    properties_.frame_count = movie->frame_count;
    properties_.has_alpha = (movie->open_flags & kZervaAlpha) != 0;
    properties_.has_sound = zerva::open_movie_of(movie)->header.track_count > 0;
  }
  ~ZervaSource() override {
    ZervaClose(movie_);
    utilfree(picture_);
  }

  void start_at(uint32_t first_index, SkipProgress& progress) override {
    // The decoder cannot seek without key frames: the frames before the first are decoded and
    // dropped.
    for (uint32_t i = 0; i < first_index && !ended_; ++i) {
      progress.skipping(i);
      DecodeStep step{movie_, nullptr, 0, 0, 0};
      const GuardResult guard = guarded_call(CrashKind::ZervaSkipping, decode_frame, &step);
      if (guard != GuardResult::Completed) progress.crashed({guard, CrashKind::ZervaSkipping, true});
      else if (step.read_failed != 0 || movie_->read_failed != 0) end_on_failed_read();
      ZervaNextFrame(movie_);
    }
  }

  ReadOutcome read_frame(SourceFrame* frame) override {
    ReadOutcome outcome;
    const int32_t pitch = properties_.width * 4;
    if (picture_ == nullptr) {
      const size_t bytes = size_t(pitch) * size_t(properties_.height);
      picture_ = static_cast<uint8_t*>(utilmalloc(uint32_t(bytes)));
      if (picture_ != nullptr) std::memset(picture_, 0, bytes);
    }
    if (picture_ != nullptr && !ended_) {
      DecodeStep step{movie_, picture_, pitch, kCopyPixelFormat32 | (whole_copy_ ? kCopyWholePicture : 0), 0};
      const GuardResult guard = guarded_call(CrashKind::ZervaReading, decode_frame, &step);
      outcome.crash = {guard, CrashKind::ZervaReading, true};
      frame->data_size = zerva::open_movie_of(movie_)->frame_length;
      if (guard == GuardResult::Completed) {
        whole_copy_ = false;
        if (step.read_failed != 0 || movie_->read_failed != 0) end_on_failed_read();
      }
      ZervaNextFrame(movie_);
    }
    outcome.ended = ended_;
    if (picture_ != nullptr) {
      frame->picture.start = picture_;
      frame->picture.row_step = pitch;
      frame->picture.bits = 32;
      frame->picture.width = properties_.width;
      frame->picture.height = properties_.height;
    }
    return outcome;
  }

  void reset() override {
    ZervaGoto(movie_, 1, 0);
    whole_copy_ = true;
    ended_ = movie_->read_failed != 0;
  }

 private:
  // A failed read ends the source; the last picture is delivered again.
  void end_on_failed_read() {
    ended_ = true;
    if (!failure_reported_ && callback_ != nullptr) callback_("Error reading the input file.", VIDKIT_WARNING);
    failure_reported_ = true;
  }

  ZervaMovie* movie_;
  VidkitMessageCallback callback_;
  uint8_t* picture_ = nullptr;
  bool whole_copy_ = true;
  bool ended_ = false;
  bool failure_reported_ = false;
};

}  // namespace

KindOpen open_zerva_kind(const OpenRequest& request) {
  const std::string name = with_extension(request.name, ".zrv");
  if (!file_exists(name)) return {};
  // No sound is decoded: the pending track list is emptied for this open.
  zerva::pending.track_count = 0;
  ZervaMovie* movie = open_zerva_movie(name.c_str(), kOpenFlags);
  if (movie == nullptr) return {};
  KindOpen open;
  open.outcome = OpenOutcome::kOpened;
  open.reader = std::make_unique<ZervaSource>(movie, request, name);
  return open;
}

}  // namespace vidkit::frames
