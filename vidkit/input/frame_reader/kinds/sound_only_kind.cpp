// The frame reader's sound-only inputs: wave files, and any other input the sound reader opens
// that no picture kind took, give blank 4 x 4 pictures at 15 frames per second for as long as
// their sound lasts.
#include <cstring>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/sound/wave_header.h"

namespace vidkit::frames {
namespace {

constexpr int32_t kSide = 4;
constexpr int32_t kRate = 15;

class SoundOnlySource final : public SourceReader {
 public:
  SoundOnlySource(const std::string& name, uint32_t frame_count) {
    properties_.format_code = GFILE_SOUND_ONLY;
    properties_.format_text = "Sound-only";
    properties_.opened_name = name;
    properties_.width = kSide;
    properties_.height = kSide;
    properties_.bits = 8;
    properties_.rate_numerator = kRate;
    properties_.rate_denominator = 1;
    properties_.frame_count = frame_count;
    properties_.has_sound = true;
  }
  void start_at(uint32_t, SkipProgress&) override {}
  ReadOutcome read_frame(SourceFrame* frame) override {
    frame->picture.start = blank_;
    frame->picture.row_step = kSide;
    frame->picture.bits = 8;
    frame->picture.palette = palette_;
    frame->picture.width = kSide;
    frame->picture.height = kSide;
    frame->brings_palette = true;
    frame->data_size = 0;
    return {};
  }
  void reset() override {}

 private:
  uint8_t blank_[kSide * kSide] = {};
  uint8_t palette_[768] = {};
};

// Frames for `bytes` of sound: 15 per second, and one more; none without sound.
uint32_t frames_of_sound(uint64_t bytes, uint32_t rate, uint32_t frame_bytes) {
  if (bytes == 0) return 0;
  const uint64_t frames = bytes * kRate / (uint64_t{rate} * frame_bytes) + 1;
  return frames > UINT32_MAX ? UINT32_MAX : uint32_t(frames);
}

KindOpen opened(const std::string& name, uint32_t frames) {
  KindOpen open;
  open.outcome = OpenOutcome::kOpened;
  open.reader = std::make_unique<SoundOnlySource>(name, frames);
  return open;
}

}  // namespace

KindOpen open_any_sound_kind(const OpenRequest& request) {
  // Quietly: when the sound reader cannot open the input either, the frame reader's own
  // "Error opening" is the one text.
  SFile* sound = SFileOpen(request.name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  if (sound == nullptr) return {};
  const uint32_t rate = sound->source_rate, frame_bytes = sound->source_frame_bytes;
  const uint64_t bytes = sound->total_bytes;
  // The sound reader's name holds any extension it appended; a cut one is not used.
  const std::string name = std::strlen(sound->name) < sizeof sound->name - 1 ? sound->name : request.name;
  SFileClose(sound);
  if (rate == 0 || frame_bytes == 0) return {};
  return opened(name, frames_of_sound(bytes, rate, frame_bytes));
}

KindOpen open_sound_only_kind(const OpenRequest& request) {
  const std::string name = with_extension(request.name, ".wav");
  QELFile* file = QELFileOpen(4096, name.c_str(), QELFILE_READ_ONLY);
  if (file == nullptr) return {};
  sound::WaveFormat format;
  const bool wave = sound::starts_as_wave(file) && sound::read_wave_header(file, &format);
  QELFileClose(file);
  if (!wave || format.rate == 0 || format.frame_bytes() == 0) return {};
  // A wave file without sound has no frames: the open fails.
  return opened(name, frames_of_sound(format.data_bytes, format.rate, format.frame_bytes()));
}

}  // namespace vidkit::frames
