// The frame reader's AVI files: our AVI layer with the platform's frame codecs. Frames are read
// by position, so any first frame is reached without decoding what lies before it.
#include "vidkit/input/frame_reader/kinds/avi_kind.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <new>
#include <vector>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/platform/avi_layer_start.h"

namespace vidkit::frames {

namespace {

constexpr size_t kBitmapHeaderBytes = 40;

std::atomic<const avi::FrameCodecOps*> g_chosen_codecs{nullptr};

const avi::FrameCodecOps& kind_codecs() {
  const avi::FrameCodecOps* chosen = g_chosen_codecs.load();
  return chosen ? *chosen : avi::platform_frame_codecs();
}

// rate / scale as a reduced fraction that fits the record; 0 / 1 when either is 0, which the
// frame reader replaces with its default rate.
void reduced_rate(uint32_t rate, uint32_t scale, int32_t* numerator, int32_t* denominator) {
  if (rate == 0 || scale == 0) {
    *numerator = 0;
    *denominator = 1;
    return;
  }
  uint32_t common = std::gcd(rate, scale);
  rate /= common;
  scale /= common;
  while (rate > uint32_t(INT32_MAX) || scale > uint32_t(INT32_MAX)) {
    rate = std::max(rate >> 1, 1u);
    scale = std::max(scale >> 1, 1u);
  }
  *numerator = int32_t(rate);
  *denominator = int32_t(scale);
}

uint32_t clamp_to_u32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); }

class AviSource final : public SourceReader {
 public:
  ~AviSource() override { close(); }

  OpenOutcome open(const OpenRequest& request);
  void start_at(uint32_t first_index, SkipProgress&) override { next_index_ = first_index; }
  ReadOutcome read_frame(SourceFrame* frame) override;
  void reset() override { next_index_ = 0; }

 private:
  // What the guarded step hands back; the step itself holds nothing with a destructor, since a
  // crash leaves it without unwinding.
  struct DecodeStep {
    AviSource* source;
    int64_t position;
    uint32_t stored_bytes;
    const uint8_t* packed;
  };
  static void decode(void* context);
  void take_picture(const uint8_t* packed);
  void close_decoder();
  void restart_decoder();
  void close();

  std::unique_ptr<avi::AviFile> file_;
  std::unique_ptr<avi::AviStream> stream_;
  std::unique_ptr<avi::AviFrameReader> frames_;
  uint32_t start_ = 0;
  uint32_t next_index_ = 0;
  uint32_t sound_bytes_per_frame_ = 0;
  uint64_t file_size_ = 0;
  uint32_t decoded_bits_ = 0;        // the decoder's depth: 1, 4, 8, 16, 24 or 32
  size_t decoded_row_bytes_ = 0;
  size_t picture_row_bytes_ = 0;
  // The last good picture, rows bottom-up as the decoder delivers them (1- and 4-bit pictures
  // already expanded); black until the first frame. A crash delivers it again.
  std::vector<uint8_t> picture_;
  uint8_t palette_[256 * 3] = {};
};

OpenOutcome AviSource::open(const OpenRequest& request) {
  std::string name = with_extension(request.name, ".avi");
  if (!file_exists(name)) return OpenOutcome::kNotThisKind;
  avi::start_avi_layer();
  const FileOps& files = platform_file_ops();
  if (avi::AviFile::open(files, name.c_str(), &file_) != avi::AviStatus::kOk) return OpenOutcome::kNoStream;
  if (file_->open_stream(avi::kStreamTypeVideo, 0, &stream_) != avi::AviStatus::kOk) return OpenOutcome::kNoStream;
  if (avi::AviFrameReader::open(*stream_, kind_codecs(), &frames_) != avi::AviStatus::kOk)
    return OpenOutcome::kNoDecoder;

  const avi::BitmapFormat& decoded = frames_->output_format();
  decoded_bits_ = decoded.bit_count;
  const bool known_depth = decoded_bits_ == 1 || decoded_bits_ == 4 || decoded_bits_ == 8 || decoded_bits_ == 16 ||
                           decoded_bits_ == 24 || decoded_bits_ == 32;
  if (decoded.compression != avi::kBiRgb || !known_depth) return OpenOutcome::kNoDecoder;

  const avi::StreamInfo& info = stream_->info();
  SourceProperties& p = properties_;
  p.format_code = GFILE_AVI;
  p.format_text = "AVI";
  p.opened_name = name;
  // The size comes from the decoded frames' own header, which wins over the frame rectangle.
  p.width = decoded.width;
  p.height = decoded.height;
  p.bits = decoded_bits_ <= 8 ? 8 : int32_t(decoded_bits_);
  reduced_rate(info.rate, info.scale, &p.rate_numerator, &p.rate_denominator);
  p.frame_count = info.length;
  start_ = info.start;
  file_size_ = stream_->file_size();

  std::unique_ptr<avi::AviStream> sound;
  avi::AviStatus sound_status = file_->open_stream(avi::kStreamTypeAudio, 0, &sound);
  // A refused sound stream is still sound: compressed formats have no bytes per frame.
  p.has_sound = sound_status == avi::AviStatus::kOk || sound_status == avi::AviStatus::kStreamRefused;
  if (sound && sound->is_pcm_sound() && info.length > 0) {
    const avi::WaveFormat& wave = sound->wave_format();
    uint64_t bytes = uint64_t(sound->info().length) * wave.bits_per_sample * wave.channels / 8;
    sound_bytes_per_frame_ = clamp_to_u32(bytes / info.length);
  }

  decoded_row_bytes_ = size_t(avi::dib_row_bytes(decoded.width, decoded_bits_));
  picture_row_bytes_ = decoded_bits_ < 8 ? size_t(avi::dib_row_bytes(decoded.width, 8)) : decoded_row_bytes_;
  try {
    picture_.assign(picture_row_bytes_ * size_t(decoded.height), 0);
  } catch (const std::bad_alloc&) {
    return OpenOutcome::kNoDecoder;
  }
  return OpenOutcome::kOpened;
}

void AviSource::decode(void* context) {
  auto* step = static_cast<DecodeStep*>(context);
  AviSource& source = *step->source;
  source.stream_->sample_bytes(step->position, &step->stored_bytes);
  if (!source.frames_) guard_raise_fault();
  size_t packed_size = 0;
  avi::AviStatus status = source.frames_->frame(step->position, &step->packed, &packed_size);
  // A frame the file or the codec cannot give is handled as the codec crashing on it.
  if (status != avi::AviStatus::kOk || step->packed == nullptr) guard_raise_fault();
}

void AviSource::take_picture(const uint8_t* packed) {
  const int32_t width = properties_.width, height = properties_.height;
  if (decoded_bits_ <= 8) {
    const uint8_t* table = packed + kBitmapHeaderBytes;
    const size_t entries = size_t{1} << decoded_bits_;
    std::memset(palette_, 0, sizeof palette_);
    for (size_t i = 0; i < entries; ++i) {
      palette_[3 * i] = table[4 * i + 2];
      palette_[3 * i + 1] = table[4 * i + 1];
      palette_[3 * i + 2] = table[4 * i];
    }
  }
  const size_t table_bytes = decoded_bits_ <= 8 ? (size_t{4} << decoded_bits_) : 0;
  const uint8_t* rows = packed + kBitmapHeaderBytes + table_bytes;
  if (decoded_bits_ >= 8) {
    std::memcpy(picture_.data(), rows, picture_.size());
    return;
  }
  for (int32_t y = 0; y < height; ++y)
    expand_indexed_row(rows + size_t(y) * decoded_row_bytes_, decoded_bits_, width,
                       picture_.data() + size_t(y) * picture_row_bytes_);
}

ReadOutcome AviSource::read_frame(SourceFrame* frame) {
  ReadOutcome outcome;
  DecodeStep step{this, int64_t(start_) + int64_t(next_index_), 0, nullptr};
  GuardResult guard = guarded_call(CrashKind::Avi, &AviSource::decode, &step);
  ++next_index_;
  if (guard == GuardResult::Completed) {
    take_picture(step.packed);
    frame->data_size = clamp_to_u32(uint64_t(step.stored_bytes) + sound_bytes_per_frame_);
  } else {
    outcome.crash.guard = guard;
    outcome.crash.kind = CrashKind::Avi;
    frame->data_size = clamp_to_u32(file_size_ / std::max(properties_.frame_count, 1u));
    restart_decoder();
  }
  picture::PictureView& view = frame->picture;
  view.width = properties_.width;
  view.height = properties_.height;
  view.bits = properties_.bits;
  view.row_step = -intptr_t(picture_row_bytes_);
  view.start = picture_.data() + picture_row_bytes_ * size_t(properties_.height - 1);
  view.palette = properties_.bits == 8 ? palette_ : nullptr;
  frame->brings_palette = properties_.bits == 8;
  frame->palette_changed = false;
  return outcome;
}

void AviSource::close_decoder() {
  // Closing runs the codec's code: a crash there is swallowed, not reported, and what the codec
  // held is left behind.
  auto close = [this] { frames_.reset(); };
  guarded_call(CrashKind::Avi, close);
}

void AviSource::restart_decoder() {
  // After a crash neither the codec nor the picture it decodes onto can be trusted: a fresh
  // decoder starts the next frame from its key frame.
  close_decoder();
  auto reopen = [this] {
    if (avi::AviFrameReader::open(*stream_, kind_codecs(), &frames_) != avi::AviStatus::kOk) frames_.reset();
  };
  // Without a decoder every later frame is a crash of its own.
  if (guarded_call(CrashKind::Avi, reopen) != GuardResult::Completed) (void)frames_.release();
}

void AviSource::close() {
  close_decoder();
  stream_.reset();
  file_.reset();
}

}  // namespace

void expand_indexed_row(const uint8_t* source, uint32_t bits, int32_t width, uint8_t* destination) {
  if (bits == 4) {
    for (int32_t x = 0; x < width; ++x) destination[x] = uint8_t((source[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
  } else {
    for (int32_t x = 0; x < width; ++x) destination[x] = uint8_t((source[x >> 3] >> (7 - (x & 7))) & 1);
  }
}

void use_avi_kind_codecs(const avi::FrameCodecOps* codecs) { g_chosen_codecs.store(codecs); }

KindOpen open_avi_kind(const OpenRequest& request) {
  KindOpen result;
  std::unique_ptr<AviSource> source;
  try {
    source = std::make_unique<AviSource>();
  } catch (const std::bad_alloc&) {
    return result;
  }
  result.outcome = source->open(request);
  if (result.outcome == OpenOutcome::kOpened) result.reader = std::move(source);
  return result;
}

}  // namespace vidkit::frames
