// QuickTime sound tracks through our QuickTime sound reader. Every call into it runs under the
// crash guard: a crash while opening moves detection on, a crash while reading ends the sound
// with silence.
#include <algorithm>
#include <cstring>
#include <memory>

#include "vidkit/input/sound/sound_source.h"
#include "vidkit/platform/crash_guard.h"

namespace vidkit::sound {
namespace {

// Passed on as the source's buffer_size; the reader clamps it to its own staging limits, and 16384
// lies between them.
constexpr uint32_t kMediaBufferBytes = 16384;
constexpr char kQuickTimeCrashText[] =
    "QuickTime crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work "
    "around the crash.";

// Carries the open's inputs and results through guarded_call's single pointer; sound stays null
// and frame_time stays 0 unless open_step gets that far.
struct OpenStep {
  const char* name;
  uint32_t track;
  VidkitMessageCallback callback;
  QTSFile* sound;
  uint32_t frame_time;  // of the movie's pictures, 10-microsecond units; 0 without pictures
};

// Opens the sound track first. The file is then opened again through QTFileOpen only to read its
// picture rate; if that open fails, the sound stays open with frame_time 0.
void open_step(void* context) {
  auto* step = static_cast<OpenStep*>(context);
  step->sound = QTSFileOpen(step->name, step->track, step->callback);
  if (!step->sound) return;
  // Frame-based start and end times need the movie's picture rate.
  QTFile* pictures = QTFileOpen(step->name, 0, 0, nullptr);
  if (!pictures) return;
  // Frame time is 100000 x denominator / numerator, e.g. 30000/1001 gives 3336 (33.36 ms). A zero
  // numerator is skipped so there is no division by zero, and the result is capped at UINT32_MAX.
  if (pictures->rate_numerator != 0)
    step->frame_time = uint32_t(std::min<uint64_t>(
        uint64_t{100000} * pictures->rate_denominator / pictures->rate_numerator, UINT32_MAX));
  QTFileClose(pictures);
}

// written stays 0 when the guarded call does not complete.
struct ReadStep {
  QTSFile* sound;
  uint8_t* destination;
  uint32_t capacity;
  uint32_t written;
};

void read_step(void* context) {
  auto* step = static_cast<ReadStep*>(context);
  step->written = QTSFileGet(step->sound, step->destination, step->capacity);
}

struct GotoStep {
  QTSFile* sound;
  uint32_t milliseconds;
};

void goto_step(void* context) {
  auto* step = static_cast<GotoStep*>(context);
  QTSFileGoto(step->sound, step->milliseconds);
}

void close_step(void* context) { QTSFileClose(static_cast<QTSFile*>(context)); }

class QuickTimeSoundSource final : public SoundSource {
 public:
  // Takes over the sound handle. Silence for 8-bit sound is 0x80 because those samples are
  // unsigned around 128, as the reader's next_sample decodes them; 16-bit silence is 0.
  QuickTimeSoundSource(QTSFile* sound, uint32_t frame_bytes, VidkitMessageCallback callback)
      : sound_(sound), frame_bytes_(frame_bytes), silence_(sound->bits == 8 ? 0x80 : 0), callback_(callback) {}
  ~QuickTimeSoundSource() override { guarded_call(CrashKind::QuickTime, close_step, sound_); }

  uint32_t read(uint8_t* destination, uint32_t capacity) override {
    // Reads and silence are both whole frames: with 4-byte frames a capacity of 10 becomes 8, and
    // anything under one frame returns 0.
    capacity -= capacity % frame_bytes_;
    if (capacity == 0) return 0;
    // After a crash the source never ends by itself; the reader stops through its own remaining
    // byte count.
    if (crashed_) {
      std::memset(destination, silence_, capacity);
      return capacity;
    }
    for (;;) {
      ReadStep step{sound_, destination, capacity, 0};
      const GuardResult guard = guarded_call(CrashKind::QuickTime, read_step, &step);
      if (guard != GuardResult::Completed) {
        // Only the first QuickTime crash warns. Any result other than Completed switches to
        // silence for this read and every later one.
        if (guard == GuardResult::CrashedFirstTime) send_message(callback_, kQuickTimeCrashText, VIDKIT_WARNING);
        crashed_ = true;
        std::memset(destination, silence_, capacity);
        return capacity;
      }
      uint32_t written = std::min(step.written, capacity);
      // Zero from the sound reader is passed on as the end of the sound.
      if (written == 0) return 0;
      // The part of the start below a millisecond is thrown away here.
      const uint32_t dropped = uint32_t(std::min<uint64_t>(skip_, written));
      skip_ -= dropped;
      // A read made entirely of skipped bytes loops instead of returning 0, which the caller would
      // take for the end. E.g. skip_ 6 with 8 bytes written moves 2 bytes to the front and returns
      // 2.
      if (dropped == written) continue;
      std::memmove(destination, destination + dropped, written - dropped);
      return written - dropped;
    }
  }

  // Both steps are needed: the seek only reaches whole milliseconds, and re-arming skip_ drops the
  // remainder again on the next reads.
  void rewind() override {
    go_to(start_ms_);
    skip_ = start_rest_;
  }

  // The reader seeks in milliseconds: to the one at or before the start, then reads away the
  // rest.
  bool move_start(uint64_t bytes) override {
    // rate is at least 1 so a zero rate cannot divide by zero. E.g. at 44100 Hz with 4-byte
    // frames, 17644 bytes is 4411 frames, start_ms 100, reached 4410 and start_rest_ 4 bytes.
    // Always true, so the reader never falls back to its own initial skip for this source.
    const uint64_t frames = bytes / frame_bytes_;
    const uint64_t rate = std::max(sound_->rate, 1u);
    start_ms_ = uint32_t(std::min<uint64_t>(frames * 1000 / rate, UINT32_MAX));
    const uint64_t reached = uint64_t(start_ms_) * rate / 1000;
    start_rest_ = frames > reached ? (frames - reached) * frame_bytes_ : 0;
    rewind();
    return true;
  }

 private:
  // A crash in the seek only sets crashed_, without a warning; later reads then return silence.
  void go_to(uint32_t milliseconds) {
    if (crashed_) return;
    GotoStep step{sound_, milliseconds};
    if (guarded_call(CrashKind::QuickTime, goto_step, &step) != GuardResult::Completed) crashed_ = true;
  }

  QTSFile* sound_;
  uint32_t frame_bytes_;
  uint8_t silence_;
  VidkitMessageCallback callback_;
  uint32_t start_ms_ = 0;
  uint64_t start_rest_ = 0;  // bytes between start_ms_ and the start
  uint64_t skip_ = 0;        // of start_rest_, still to throw away
  // Once set, it stays set for the object's life.
  bool crashed_ = false;
};

}  // namespace

OpenedSource open_quicktime_sound(const SourceRequest& request) {
  OpenedSource opened;
  std::string name = with_extension(request.name, ".mov");
  OpenStep step{name.c_str(), request.track, request.callback, nullptr, 0};
  // A crash or a failed open returns the result untouched, without a source.
  if (guarded_call(CrashKind::QuickTime, open_step, &step) != GuardResult::Completed || !step.sound) return opened;
  QTSFile* sound = step.sound;
  SourceFormat& format = opened.format;
  format.rate = sound->rate;
  format.bits = sound->bits;
  format.channels = sound->channels;
  // When the format cannot be read, the handle is closed under the guard and no source is made.
  if (!readable_format(format.rate, format.bits, format.channels)) {
    guarded_call(CrashKind::QuickTime, close_step, sound);
    return opened;
  }
  // The length is cut to whole frames, e.g. 1001 bytes with 4-byte frames gives 1000.
  format.length = sound->length - sound->length % format.frame_bytes();
  format.buffer_size = kMediaBufferBytes;
  format.frame_time = step.frame_time;
  // The source now owns the handle and closes it when destroyed.
  opened.source = std::make_unique<QuickTimeSoundSource>(sound, format.frame_bytes(), request.callback);
  opened.outcome = SourceOpenOutcome::kOpened;
  opened.opened_name = std::move(name);
  opened.format_text = "QuickTime";
  opened.kind = SFILE_QUICKTIME;
  return opened;
}

}  // namespace vidkit::sound
