// DirectShow's sound: any file a DirectShow source filter opens (".avi" appended to names without
// an extension), through the platform's DirectShow sound reader. Builds without DirectShow open
// nothing. A crash while opening moves detection on; one while reading ends the sound with
// silence.
#include <cstring>
#include <memory>
#include <new>

#include "vidkit/input/platform/media_types/directshow_ops.h"
#include "vidkit/input/sound/sound_source.h"
#include "vidkit/platform/crash_guard.h"

namespace vidkit::sound {
namespace {

// Reported as the source's buffer size.
constexpr uint32_t kMediaBufferBytes = 16384;
constexpr char kDirectShowCrashText[] =
    "DirectShow crashed while reading this file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work "
    "around the crash.";

// Each guarded step gets its inputs and its result through one record, since guarded_call passes a
// single pointer.
struct OpenStep {
  const media::DirectShowOps* ops;
  const char* name;
  uint32_t track;
  DirectShowSoundReader* reader;
};
void open_step(void* context) {
  auto* s = static_cast<OpenStep*>(context);
  s->reader = s->ops->open_sound(s->name, s->track);
}

struct ReadStep {
  const media::DirectShowOps* ops;
  DirectShowSoundReader* reader;
  uint8_t* destination;
  uint32_t bytes;
  uint32_t got;
};
void read_step(void* context) {
  auto* s = static_cast<ReadStep*>(context);
  s->got = s->ops->read_sound(s->reader, s->destination, s->bytes);
}

struct ReaderStep {
  const media::DirectShowOps* ops;
  DirectShowSoundReader* reader;
};
void reset_step(void* context) {
  auto* s = static_cast<ReaderStep*>(context);
  s->ops->reset_sound(s->reader);
}
void close_step(void* context) {
  auto* s = static_cast<ReaderStep*>(context);
  s->ops->close_sound(s->reader);
}

// Wraps one open reader: every call into it goes through the crash guard, and ended_ stops reading
// after a crash or a zero-byte read until rewind.
class DirectShowSoundSource final : public SoundSource {
 public:
  DirectShowSoundSource(const media::DirectShowOps* ops, DirectShowSoundReader* reader, uint32_t silence,
                        uint32_t frame_bytes, VidkitMessageCallback callback)
      : ops_(ops), reader_(reader), silence_(silence), frame_bytes_(frame_bytes), callback_(callback) {}
  // Closing runs under the crash guard, like every other call into the reader.
  ~DirectShowSoundSource() override {
    ReaderStep step{ops_, reader_};
    guarded_call(CrashKind::DirectShow, close_step, &step);
  }

  uint32_t read(uint8_t* destination, uint32_t capacity) override {
    // Once ended, nothing is read until rewind.
    if (ended_) return 0;
    ReadStep step{ops_, reader_, destination, capacity, 0};
    const GuardResult guard = guarded_call(CrashKind::DirectShow, read_step, &step);
    if (guard != GuardResult::Completed) {
      if (guard == GuardResult::CrashedFirstTime) send_message(callback_, kDirectShowCrashText, VIDKIT_WARNING);
      ended_ = true;
      // Silence fills only whole sample frames: a capacity of 1001 with 4-byte frames gives 1000
      // bytes.
      const uint32_t whole = capacity / frame_bytes_ * frame_bytes_;
      std::memset(destination, int(silence_), whole);
      return whole;
    }
    // The reader's byte count is returned as it is; zero ends the sound.
    if (step.got == 0) ended_ = true;
    return step.got;
  }

  void rewind() override {
    ReaderStep step{ops_, reader_};
    // A reset that completes clears the end; a crash during it leaves the source ended.
    ended_ = guarded_call(CrashKind::DirectShow, reset_step, &step) != GuardResult::Completed;
  }

 private:
  const media::DirectShowOps* ops_;
  DirectShowSoundReader* reader_;
  uint32_t silence_;
  uint32_t frame_bytes_;
  VidkitMessageCallback callback_;
  bool ended_ = false;
};

}  // namespace

OpenedSource open_directshow_sound(const SourceRequest& request) {
  OpenedSource opened;
  const media::DirectShowOps* ops = media::directshow_ops();
  if (ops == nullptr) return opened;
  std::string name = with_extension(request.name, ".avi");
  // The name string must outlive the step; it is kept and moved into the result on success.
  OpenStep step{ops, name.c_str(), request.track, nullptr};
  if (guarded_call(CrashKind::DirectShow, open_step, &step) != GuardResult::Completed || step.reader == nullptr)
    return opened;
  DirectShowSoundReader* reader = step.reader;
  SourceFormat& format = opened.format;
  // The format fields come straight from the reader's own record.
  format.rate = reader->rate;
  format.bits = reader->bits;
  format.channels = reader->channels;
  format.length = reader->length;
  format.buffer_size = kMediaBufferBytes;
  // No source owns the reader yet, so each failure from here on closes it, under the guard.
  if (!readable_format(format.rate, format.bits, format.channels)) {
    ReaderStep close{ops, reader};
    guarded_call(CrashKind::DirectShow, close_step, &close);
    return opened;
  }
  // Allocated without throwing, so running out of memory closes the reader and yields no source.
  opened.source.reset(new (std::nothrow) DirectShowSoundSource(ops, reader, format.bits == 8 ? 0x80 : 0,
                                                               format.frame_bytes(), request.callback));
  if (!opened.source) {
    ReaderStep close{ops, reader};
    guarded_call(CrashKind::DirectShow, close_step, &close);
    return opened;
  }
  opened.outcome = SourceOpenOutcome::kOpened;
  opened.opened_name = std::move(name);
  opened.format_text = "DirectShow";
  opened.kind = SFILE_DIRECTSHOW;
  return opened;
}

}  // namespace vidkit::sound
