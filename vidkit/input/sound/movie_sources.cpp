// Sound tracks of movies: Skarn tracks, Zerva tracks (also of movies appended to a player
// program). Both decode one movie frame's sound at a time and serve it in pieces; reading ends
// with the movie's last frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "decoder/zerva.h"
#include "os/os.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"
#include "vidkit/input/sound/appended_movie.h"
#include "vidkit/input/sound/sound_source.h"
#include "vidkit/input/zerva/decoder_build.h"

namespace vidkit::sound {
namespace {

using skarn::SkarnMovie;

// The largest decoded-part buffer, and the cap on a Skarn track's reported buffer size.
constexpr uint32_t kLargestPart = 16u << 20;
// The smallest part buffer, so a part whose words give 0 or a small size still has room.
constexpr uint32_t kSmallestPart = 4096;
constexpr uint32_t kSkarnUntimedFrameTime = 100000 / 15;  // movies without timing run at 15 per second
constexpr uint32_t kZervaTrackOpenFlags = kZervaNoReadingThread | kZervaUseTracks;
constexpr uint32_t kZervaAppendedOpenFlags =
    kZervaNoReadingThread | kZervaFileHandle | kZervaNoInitialFill | kZervaUseTracks;
// A capacity that means the part is given up.
constexpr uint64_t kPartTooLarge = ~uint64_t{0};

// The program file an appended movie lives in; closed with the source.
struct AppendedHandle {
  os::FileHandle file = os::kNoFile;
  ~AppendedHandle() {
    if (file != os::kNoFile) os::file_close(file);
  }
};

// Positive rates are multiplied by 100, negative ones are taken as their magnitude, and 0 gives
// 6666: 1000 gives 100000 and -6667 gives 6667; the unsigned subtraction also handles the most
// negative value.
uint32_t skarn_frame_time(int32_t frame_rate) {
  if (frame_rate > 0) return static_cast<uint32_t>(frame_rate) * 100;
  if (frame_rate < 0) return 0u - static_cast<uint32_t>(frame_rate);
  return kSkarnUntimedFrameTime;
}

// Serves one track of a Skarn movie frame by frame: part_ holds the current frame's decoded sound,
// served_ and filled_ mark how much of it has been handed out, and moved_ records whether the
// movie has advanced since opening or the last rewind.
class SkarnTrackSource final : public SoundSource {
 public:
  SkarnTrackSource(SkarnMovie* movie, uint32_t track, VidkitMessageCallback callback,
                   std::unique_ptr<AppendedHandle> handle)
      : movie_(movie), track_(track), callback_(callback), handle_(std::move(handle)) {}
  // The body closes the movie before the members are destroyed, so an appended movie's program
  // file is closed only after the movie.
  ~SkarnTrackSource() override { skarn::SkarnClose(movie_); }

  uint32_t read(uint8_t* destination, uint32_t capacity) override {
    // Looped because a frame may decode to nothing; frames are decoded until one gives bytes or
    // the last has been taken.
    while (served_ == filled_) {
      if (ended_) return 0;
      decode_frame();
    }
    const uint32_t count = std::min(capacity, filled_ - served_);
    std::memcpy(destination, part_.data() + served_, count);
    served_ += count;
    return count;
  }

  void rewind() override {
    // A movie still at its first frame needs no seek; bytes left from the old frame are dropped.
    if (moved_) skarn::SkarnSeekFrame(movie_, 0);
    moved_ = false;
    ended_ = false;
    served_ = filled_ = 0;
  }

  void describe(SFile* record) const override {
    record->skarn_movie = movie_;
    record->appended_movie_handle = handle_ ? reinterpret_cast<void*>(handle_->file) : nullptr;
  }

 private:
  // What the current frame's part of the track unpacks to, as far as its words tell.
  uint64_t part_size() const {
    const uint8_t* part = movie_->audio_parts[track_];
    const uint32_t length = movie_->audio_part_sizes[track_];
    // The first four bytes of a part are skipped in both cases: a plain part of 1004 bytes holds
    // 1000 bytes of samples, and a compressed one stores its unpacked size in bytes 4 to 7,
    // little-endian.
    if (!part || length < 4) return 0;
    if (!(movie_->header.track_descriptors[track_] & skarn::kSkarnTrackCompressed)) return length - 4;
    if (length < 8) return 0;
    return uint32_t{part[4]} | uint32_t{part[5]} << 8 | uint32_t{part[6]} << 16 | uint32_t{part[7]} << 24;
  }

  void decode_frame() {
    served_ = filled_ = 0;
    const uint32_t descriptor = movie_->header.track_descriptors[track_];
    const uint8_t silence = (descriptor & skarn::kSkarnTrack16Bit) ? 0 : 0x80;
    // The capacity is at least 4096 bytes; a size above 16 MiB is given up at once, so the loop
    // below does not run.
    uint64_t capacity = std::max<uint64_t>(part_size(), kSmallestPart);
    if (capacity > kLargestPart) capacity = kPartTooLarge;
    uint32_t got = 0;
    while (capacity != kPartTooLarge) {
      // The buffer starts as silence because a Skarn-coded part without sound writes nothing yet
      // counts its full size.
      part_.assign(static_cast<size_t>(capacity), silence);
      // Cleared before each try, since the reader only ever sets it.
      movie_->track_overflow = 0;
      got = skarn::SkarnReadTrack(movie_, skarn::kSkarnTrackBit << track_, part_.data(),
                                  static_cast<uint32_t>(capacity));
      if (!movie_->track_overflow) break;
      // Zerva-coded parts decode whole blocks, which may run past the unpacked size.
      got = 0;
      // The buffer doubles on each overflow (4096, 8192 and so on up to 16 MiB); an overflow at 16
      // MiB gives the part up, and it is served as no bytes.
      capacity = capacity >= kLargestPart ? kPartTooLarge : std::min<uint64_t>(capacity * 2, kLargestPart);
    }
    if (capacity == kPartTooLarge) warn_too_large();
    filled_ = got;
    // Reading ends after the last frame's sound or on a read error; otherwise the movie moves on,
    // so the next call decodes the next frame.
    if (movie_->read_error || movie_->current_frame + 1 >= movie_->header.frame_count) {
      ended_ = true;
    } else {
      skarn::SkarnAdvanceFrame(movie_);
      moved_ = true;
    }
  }

  void warn_too_large() {
    // Only the first too-large part of this source is reported.
    if (warned_) return;
    warned_ = true;
    send_message(callback_, "A sound part is too large and is skipped.", VIDKIT_WARNING);
  }

  SkarnMovie* movie_;
  uint32_t track_;
  VidkitMessageCallback callback_;
  std::unique_ptr<AppendedHandle> handle_;
  std::vector<uint8_t> part_;
  uint32_t served_ = 0, filled_ = 0;
  bool ended_ = false;
  bool moved_ = false;
  bool warned_ = false;
};

// Serves one track of a Zerva movie through its track reader, one reader buffer at a time, moving
// the movie on after each.
class ZervaTrackSource final : public SoundSource {
 public:
  ZervaTrackSource(ZervaMovie* movie, ZervaTrackReader* reader, uint32_t track, std::unique_ptr<AppendedHandle> handle)
      : movie_(movie), reader_(reader), track_(track), handle_(std::move(handle)) {}
  ~ZervaTrackSource() override {
    // The track reader closes before the movie it reads from.
    ZervaCloseTrack(reader_);
    ZervaClose(movie_);
  }

  uint32_t read(uint8_t* destination, uint32_t capacity) override {
    while (served_ == filled_) {
      if (ended_ || !reader_) return 0;
      // The buffer follows the reader's buffer size, at least 4 bytes, and the count the reader
      // gives is held to that size.
      part_.resize(std::max<uint32_t>(reader_->buffer_size, 4));
      served_ = 0;
      filled_ = std::min<uint32_t>(ZervaGetTrackData(reader_, part_.data()), reader_->buffer_size);
      // Ends on a read failure or once the current frame reaches the frame count.
      if (movie_->read_failed || movie_->current_frame >= movie_->frame_count)
        ended_ = true;
      else
        ZervaNextFrame(movie_);
    }
    const uint32_t count = std::min(capacity, filled_ - served_);
    std::memcpy(destination, part_.data() + served_, count);
    served_ += count;
    return count;
  }

  void rewind() override {
    ZervaGoto(movie_, 1, kZervaGotoExact | kZervaGotoNoLeadIn);
    // A fresh track reader: the decoder's overlap must not carry the end's sound into the start.
    ZervaCloseTrack(reader_);
    // If no reader opens, reader_ stays null and read returns 0.
    reader_ = ZervaOpenTrack(movie_, track_);
    ended_ = false;
    served_ = filled_ = 0;
  }

  void describe(SFile* record) const override {
    record->zerva_movie = movie_;
    record->zerva_track_reader = reader_;
    record->appended_movie_handle = handle_ ? reinterpret_cast<void*>(handle_->file) : nullptr;
  }

 private:
  ZervaMovie* movie_;
  ZervaTrackReader* reader_;
  uint32_t track_;
  std::unique_ptr<AppendedHandle> handle_;
  std::vector<uint8_t> part_;
  uint32_t served_ = 0, filled_ = 0;
  bool ended_ = false;
};

// Steps 4 and 5 of detection once a movie is open: the track, its format and length.
OpenedSource skarn_track(SkarnMovie* movie, const SourceRequest& request, std::string opened_name,
                         std::unique_ptr<AppendedHandle> handle) {
  OpenedSource opened;
  const uint32_t* descriptors = movie->header.track_descriptors;
  // Track selection: a request above 0 names a 1-based track, clamped to the last one; 0 picks the
  // first track with a nonzero descriptor; -2 marks a failure already reported.
  int32_t track = -1;
  if (request.track > 0) {
    track = static_cast<int32_t>(std::min<uint32_t>(request.track, skarn::kSkarnTracks)) - 1;
    if (descriptors[track] == 0) {
      send_message(request.callback, "No sound found in the specified Skarn track.", VIDKIT_ERROR);
      track = -2;
    }
  } else {
    for (uint32_t t = 0; t < skarn::kSkarnTracks && track < 0; ++t)
      if (descriptors[t] != 0) track = static_cast<int32_t>(t);
    if (track < 0) {
      send_message(request.callback, "No sound found in the Skarn file.", VIDKIT_ERROR);
      track = -2;
    }
  }
  // This function owns the movie from here on, so every failure closes it.
  if (track < 0) {
    skarn::SkarnClose(movie);
    opened.outcome = SourceOpenOutcome::kFailed;
    return opened;
  }
  const uint32_t descriptor = descriptors[track];
  SourceFormat& format = opened.format;
  format.rate = descriptor & skarn::kSkarnTrackRateMask;
  format.bits = (descriptor & skarn::kSkarnTrack16Bit) ? 16 : 8;
  format.channels = (descriptor & skarn::kSkarnTrackStereo) ? 2 : 1;
  if (!readable_format(format.rate, format.bits, format.channels)) {
    skarn::SkarnClose(movie);
    send_message(request.callback, kUnreadableFormatText, VIDKIT_ERROR);
    opened.outcome = SourceOpenOutcome::kFailed;
    opened.general_error_follows = true;
    return opened;
  }
  format.frame_time = skarn_frame_time(movie->header.frame_rate);
  format.length = movie_sound_length(format.rate, format.frame_bytes(), movie->header.frame_count, format.frame_time);
  // Two seconds of sound, capped at 16 MiB: 22050 Hz 16-bit stereo gives 22050 x 4 x 2 = 176400
  // bytes.
  format.buffer_size = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{format.rate} * format.frame_bytes() * 2, kLargestPart));
  opened.source = std::make_unique<SkarnTrackSource>(movie, static_cast<uint32_t>(track), request.callback,
                                                     std::move(handle));
  opened.outcome = SourceOpenOutcome::kOpened;
  opened.opened_name = std::move(opened_name);
  opened.format_text = "Skarn";
  opened.kind = SFILE_SKARN;
  // The chosen track's bit, in the form SkarnReadTrack expects in its mask.
  opened.skarn_track_bit = skarn::kSkarnTrackBit << track;
  return opened;
}

OpenedSource zerva_track(ZervaMovie* movie, const SourceRequest& request, std::string opened_name,
                         std::unique_ptr<AppendedHandle> handle) {
  OpenedSource opened;
  ZervaTrackReader* reader = ZervaOpenTrack(movie, request.track);
  // Both rate terms must be nonzero, since the frame time divides by the numerator and scales by
  // the denominator.
  if (!reader || movie->rate_numerator == 0 || movie->rate_denominator == 0) {
    ZervaCloseTrack(reader);
    ZervaClose(movie);
    send_message(request.callback, "No sound found in the Zerva file.", VIDKIT_ERROR);
    opened.outcome = SourceOpenOutcome::kFailed;
    return opened;
  }
  SourceFormat& format = opened.format;
  format.rate = reader->sample_rate;
  format.bits = reader->bits;
  format.channels = reader->channels;
  if (!readable_format(format.rate, format.bits, format.channels)) {
    ZervaCloseTrack(reader);
    ZervaClose(movie);
    send_message(request.callback, kUnreadableFormatText, VIDKIT_ERROR);
    opened.outcome = SourceOpenOutcome::kFailed;
    opened.general_error_follows = true;
    return opened;
  }
  format.frame_time =
      static_cast<uint32_t>(uint64_t{100000} * movie->rate_denominator / movie->rate_numerator);
  format.length = movie_sound_length(format.rate, format.frame_bytes(), movie->frame_count, format.frame_time);
  format.buffer_size = reader->buffer_size;
  opened.source = std::make_unique<ZervaTrackSource>(movie, reader, request.track, std::move(handle));
  opened.outcome = SourceOpenOutcome::kOpened;
  opened.opened_name = std::move(opened_name);
  opened.format_text = "";
  opened.kind = SFILE_ZERVA;
  return opened;
}

}  // namespace

OpenedSource open_skarn_track(const SourceRequest& request) {
  std::string name = with_extension(request.name, ".skn");
  SkarnMovie* movie = skarn::skarn_open(*request.files, name.c_str(), 0, 0);
  if (!movie) return {};
  return skarn_track(movie, request, std::move(name), nullptr);
}

OpenedSource open_zerva_track(const SourceRequest& request) {
  std::string name = with_extension(request.name, ".zrv");
  // The decoder reads the platform's files only: a request on other files has no Zerva kind.
  if (request.files != &platform_file_ops()) return {};
  // The movie plays no track of its own (the library installs no sound output): the track reader
  // decodes the chosen track beside it.
  ZervaMovie* movie = open_zerva_movie(name.c_str(), kZervaTrackOpenFlags);
  if (!movie) return {};
  return zerva_track(movie, request, std::move(name), nullptr);
}

// Only .exe and .scr programs on the platform's files are searched; the program gets a second
// handle of its own, set at the movie's offset, which the source keeps.
OpenedSource open_appended_movie(const SourceRequest& request) {
  if (!extension_is(request.name, ".exe") && !extension_is(request.name, ".scr")) return {};
  if (request.files != &platform_file_ops()) return {};
  uint64_t offset = 0;
  if (!find_appended_movie_offset(request.name.c_str(), &offset)) return {};
  auto handle = std::make_unique<AppendedHandle>();
  handle->file = os::file_open_read(request.name.c_str(), false);
  // Early returns from here let the handle's destructor close the file.
  if (handle->file == os::kNoFile || !os::file_seek(handle->file, offset)) return {};
  if (SkarnMovie* movie = skarn::SkarnOpen(reinterpret_cast<const void*>(handle->file), skarn::kSkarnOpenByHandle, 0))
    return skarn_track(movie, request, request.name, std::move(handle));
  // The Skarn attempt may have read from the handle, so it goes back to the offset before Zerva is
  // tried.
  if (!os::file_seek(handle->file, offset)) return {};
  // With kZervaFileHandle in the flags, the handle is passed in place of a file name.
  ZervaMovie* movie = open_zerva_movie(reinterpret_cast<const char*>(handle->file), kZervaAppendedOpenFlags);
  if (!movie) return {};
  return zerva_track(movie, request, request.name, std::move(handle));
}

}  // namespace vidkit::sound
