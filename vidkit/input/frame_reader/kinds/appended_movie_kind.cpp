// The frame reader's movies appended to a player program (".EXE" and ".SCR" names). The program's
// embedded command line names the movie's file offset as a colon followed by digits; the movie
// there is a Skarn or a Zerva movie, read on a handle into the program file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/pe/pe_string_table.h"
#include "decoder/core/movie_settings.h"
#include "decoder/core/open_movie.h"
#include "decoder/display/frame_copy.h"
#include "vidkit/input/frame_reader/kinds/movie_sources.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"
#include "vidkit/input/zerva/decoder_build.h"

namespace vidkit::frames {

namespace {

// The block holding the embedded command line (string 16), and the block before it.
constexpr uint32_t kEmbeddedLineBlock = 2;
constexpr uint32_t kFirstBlock = 1;
// Reading the program: its headers first, then its image up to the end of its sections.
constexpr size_t kHeaderBytes = 65536;
constexpr uint64_t kLargestImage = 64u << 20;
// Zerva movies on the handle: no reading thread, alpha kept, the chosen tracks (none), no
// read-ahead fill at open.
constexpr uint32_t kAppendedZervaFlags = kZervaNoReadingThread | kZervaFileHandle | kZervaNoInitialFill |
                                         kZervaAlpha | kZervaUseTracks;
static_assert(kAppendedZervaFlags == 0x08B04000);

bool read_at(const FileOps& ops, FileHandle file, uint64_t offset, uint8_t* destination, size_t count) {
  if (!ops.seek(file, offset)) return false;
  while (count > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 1u << 20));
    uint32_t got = ops.read(file, destination, piece);
    if (got == 0) return false;
    destination += got;
    count -= got;
  }
  return true;
}

// The program's image: the headers, then everything up to the end of its sections (never the
// appended movie, which follows the image).
std::vector<uint8_t> read_program_image(const FileOps& ops, FileHandle file, uint64_t file_size) {
  std::vector<uint8_t> image(static_cast<size_t>(std::min<uint64_t>(file_size, kHeaderBytes)));
  if (!read_at(ops, file, 0, image.data(), image.size())) return {};
  uint64_t extent = std::min({pe::image_extent(image.data(), image.size()), file_size, kLargestImage});
  if (extent > image.size()) {
    size_t had = image.size();
    image.resize(static_cast<size_t>(extent));
    if (!read_at(ops, file, had, image.data() + had, image.size() - had)) return {};
  }
  return image;
}

}  // namespace

// The offset that follows the first colon with digits inside the block's strings (never in their
// length words: a 58-character string's length word reads as a colon). False without one, when
// the digits overflow, or when the offset lies outside the file.
bool find_appended_movie_offset(const uint8_t* image, size_t image_size, uint64_t file_size, uint64_t* offset) {
  std::vector<pe::StringSlot> slots = pe::find_string_block(image, image_size, kEmbeddedLineBlock);
  if (slots.empty()) slots = pe::find_string_block(image, image_size, kFirstBlock);
  auto character = [image](const pe::StringSlot& slot, uint32_t i) {
    const uint8_t* at = image + slot.text_at + 2 * size_t{i};
    return static_cast<uint16_t>(at[0] | at[1] << 8);
  };
  auto is_digit = [](uint16_t c) { return c >= '0' && c <= '9'; };
  for (const pe::StringSlot& slot : slots) {
    for (uint32_t i = 0; i + 1 < slot.length; ++i) {
      if (character(slot, i) != ':' || !is_digit(character(slot, i + 1))) continue;
      uint64_t value = 0;
      for (uint32_t j = i + 1; j < slot.length && is_digit(character(slot, j)); ++j) {
        uint64_t digit = character(slot, j) - '0';
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
      }
      if (value >= file_size) return false;
      *offset = value;
      return true;
    }
  }
  return false;
}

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
    ZervaCall call{movie_, CrashKind::ZervaReading, pixels_.data(), properties_.width * 4,
                   zerva::kFormatBgra | (first_read_ ? zerva::kCopyWholeRectangle : 0), false};
    if (movie_->read_failed) {
      call.read_failed = true;
    } else {
      outcome.crash.kind = call.kind;
      outcome.crash.guard = guarded_call(call.kind, zerva_read_body, &call);
    }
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
  uint64_t file_size = 0, offset = 0;
  bool found = false;
  if (ops.size(file, &file_size)) {
    std::vector<uint8_t> image = read_program_image(ops, file, file_size);
    found = find_appended_movie_offset(image.data(), image.size(), file_size, &offset);
  }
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
