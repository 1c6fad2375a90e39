// The frame reader's sound-only inputs: wave files give blank 4 x 4 pictures at 15 frames per
// second for as long as their sound lasts.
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

}  // namespace

KindOpen open_sound_only_kind(const OpenRequest& request) {
  const std::string name = with_extension(request.name, ".wav");
  QELFile* file = QELFileOpen(4096, name.c_str(), QELFILE_READ_ONLY);
  if (file == nullptr) return {};
  sound::WaveFormat format;
  const bool wave = sound::starts_as_wave(file) && sound::read_wave_header(file, &format);
  QELFileClose(file);
  if (!wave || format.rate == 0 || format.frame_bytes() == 0) return {};
  // A wave file without sound has no frames: the open fails.
  uint64_t frames = 0;
  if (format.data_bytes != 0) {
    frames = format.data_bytes * kRate / (uint64_t{format.rate} * format.frame_bytes()) + 1;
    if (frames > UINT32_MAX) frames = UINT32_MAX;
  }
  KindOpen open;
  open.outcome = OpenOutcome::kOpened;
  open.reader = std::make_unique<SoundOnlySource>(name, uint32_t(frames));
  return open;
}

}  // namespace vidkit::frames
