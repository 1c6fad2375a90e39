// The frame reader's movies appended to a player program (".EXE" and ".SCR" names). The program's
// embedded command line names the movie's file offset as a colon followed by digits; the movie
// there is a Skarn or a Zerva movie, read on a handle into the program file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder/core/movie_settings.h"
#include "decoder/core/open_movie.h"
#include "decoder/display/frame_copy.h"
#include "vidkit/input/appended/appended_movie.h"
#include "vidkit/input/frame_reader/kinds/movie_sources.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"
#include "vidkit/input/zerva/decoder_build.h"

namespace vidkit::frames {

namespace {

// Zerva movies on the handle: no reading thread, alpha kept, the chosen tracks (none), no
// read-ahead fill at open.
constexpr uint32_t kAppendedZervaFlags = kZervaNoReadingThread | kZervaFileHandle | kZervaNoInitialFill |
                                         kZervaAlpha | kZervaUseTracks;
static_assert(kAppendedZervaFlags == 0x08B04000);

}  // namespace

namespace {

constexpr uint64_t kLargestPicture = uint64_t{1} << 31;

struct ZervaCall {
  ZervaMovie* movie;
  CrashKind kind;
  uint8_t* pixels;
  int32_t pitch;
  uint32_t copy_flags;
  bool read_failed;
};

void zerva_skip_body(void* context) {
  const ZervaCall* call = static_cast<const ZervaCall*>(context);
  if (MovieDecodeHook hook = movie_decode_hook()) hook(call->kind);
  ZervaDecodeFrame(call->movie);
}

// A frame whose read failed is not copied: the buffer keeps the last picture.
void zerva_read_body(void* context) {
  ZervaCall* call = static_cast<ZervaCall*>(context);
  if (MovieDecodeHook hook = movie_decode_hook()) hook(call->kind);
  call->read_failed = ZervaDecodeFrame(call->movie) != 0;
  if (!call->read_failed)
    copy_zerva_frame(call->movie, call->pixels, call->pitch, call->movie->height, 0, 0, call->copy_flags);
}

int32_t rate_part(uint32_t value) { return value > INT32_MAX ? 0 : static_cast<int32_t>(value); }

class ZervaSource final : public SourceReader {
 public:
  ZervaSource(ZervaMovie* movie, const std::string& opened_name, VidkitMessageCallback callback,
              FileHandle owned_file)
      : movie_(movie), callback_(callback), owned_file_(owned_file) {
    properties_.format_code = GFILE_ZERVA;
    properties_.format_text = "Zerva";
    properties_.opened_name = opened_name;
    properties_.width = static_cast<int32_t>(movie->width);
    properties_.height = static_cast<int32_t>(movie->height);
    properties_.bits = 32;
    properties_.rate_numerator = rate_part(movie->rate_numerator);
    properties_.rate_denominator = rate_part(movie->rate_denominator);
    properties_.frame_count = movie->frame_count;
    properties_.has_alpha = (movie->open_flags & kZervaAlpha) != 0;
    properties_.has_sound = zerva::open_movie_of(movie)->header.track_count > 0;
    pixels_.assign(size_t{movie->width} * 4 * movie->height, 0);
  }

  ~ZervaSource() override {
    ZervaClose(movie_);
    if (owned_file_ != kNoFile) platform_file_ops().close(owned_file_);
  }

  void start_at(uint32_t first_index, SkipProgress& progress) override {
    for (uint32_t i = 0; i < first_index; ++i) {
      progress.skipping(i);
      ZervaCall call{movie_, CrashKind::ZervaSkipping, nullptr, 0, 0, false};
      CrashReport crash;
      crash.kind = call.kind;
      crash.guard = guarded_call(call.kind, zerva_skip_body, &call);
      ZervaNextFrame(movie_);
      if (crash.guard != GuardResult::Completed) progress.crashed(crash);
    }
  }

  ReadOutcome read_frame(SourceFrame* frame) override {
    ReadOutcome outcome;
    frame->picture.start = pixels_.data();
    frame->picture.row_step = properties_.width * 4;
    frame->picture.bits = 32;
    frame->picture.palette = nullptr;
    frame->picture.width = properties_.width;
    frame->picture.height = properties_.height;
    frame->brings_palette = false;
    frame->palette_changed = first_read_;
    frame->data_size = zerva::open_movie_of(movie_)->frame_length;
    // The copy writes only what changed since the last copy, so a frame copied to another place
    // than the last one is copied whole.
    uint8_t* target = pixels_.data();
    int32_t pitch = properties_.width * 4;
    if (frame->in_place.start != nullptr && frame->in_place.row_step >= pitch && frame->in_place.row_step <= INT32_MAX) {
      target = frame->in_place.start;
      pitch = static_cast<int32_t>(frame->in_place.row_step);
      frame->picture.start = target;
      frame->picture.row_step = pitch;
      frame->written_in_place = true;
    }
    const bool whole = first_read_ || target != last_target_;
    ZervaCall call{movie_, CrashKind::ZervaReading, target, pitch,
                   zerva::kFormatBgra | (whole ? zerva::kCopyWholeRectangle : 0), false};
    if (movie_->read_failed) {
      call.read_failed = true;
    } else {
      outcome.crash.kind = call.kind;
      outcome.crash.guard = guarded_call(call.kind, zerva_read_body, &call);
    }
    // An output buffer that missed its whole copy takes one next time.
    const bool copied = outcome.crash.guard == GuardResult::Completed && !call.read_failed;
    last_target_ = copied || target == pixels_.data() ? target : nullptr;
    if (call.read_failed) {
      // The file ended early: the last picture stands and the source ends here.
      outcome.ended = true;
      frame->data_size = 0;
      if (!read_error_sent_ && callback_) callback_("Error reading the input file.", 4);
      read_error_sent_ = true;
      return outcome;
    }
    ZervaNextFrame(movie_);
    first_read_ = false;
    return outcome;
  }

  void reset() override {
    ZervaGoto(movie_, 1, 0);
    first_read_ = true;
  }

 private:
  ZervaMovie* movie_;
  VidkitMessageCallback callback_;
  FileHandle owned_file_;
  std::vector<uint8_t> pixels_;
  const uint8_t* last_target_ = nullptr;  // where the last frame was copied
  bool first_read_ = true;
  bool read_error_sent_ = false;
};

}  // namespace

std::unique_ptr<SourceReader> make_zerva_source(ZervaMovie* movie, const std::string& opened_name,
                                                VidkitMessageCallback callback, FileHandle owned_file) {
  // The 32-bit picture must be addressable in a 32-bit process.
  uint64_t picture_bytes = uint64_t{movie->width} * 4 * movie->height;
  if (picture_bytes == 0 || picture_bytes > kLargestPicture) {
    ZervaClose(movie);
    if (owned_file != kNoFile) platform_file_ops().close(owned_file);
    return nullptr;
  }
  return std::make_unique<ZervaSource>(movie, opened_name, callback, owned_file);
}

KindOpen open_appended_movie_kind(const OpenRequest& request) {
  KindOpen result;
  if (!extension_is(request.name, ".EXE") && !extension_is(request.name, ".SCR")) return result;
  const FileOps& ops = platform_file_ops();
  FileHandle file = ops.open(ops.context, request.name.c_str(), FileOpenKind::kReadOnly);
  if (file == kNoFile) return result;
  uint64_t offset = 0;
  const bool found = appended::locate_appended_movie(ops, file, &offset);
  if (found && ops.seek(file, offset)) {
    if (skarn::SkarnMovie* movie = skarn::SkarnOpen(file, skarn::kSkarnOpenByHandle, 0)) {
      result.reader = make_skarn_source(movie, request.name, file);
      if (result.reader) result.outcome = OpenOutcome::kOpened;
      return result;  // a refused movie took the file with it
    }
    // The Skarn open has read from the handle: back to the movie's first byte.
    if (ops.seek(file, offset)) {
      start_decoder_build();
      zerva::pending.track_count = 0;  // no sound is decoded
      if (ZervaMovie* movie = ZervaOpen(reinterpret_cast<const char*>(file), kAppendedZervaFlags)) {
        result.reader = make_zerva_source(movie, request.name, request.callback, file);
        if (result.reader) result.outcome = OpenOutcome::kOpened;
        return result;  // a refused movie took the file with it
      }
      zerva::reset_pending_tracks();
    }
  }
  ops.close(file);
  return result;
}

}  // namespace vidkit::frames
