// AVI sound streams through the AVI layer. Every call into it runs under the crash guard: a crash
// while opening moves detection on, a crash while reading ends the sound with silence.
#include <algorithm>
#include <cstring>
#include <memory>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/sound/sound_source.h"
#include "vidkit/platform/crash_guard.h"

namespace vidkit::sound {
namespace {

// Reported as the source's buffer size.
constexpr uint32_t kMediaBufferBytes = 16384;
constexpr char kAviCrashText[] =
    "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe QEL Video Tools will attempt to work "
    "around the crash.";

// guarded_call passes a single pointer, so the open step's inputs and results travel in this
// record; what it opened stays owned here and is freed with the record if no source takes it.
struct AviOpenContext {
  const FileOps* files = nullptr;
  const char* name = nullptr;
  uint32_t track = 0;
  std::unique_ptr<avi::AviFile> file;
  std::unique_ptr<avi::AviStream> sound;
  std::unique_ptr<avi::AviStream> video;
  avi::AviStatus status = avi::AviStatus::kOpenFailed;
};

void open_avi_streams(void* context) {
  auto& c = *static_cast<AviOpenContext*>(context);
  c.status = avi::AviFile::open(*c.files, c.name, &c.file);
  if (c.status != avi::AviStatus::kOk) return;
  c.status = c.file->open_stream(avi::kStreamTypeAudio, c.track, &c.sound);
  if (c.status != avi::AviStatus::kOk) return;
  // Only the audio stream is required; if the video stream fails to open, it is dropped and
  // frame_time is left as it was.
  if (c.file->open_stream(avi::kStreamTypeVideo, 0, &c.video) != avi::AviStatus::kOk) c.video.reset();
}

struct AviReadContext {
  avi::AviStream* stream = nullptr;
  int64_t position = 0;
  int32_t count = 0;
  uint8_t* destination = nullptr;
  uint32_t capacity = 0;
  avi::ReadResult result;
  avi::AviStatus status = avi::AviStatus::kOk;
};

void read_avi_samples(void* context) {
  auto& c = *static_cast<AviReadContext*>(context);
  c.status = c.stream->read(c.position, c.count, c.destination, c.capacity, &c.result);
}

class AviSoundSource final : public SoundSource {
 public:
  AviSoundSource(std::unique_ptr<avi::AviFile> file, std::unique_ptr<avi::AviStream> stream, uint32_t frame_bytes,
                 uint32_t silence, VidkitMessageCallback callback)
      : file_(std::move(file)), stream_(std::move(stream)), frame_bytes_(frame_bytes), silence_(silence),
        callback_(callback), start_(stream_->info().start), position_(start_) {}

  uint32_t read(uint8_t* destination, uint32_t capacity) override {
    // Only whole sample frames are read: a capacity of 1002 with 4-byte frames asks for 250
    // samples and 1000 bytes; a capacity under one frame returns 0 without ending the sound.
    const uint32_t samples = capacity / frame_bytes_;
    if (ended_ || samples == 0) return 0;
    AviReadContext context;
    context.stream = stream_.get();
    context.position = position_;
    // The stream takes a signed 32-bit count.
    context.count = static_cast<int32_t>(std::min<uint32_t>(samples, INT32_MAX));
    context.destination = destination;
    context.capacity = samples * frame_bytes_;
    const GuardResult guard = guarded_call(CrashKind::Avi, read_avi_samples, &context);
    // After a crash, the request's whole frames become silence and the sound ends; only the first
    // crash of this kind is reported.
    if (guard != GuardResult::Completed) {
      if (guard == GuardResult::CrashedFirstTime) send_message(callback_, kAviCrashText, VIDKIT_WARNING);
      ended_ = true;
      std::memset(destination, static_cast<int>(silence_), context.capacity);
      return context.capacity;
    }
    // A failed read, or one that yields no samples, ends the sound until rewind.
    if (context.status != avi::AviStatus::kOk || context.result.samples == 0) {
      ended_ = true;
      return 0;
    }
    position_ += context.result.samples;
    return std::min(context.result.bytes, context.capacity);
  }

  void rewind() override {
    position_ = start_;
    ended_ = false;
  }

  bool move_start(uint64_t bytes) override {
    // Bytes become whole sample frames and the rest is dropped: 10 bytes at 4 per frame move the
    // start by 2; moves add up, and rewind returns to the moved start.
    start_ += static_cast<int64_t>(bytes / frame_bytes_);
    position_ = start_;
    return true;
  }

 private:
  std::unique_ptr<avi::AviFile> file_;
  std::unique_ptr<avi::AviStream> stream_;
  uint32_t frame_bytes_;
  uint32_t silence_;
  VidkitMessageCallback callback_;
  int64_t start_;
  int64_t position_;
  bool ended_ = false;
};

// The file's own header must agree with its sound: it has a picture, or its rate is the sound's.
bool header_agrees(const avi::FileInfo& info, uint32_t sample_rate) {
  // With no picture, rate divided by scale (integer division) must equal the sample rate; a zero
  // scale refuses.
  if (info.width != 0 && info.height != 0) return true;
  return info.scale != 0 && info.rate / info.scale == sample_rate;
}

}  // namespace

OpenedSource open_avi_sound(const SourceRequest& request) {
  OpenedSource opened;
  std::string name = with_extension(request.name, ".avi");
  QELAVIInit();
  AviOpenContext context;
  context.files = request.files;
  context.name = name.c_str();
  context.track = request.track;
  // A crash or any failure returns the result as first made, with no source.
  if (guarded_call(CrashKind::Avi, open_avi_streams, &context) != GuardResult::Completed) return opened;
  if (context.status != avi::AviStatus::kOk || !context.sound || !context.sound->is_pcm_sound()) return opened;
  const avi::WaveFormat& wave = context.sound->wave_format();
  SourceFormat& format = opened.format;
  format.rate = wave.samples_per_second;
  format.bits = wave.bits_per_sample;
  format.channels = wave.channels;
  // The block alignment must be exactly one sample frame.
  if (!readable_format(format.rate, format.bits, format.channels) || wave.block_align != format.frame_bytes() ||
      !header_agrees(context.file->info(), format.rate))
    return opened;
  const avi::StreamInfo& info = context.sound->info();
  // The stream's length counts sample frames; it becomes bytes here.
  format.length = uint64_t{info.length} * format.frame_bytes();
  format.buffer_size = kMediaBufferBytes;
  if (context.video) {
    const avi::StreamInfo& video = context.video->info();
    // This is 100000 times the seconds per video frame: rate 25 and scale 1 give 4000.
    if (video.rate != 0) format.frame_time = static_cast<uint32_t>(uint64_t{100000} * video.scale / video.rate);
  }
  opened.source = std::make_unique<AviSoundSource>(std::move(context.file), std::move(context.sound),
                                                   format.frame_bytes(), format.bits == 8 ? 0x80 : 0, request.callback);
  opened.outcome = SourceOpenOutcome::kOpened;
  opened.opened_name = std::move(name);
  opened.format_text = "AVI";
  opened.kind = SFILE_AVI;
  return opened;
}

}  // namespace vidkit::sound
