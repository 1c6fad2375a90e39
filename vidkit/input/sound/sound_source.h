// The sound reader's sources: each kind of input (wave or raw file, Skarn track, Zerva track, AVI
// sound stream, the platform kinds) opens into a SoundSource that hands over its bytes in the
// source's own PCM format, and that the reader rewinds. Frame-based sources decode one movie
// frame's part at a time and serve it in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::sound {

// Every source's format, length and frame time as found at open.
struct SourceFormat {
  uint32_t rate = 0;
  uint32_t bits = 0;      // 8 or 16
  uint32_t channels = 0;  // 1 or 2
  uint64_t length = 0;    // bytes of sound
  uint32_t buffer_size = 16384;  // the staging buffer the kind asks for
  uint32_t frame_time = 0;       // 10-microsecond units per movie frame; 0: a source without frames

  uint32_t frame_bytes() const { return channels * bits / 8; }
};

// Sends a text to the tool's callback when there is one.
void send_message(VidkitMessageCallback callback, const char* text, uint32_t severity);

class SoundSource {
 public:
  virtual ~SoundSource() = default;
  // Up to `capacity` bytes of sound into destination; 0 only when the source has ended.
  virtual uint32_t read(uint8_t* destination, uint32_t capacity) = 0;
  // Back to the start of the range.
  virtual void rewind() = 0;
  // Sources that can seek move their start by this many bytes (whole sample frames) and answer
  // true; the others answer false and the reader throws the bytes away instead.
  virtual bool move_start(uint64_t /*bytes*/) { return false; }
  // Fills the record's informational fields (file, movie and track pointers).
  virtual void describe(SFile* /*record*/) const {}
};

// What SFileOpen hands the kinds.
struct SourceRequest {
  const FileOps* files = nullptr;
  std::string name;  // as given
  uint32_t track = 0;
  uint32_t raw_sound_word = 0;
  uint64_t raw_offset = 0;
  VidkitMessageCallback callback = nullptr;
};

enum class SourceOpenOutcome {
  kOpened,
  kNotThisKind,  // detection goes on
  kFailed,       // the kind recognised the input and refused it, after its error text
};

struct OpenedSource {
  SourceOpenOutcome outcome = SourceOpenOutcome::kNotThisKind;
  std::unique_ptr<SoundSource> source;
  SourceFormat format;
  std::string opened_name;
  const char* format_text = "";
  uint32_t kind = 0;             // SFILE_*
  uint32_t skarn_track_bit = 0;
  bool general_error_follows = false;  // kFailed: "Error opening the audio input file." follows
};

// The name with `extension` appended when it has none.
std::string with_extension(const std::string& name, const char* extension);
bool extension_is(const std::string& name, const char* extension);  // any case, with its dot

// The kinds, in detection order.
OpenedSource open_wave_or_raw(const SourceRequest& request);
OpenedSource open_skarn_track(const SourceRequest& request);
OpenedSource open_zerva_track(const SourceRequest& request);
OpenedSource open_appended_movie(const SourceRequest& request);  // ".EXE" and ".SCR" names
OpenedSource open_directshow_sound(const SourceRequest& request);
OpenedSource open_avi_sound(const SourceRequest& request);
OpenedSource open_quicktime_sound(const SourceRequest& request);

// Only PCM of 8 or 16 bits, 1 or 2 channels and a nonzero rate can be read.
bool readable_format(uint32_t rate, uint32_t bits, uint32_t channels);
inline constexpr const char kUnreadableFormatText[] = "Only 8-bit and 16-bit mono or stereo PCM sound can be read.";

// Sound length of a movie track: bytes per second x frames x frame time / 100000, whole 4-byte
// steps (which are whole sample frames of every format).
uint64_t movie_sound_length(uint32_t rate, uint32_t frame_bytes, uint32_t frames, uint32_t frame_time);

}  // namespace vidkit::sound
