// The AVI layer: our own RIFF AVI reader and writer (AVI 1.0 with 'idx1', OpenDML 'indx'/'ix##'
// indexes and 'AVIX' parts), with frames decoded and compressed through a table of frame codecs.
// The frame reader, the sound reader and the frame writer call only what this header declares.
//
// Positions are stream positions as the stream header counts them: the first sample is at the
// stream's start. Files are reached through a table of file operations, so everything runs on
// the platform's files and on files in memory alike. No call throws; every failure is a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/util/file_ops.h"

namespace vidkit::avi {

enum class AviStatus : uint8_t {
  kOk = 0,
  kOpenFailed,     // the file cannot be opened or created
  kNotAvi,         // no RIFF 'AVI ' form with a usable header list
  kNoSuchStream,   // no stream of that type and number
  kStreamRefused,  // the stream's format is missing, too short or out of bounds
  kNoDecoder,      // no codec of the table decodes the stream's frames
  kFrameMissing,   // the position is inside the stream but the index has no frame for it
  kFrameRefused,   // the frame is larger than 256 MB or the codec refused it
  kBufferTooSmall, // the destination cannot hold one sample
  kReadFailed,     // the file came up short where the index said data was
  kWriteFailed,    // a write came up short (full disk, file system limit): writing has ended
  kBadArgument,    // a call the object's state does not allow (second sound stream, ...)
  kOutOfMemory,
};
const char* status_text(AviStatus status);

constexpr uint32_t make_fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kStreamTypeVideo = make_fourcc('v', 'i', 'd', 's');
constexpr uint32_t kStreamTypeAudio = make_fourcc('a', 'u', 'd', 's');
constexpr uint32_t kHandlerUncompressed = make_fourcc('D', 'I', 'B', ' ');
constexpr uint32_t kHandlerRle = make_fourcc('m', 'r', 'l', 'e');

// Limits of what the layer accepts.
constexpr int32_t kMaxPictureSide = 32768;
constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 31;
constexpr uint32_t kMaxFrameBytes = uint32_t{256} << 20;
// Where the writer starts the next OpenDML part.
constexpr uint64_t kDefaultPartBytes = uint64_t{1} << 30;
// An AVI at least this large without OpenDML index draws the frame reader's 2 GB warning.
constexpr uint64_t kLargeFileBytes = uint64_t{1} << 31;

struct FrameRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A stream's header ('strh'), as the stream information call reports it.
struct StreamInfo {
  uint32_t type = 0;     // kStreamTypeVideo, kStreamTypeAudio or another fourcc
  uint32_t handler = 0;  // fourcc
  uint32_t flags = 0;
  uint32_t initial_frames = 0;
  uint32_t scale = 0;  // samples per second = rate / scale
  uint32_t rate = 0;
  uint32_t start = 0;   // position of the first sample
  uint32_t length = 0;  // frames for video, samples for sound
  uint32_t suggested_buffer_size = 0;
  uint32_t quality = 0;
  uint32_t sample_size = 0;  // 0: one chunk per sample (video)
  FrameRect frame;
};

// The file's main header with the rate, scale and length of its first video stream (or of its
// first stream when it has no video).
struct FileInfo {
  uint32_t max_bytes_per_second = 0;
  uint32_t flags = 0;
  uint32_t streams = 0;
  uint32_t suggested_buffer_size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t length = 0;
};

constexpr uint16_t kWaveFormatPcm = 1;
struct WaveFormat {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_second = 0;
  uint32_t average_bytes_per_second = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
};

struct ReadResult {
  uint32_t bytes = 0;
  uint32_t samples = 0;
};

namespace detail {
struct ParsedFile;
struct ParsedStream;
}  // namespace detail

class AviStream;

// An open AVI file, parsed and indexed.
class AviFile {
 public:
  static AviStatus open(const FileOps& files, const char* name, std::unique_ptr<AviFile>* file);
  ~AviFile();

  const FileInfo& info() const;
  uint64_t size() const;
  // 2^31 bytes or more without OpenDML index: other readers see only the first part.
  bool large_without_opendml_index() const;
  // The number-th stream (from 0) of `type`. Video streams whose format is shorter than 40 bytes
  // or outside the picture limits, and sound streams shorter than 16 bytes, are refused.
  AviStatus open_stream(uint32_t type, uint32_t number, std::unique_ptr<AviStream>* stream) const;

  explicit AviFile(std::shared_ptr<detail::ParsedFile> parsed);

 private:
  std::shared_ptr<detail::ParsedFile> parsed_;
};

// Opens `name` and its number-th stream of `type` in one call; the stream keeps the file open.
AviStatus open_avi_stream(const FileOps& files, const char* name, uint32_t type, uint32_t number,
                          std::unique_ptr<AviStream>* stream);

// One stream of an open file. It keeps the file open until released.
class AviStream {
 public:
  ~AviStream();

  const StreamInfo& info() const;
  const FileInfo& file_info() const;
  uint64_t file_size() const;
  bool large_without_opendml_index() const;

  // The 'strf' bytes as stored (clipped to their chunk).
  const std::vector<uint8_t>& format_bytes() const;
  bool is_video() const;
  // Video: the bitmap header with its colour table (cut at 256 entries) or bit masks.
  const BitmapFormat& bitmap_format() const;
  // Sound: the wave format; plain PCM is tag 1 with 16 or more format bytes.
  const WaveFormat& wave_format() const;
  bool is_pcm_sound() const;

  // Bytes stored for the sample at `position` (video: the frame's chunk).
  AviStatus sample_bytes(int64_t position, uint32_t* bytes) const;
  // Raw samples from `position`: up to `count` samples (video: one frame) into `destination`
  // (`destination_size` bytes). A null destination asks only for the bytes needed. A read at or
  // past the end gives 0 samples and kOk.
  AviStatus read(int64_t position, int32_t count, void* destination, uint32_t destination_size,
                 ReadResult* result);

  explicit AviStream(std::shared_ptr<detail::ParsedFile> file, const detail::ParsedStream* stream);

 private:
  friend class AviFrameReader;
  std::shared_ptr<detail::ParsedFile> file_;
  const detail::ParsedStream* stream_;
};

// Decoded frames of a video stream as packed bitmaps: a 40-byte bitmap header, the colour table
// for 8 bits and fewer, then the rows bottom-up, each padded to 4 bytes. The stream must outlive
// the reader.
class AviFrameReader {
 public:
  // kNoDecoder when the table has no codec for the stream's format.
  static AviStatus open(AviStream& stream, const FrameCodecOps& codecs,
                        std::unique_ptr<AviFrameReader>* reader);
  ~AviFrameReader();

  // The format frames are decoded to (bottom-up, positive height).
  const BitmapFormat& output_format() const;
  // The frame at `position`, decoded from the nearest key frame at or before it (the stream's
  // first frame counts as a key frame); the next position decodes one frame. The bitmap stays
  // valid until the next call. kFrameMissing and kFrameRefused leave the previous picture.
  AviStatus frame(int64_t position, const uint8_t** packed, size_t* packed_size);

  AviFrameReader(AviStream& stream, const FrameCodecOps& codecs);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Messages of the writer to its owner; severities as the tools' callbacks take them.
struct MessageSink {
  void* context = nullptr;
  void (*send)(void* context, const char* text, uint32_t severity) = nullptr;
};
constexpr uint32_t kSeverityWarning = 4;
inline constexpr const char kStoredUncompressedWarning[] =
    "The chosen compressor cannot compress these frames; they are stored uncompressed.";

struct WriterSettings {
  // The size past which the writer closes the current RIFF part and opens an OpenDML 'AVIX' one.
  uint64_t part_bytes = kDefaultPartBytes;
};

struct VideoStreamSettings {
  uint32_t rate = 15;
  uint32_t scale = 1;
  FrameRect frame;  // empty: 0, 0, width, height of the format
  // The format of the frames handed to write_frame. Uncompressed (kBiRgb) frames go through the
  // compressor when one is chosen; frames of any other compression are stored as given.
  BitmapFormat format;
  CompressorChoice compressor;           // handler 0: uncompressed
  const FrameCodecOps* codecs = nullptr; // needed when compressor.handler is not 0
};

struct SoundStreamSettings {
  uint16_t channels = 2;
  uint32_t samples_per_second = 22050;
  uint16_t bits_per_sample = 16;
  uint32_t initial_frames = 0;
};

// Writes an AVI file: chunks in the order of the writes, 'idx1' and the header lengths at close,
// OpenDML parts with standard and super indexes past the part size. After a failed write every
// later write is refused with kWriteFailed and close leaves a valid file of what was stored.
class AviWriter {
 public:
  static AviStatus create(const FileOps& files, const char* name, const WriterSettings& settings,
                          MessageSink messages, std::unique_ptr<AviWriter>* writer);
  ~AviWriter();  // closes when close was not called

  // The video stream, before any frame. A compressor that cannot take the format leaves the
  // stream uncompressed and sends kStoredUncompressedWarning.
  AviStatus add_video_stream(const VideoStreamSettings& settings);
  // One PCM sound stream (scale = block alignment, rate = bytes per second), at any time.
  AviStatus add_sound_stream(const SoundStreamSettings& settings);

  // One frame in the format given to add_video_stream (rows bottom-up, `size` bytes). `colours`:
  // this frame's colour table for 8 bits and fewer (colour_count entries, blue, green, red, 0),
  // or null to keep the previous one; a change is stored as a palette-change chunk before the
  // frame. `key_frame` is the caller's flag for frames stored as given; the writer marks the
  // key frames of what it compresses and of uncompressed frames itself.
  AviStatus write_frame(const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
                        uint32_t colour_count);
  // A block of sound: bytes / block alignment whole samples.
  AviStatus write_sound(const void* data, uint32_t bytes);
  // Completes the indexes and headers and closes the file; kWriteFailed when anything failed.
  AviStatus close();

  bool compressed() const;           // a compressor is in use
  const BitmapFormat& stored_format() const;
  uint32_t frames_written() const;
  uint64_t sound_samples_written() const;
  uint64_t bytes_written() const;    // the file's size so far, counted from what is stored
  AviStatus status() const;          // kOk, or the first failure

  AviWriter();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vidkit::avi
