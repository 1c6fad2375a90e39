// Wave files and headerless raw sound: bytes straight from the file, between the data start and
// the end of the range.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "vidkit/input/sound/raw_sound_word.h"
#include "vidkit/input/sound/sound_source.h"
#include "vidkit/input/sound/wave_header.h"
#include "vidkit/util/bit_file.h"

namespace vidkit::sound {

void send_message(VidkitMessageCallback callback, const char* text, uint32_t severity) {
  if (callback) callback(text, severity);
}

std::string with_extension(const std::string& name, const char* extension) {
  // A name for which HasExtension finds any extension is kept unchanged; only a name without one
  // gets `extension` added.
  return HasExtension(name.c_str()) ? name : name + extension;
}

bool extension_is(const std::string& name, const char* extension) {
  const char* own = HasExtension(name.c_str());
  if (!own) return false;
  const size_t length = std::strlen(extension);
  // Different lengths answer false before any letter is compared, so ".wa" never matches ".wav".
  if (std::strlen(own) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(own[i])) != std::tolower(static_cast<unsigned char>(extension[i])))
      return false;
  return true;
}

bool readable_format(uint32_t rate, uint32_t bits, uint32_t channels) {
  return rate != 0 && (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

uint64_t movie_sound_length(uint32_t rate, uint32_t frame_bytes, uint32_t frames, uint32_t frame_time) {
  const uint64_t bytes_per_second = uint64_t{rate} * frame_bytes;
  // Below 2^64 for any 32-bit rate, frame count and frame time once divided in two steps.
  const uint64_t whole = bytes_per_second * frames;
  // Example: rate 44100 at 4 bytes a frame is 176400 bytes a second; 10 frames make 1764000, and
  // at frame time 6667 this gives 17 x 6667 + 64000 x 6667 / 100000 = 113339 + 4266 = 117605,
  // which the mask below cuts to 117604.
  const uint64_t length = whole / 100000 * frame_time + whole % 100000 * frame_time / 100000;
  return length & ~uint64_t{3};
}

namespace {

constexpr uint32_t kWaveBufferBytes = 16384;

class WaveSource final : public SoundSource {
 public:
  // Takes ownership of the open file, which the destructor closes, and seeks to the data start at
  // once so the first read gets the first sample.
  WaveSource(QELFile* file, uint64_t data_start) : file_(file), start_(data_start) { QELFileSetPos(file_, start_); }
  ~WaveSource() override { QELFileClose(file_); }

  // Reads from the file's current position and stops only where QELFileGet stops; the length found
  // at open does not limit it.
  uint32_t read(uint8_t* destination, uint32_t capacity) override { return QELFileGet(file_, destination, capacity); }
  void rewind() override { QELFileSetPos(file_, start_); }
  // The file can seek, so the start itself moves and the file is repositioned there; a later
  // rewind returns to the moved start.
  bool move_start(uint64_t bytes) override {
    start_ += bytes;
    QELFileSetPos(file_, start_);
    return true;
  }
  void describe(SFile* record) const override {
    record->wave_file = file_;
    record->data_start = start_;
  }

 private:
  QELFile* file_;
  uint64_t start_;
};

}  // namespace

OpenedSource open_wave_or_raw(const SourceRequest& request) {
  OpenedSource opened;
  opened.opened_name = with_extension(request.name, ".wav");
  QELFile* file = bit_file_open(*request.files, kWaveBufferBytes, opened.opened_name.c_str(), QELFILE_READ_ONLY);
  if (!file) return opened;
  SourceFormat& format = opened.format;
  uint64_t data_start = 0;
  if (request.raw_sound_word != 0) {
    const RawSoundFormat raw = decode_raw_sound_word(request.raw_sound_word);
    format.rate = raw.rate;
    format.bits = raw.bits;
    format.channels = raw.channels;
    const uint64_t size = QELFileSize(file);
    // The offset is clamped to the last byte: an offset of 5000 in a 4000-byte file starts at 3999
    // and leaves 1 byte, and an empty file gives start 0 and length 0.
    data_start = std::min(request.raw_offset, size > 0 ? size - 1 : 0);
    format.length = size - std::min(size, data_start);
  } else {
    WaveFormat wave;
    uint32_t tag = 0;
    const WaveHeaderStatus status = walk_wave_header(file, &wave, &tag);
    // Not a wave file: the file is closed and the default kNotThisKind outcome lets detection go
    // on to the other kinds.
    if (status == WaveHeaderStatus::kNotWave) {
      QELFileClose(file);
      return opened;
    }
    // A wave file with another tag, or a PCM layout that cannot be read, is refused by this kind:
    // its message is sent here, and general_error_follows asks for the general error text after
    // it.
    if (status == WaveHeaderStatus::kOtherFormat || !readable_format(wave.rate, wave.bits, wave.channels)) {
      QELFileClose(file);
      send_message(request.callback, kUnreadableFormatText, VIDKIT_ERROR);
      opened.outcome = SourceOpenOutcome::kFailed;
      opened.general_error_follows = true;
      return opened;
    }
    format.rate = wave.rate;
    format.bits = wave.bits;
    format.channels = wave.channels;
    data_start = wave.data_start;
    format.length = wave.data_bytes;
  }
  // The same test for the raw path, whose format comes from the decoded word and not from a
  // header.
  if (!readable_format(format.rate, format.bits, format.channels)) {
    QELFileClose(file);
    send_message(request.callback, kUnreadableFormatText, VIDKIT_ERROR);
    opened.outcome = SourceOpenOutcome::kFailed;
    opened.general_error_follows = true;
    return opened;
  }
  // A trailing part of a sample frame is no sound.
  format.length -= format.length % format.frame_bytes();
  format.buffer_size = kWaveBufferBytes;
  // From here the source owns the file and closes it.
  opened.source = std::make_unique<WaveSource>(file, data_start);
  opened.outcome = SourceOpenOutcome::kOpened;
  opened.format_text = "Wave";
  opened.kind = SFILE_WAVE;
  return opened;
}

}  // namespace vidkit::sound
