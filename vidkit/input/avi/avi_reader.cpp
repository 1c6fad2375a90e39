// Opening files and streams, raw sample reads, and decoded frames as packed bitmaps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/avi/avi_format.h"
#include "vidkit/input/avi/avi_parse.h"

namespace vidkit::avi {

using detail::IndexEntry;
using detail::ParsedFile;
using detail::ParsedStream;

// Maps each status to a fixed English sentence; the returned pointer is to a string literal, so
// callers may keep it.
const char* status_text(AviStatus status) {
  switch (status) {
    case AviStatus::kOk: return "no error";
    case AviStatus::kOpenFailed: return "the file cannot be opened";
    case AviStatus::kNotAvi: return "not an AVI file";
    case AviStatus::kNoSuchStream: return "no such stream";
    case AviStatus::kStreamRefused: return "the stream's format is not usable";
    case AviStatus::kNoDecoder: return "no decoder for the stream's frames";
    case AviStatus::kFrameMissing: return "the frame is missing from the index";
    case AviStatus::kFrameRefused: return "the frame cannot be decoded";
    case AviStatus::kBufferTooSmall: return "the buffer is too small";
    case AviStatus::kReadFailed: return "the file cannot be read";
    case AviStatus::kWriteFailed: return "the file cannot be written";
    case AviStatus::kBadArgument: return "bad argument";
    case AviStatus::kOutOfMemory: return "out of memory";
  }
  // Reached only for a value the switch does not list, such as an integer cast to AviStatus.
  return "unknown error";
}

// ---- Files and streams ----

AviFile::AviFile(std::shared_ptr<ParsedFile> parsed) : parsed_(std::move(parsed)) {}
AviFile::~AviFile() = default;

// The parse result is held in a shared_ptr. The AviFile and every AviStream opened from it share
// it, so a stream stays readable after its AviFile is destroyed. On any failure `*file` is left
// empty.
AviStatus AviFile::open(const FileOps& files, const char* name, std::unique_ptr<AviFile>* file) {
  // Cleared first, so an early return never leaves an older file in the caller's pointer.
  file->reset();
  try {
    auto parsed = std::make_shared<ParsedFile>();
    parsed->files = files;
    parsed->handle = files.open(files.context, name, FileOpenKind::kReadOnly);
    // kNoFile is the open callback's failure value; no parsing is attempted.
    if (parsed->handle == kNoFile) return AviStatus::kOpenFailed;
    AviStatus status = detail::parse_avi(parsed.get());
    if (status != AviStatus::kOk) return status;
    *file = std::make_unique<AviFile>(std::move(parsed));
    return AviStatus::kOk;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
}

const FileInfo& AviFile::info() const { return parsed_->info; }
uint64_t AviFile::size() const { return parsed_->size; }
// True when the file is at least kLargeFileBytes but parsing found no OpenDML index.
// AviStream::large_without_opendml_index answers the same question from a stream.
bool AviFile::large_without_opendml_index() const {
  return parsed_->size >= kLargeFileBytes && !parsed_->opendml_index;
}

namespace {

// A video format is usable when it holds a full bitmap header, both sides lie in
// 1..kMaxPictureSide, and the uncompressed pixel bytes (padded row bytes times rows) stay within
// kMaxPictureBytes.
bool video_format_usable(const ParsedStream& stream) {
  if (stream.format.size() < format::kBitmapHeaderBytes) return false;
  const BitmapFormat& bitmap = stream.bitmap;
  // Widened before abs: a negative height marks top-down rows, and abs on INT32_MIN would overflow
  // in 32 bits.
  int64_t height = std::abs(int64_t(bitmap.height));
  if (bitmap.width < 1 || bitmap.width > kMaxPictureSide || height < 1 || height > kMaxPictureSide) return false;
  return dib_row_bytes(bitmap.width, bitmap.bit_count) * uint64_t(height) <= kMaxPictureBytes;
}

}  // namespace

// `number` counts only streams of `type` that have a header. For example, with streams [video,
// audio, video], type video and number 1 select the third one. The first match is checked, and if
// it is unusable the search ends with kStreamRefused rather than moving on.
AviStatus AviFile::open_stream(uint32_t type, uint32_t number, std::unique_ptr<AviStream>* stream) const {
  stream->reset();
  uint32_t seen = 0;
  for (const ParsedStream& candidate : parsed_->streams) {
    if (!candidate.has_header || candidate.info.type != type) continue;
    // The post-increment compares before counting, so number 0 matches the first candidate of the
    // type.
    if (seen++ != number) continue;
    if (type == kStreamTypeVideo && !video_format_usable(candidate)) return AviStatus::kStreamRefused;
    // Sound is accepted only as PCM with a complete PCM format block and a nonzero block
    // alignment.
    if (type == kStreamTypeAudio && (candidate.format.size() < format::kPcmFormatBytes ||
                                     candidate.wave.format_tag != kWaveFormatPcm || candidate.wave.block_align == 0))
      return AviStatus::kStreamRefused;
    try {
      *stream = std::make_unique<AviStream>(parsed_, &candidate);
    } catch (const std::bad_alloc&) {
      return AviStatus::kOutOfMemory;
    }
    return AviStatus::kOk;
  }
  return AviStatus::kNoSuchStream;
}

// The AviFile is local and goes away on return; the stream still works because it holds the shared
// parse.
AviStatus open_avi_stream(const FileOps& files, const char* name, uint32_t type, uint32_t number,
                          std::unique_ptr<AviStream>* stream) {
  std::unique_ptr<AviFile> file;
  AviStatus status = AviFile::open(files, name, &file);
  if (status != AviStatus::kOk) {
    stream->reset();
    return status;
  }
  return file->open_stream(type, number, stream);
}

AviStream::AviStream(std::shared_ptr<ParsedFile> file, const ParsedStream* stream)
    : file_(std::move(file)), stream_(stream) {}
AviStream::~AviStream() = default;

const StreamInfo& AviStream::info() const { return stream_->info; }
const FileInfo& AviStream::file_info() const { return file_->info; }
uint64_t AviStream::file_size() const { return file_->size; }
bool AviStream::large_without_opendml_index() const {
  return file_->size >= kLargeFileBytes && !file_->opendml_index;
}
const std::vector<uint8_t>& AviStream::format_bytes() const { return stream_->format; }
bool AviStream::is_video() const { return stream_->info.type == kStreamTypeVideo; }
const BitmapFormat& AviStream::bitmap_format() const { return stream_->bitmap; }
const WaveFormat& AviStream::wave_format() const { return stream_->wave; }
bool AviStream::is_pcm_sound() const {
  return stream_->info.type == kStreamTypeAudio && stream_->format.size() >= format::kPcmFormatBytes &&
         stream_->wave.format_tag == kWaveFormatPcm && stream_->wave.block_align > 0;
}

// Positions count from info.start; for example, start 10 and position 12 give sample index 2.
// Fixed-size streams report the same byte count for every sample, others the size of that sample's
// index entry. Out of range gives kFrameMissing with `*bytes` 0.
AviStatus AviStream::sample_bytes(int64_t position, uint32_t* bytes) const {
  *bytes = 0;
  int64_t index = position - int64_t(stream_->info.start);
  if (index < 0 || uint64_t(index) >= stream_->total_samples) return AviStatus::kFrameMissing;
  *bytes = stream_->sample_bytes ? stream_->sample_bytes : stream_->entries[size_t(index)].size;
  return AviStatus::kOk;
}

// A null destination only asks for sizes. Variable-size streams always return exactly one chunk.
// Fixed-size streams return up to `count` samples, or, when count ≤ 0, what is left of the chunk
// holding the position. Reads may cross chunk boundaries.
AviStatus AviStream::read(int64_t position, int32_t count, void* destination, uint32_t destination_size,
                          ReadResult* result) {
  *result = ReadResult{};
  const ParsedStream& stream = *stream_;
  int64_t index = position - int64_t(stream.info.start);
  if (index < 0) return AviStatus::kBadArgument;
  if (uint64_t(index) >= stream.total_samples) {
    // Past the indexed samples: the end, unless the header promises frames the index lacks.
    return stream.sample_bytes == 0 && uint64_t(index) < stream.info.length ? AviStatus::kFrameMissing
                                                                              : AviStatus::kOk;
  }
  // One index entry is one sample here, so `count` is ignored.
  if (stream.sample_bytes == 0) {
    const IndexEntry& entry = stream.entries[size_t(index)];
    // Oversized entries are refused even for a size query, so the reported size never exceeds
    // kMaxFrameBytes.
    if (entry.size > kMaxFrameBytes) return AviStatus::kFrameRefused;
    result->bytes = entry.size;
    result->samples = 1;
    if (!destination) return AviStatus::kOk;
    if (destination_size < entry.size) {
      *result = ReadResult{};
      return AviStatus::kBufferTooSmall;
    }
    if (!file_->read_at(entry.offset, destination, entry.size)) {
      *result = ReadResult{};
      return AviStatus::kReadFailed;
    }
    return AviStatus::kOk;
  }

  const uint32_t block = stream.sample_bytes;
  // The samples left in the stream, then capped by a positive count.
  uint64_t wanted = stream.total_samples - uint64_t(index);
  if (count > 0) wanted = std::min<uint64_t>(wanted, uint64_t(count));
  // upper_bound finds the first entry starting after the index; one before it is the entry holding
  // the index. For example, first_samples [0, 100, 250] and index 120 give entry 1.
  size_t entry_index =
      size_t(std::upper_bound(stream.first_samples.begin(), stream.first_samples.end(), uint64_t(index)) -
             stream.first_samples.begin() - 1);
  if (count <= 0) {  // as many as the chunk holding the position has left
    const IndexEntry& entry = stream.entries[entry_index];
    // For example, entry 1 starts at sample 100 with 600 bytes and block 4, so it holds 150
    // samples; index 120 leaves 130 of them.
    wanted = std::min<uint64_t>(wanted, stream.first_samples[entry_index] + entry.size / block - uint64_t(index));
  }
  if (!destination) {
    // Keeps the byte count within 32 bits: with block 4, at most 1073741823 samples are reported.
    wanted = std::min<uint64_t>(wanted, UINT32_MAX / block);
    result->samples = uint32_t(wanted);
    result->bytes = uint32_t(wanted * block);
    return AviStatus::kOk;
  }
  // The buffer holds only whole samples: 10 bytes with block 4 gives 2 samples.
  wanted = std::min<uint64_t>(wanted, destination_size / block);
  // Returned when the buffer cannot hold even one sample.
  if (wanted == 0) return AviStatus::kBufferTooSmall;
  auto* out = static_cast<uint8_t*>(destination);
  uint64_t sample = uint64_t(index);
  // Walks entries from the one holding `sample`, each read taking the samples from `sample` to the
  // entry's end or to `wanted`.
  while (wanted > 0 && entry_index < stream.entries.size()) {
    const IndexEntry& entry = stream.entries[entry_index];
    uint64_t first = stream.first_samples[entry_index];
    uint64_t in_entry = entry.size / block;
    // Skips entries whose samples all lie before `sample`, such as one too short to hold a whole
    // block.
    if (sample >= first + in_entry) {
      ++entry_index;
      continue;
    }
    uint64_t take = std::min(wanted, first + in_entry - sample);
    // The read starts (sample - first) blocks past the entry's data. For example, sample 120 in an
    // entry starting at 100 with block 4 starts 80 bytes in.
    if (!file_->read_at(entry.offset + (sample - first) * block, out, uint32_t(take * block))) {
      // A failure after some samples were copied still returns kOk, with `result` counting only
      // those samples. Only a failure on the first read is reported.
      return result->samples ? AviStatus::kOk : AviStatus::kReadFailed;
    }
    out += take * block;
    sample += take;
    wanted -= take;
    result->samples += uint32_t(take);
    result->bytes += uint32_t(take * block);
    ++entry_index;
  }
  return AviStatus::kOk;
}

// ---- Decoded frames ----

struct AviFrameReader::State {
  // Raw pointers to the AviStream and to data it shares; the AviStream must outlive the reader.
  AviStream* stream = nullptr;
  const ParsedStream* parsed = nullptr;
  ParsedFile* file = nullptr;
  const FrameCodecOps* codecs = nullptr;
  FrameDecoder* decoder = nullptr;
  // `stored` is the stream's format; `output` is the format the decoder chose at open.
  BitmapFormat stored;
  BitmapFormat output;
  // Header, colour table and pixels, placed so that the pixels start on a 64-byte boundary:
  // whole frames are read straight into them.
  std::vector<uint8_t> storage;
  // Chosen once at open so that pixels() is 64-byte aligned; storage is never resized afterwards.
  size_t packed_offset = 0;
  size_t packed_size = 0;
  uint8_t* packed() { return storage.data() + packed_offset; }
  size_t table_bytes = 0;
  size_t pixel_bytes = 0;
  std::vector<uint8_t> chunk;
  // Built in entry order, so it is sorted ascending, as the upper_bound in frame() requires.
  std::vector<uint32_t> key_frames;  // entry indices
  // -1 means no picture is held, either before the first frame or after an allocation failure.
  int64_t last_decoded = -1;
  // The colour table of the frames about to be decoded: the stream's, then palette changes.
  uint32_t colours[256] = {};
  uint32_t colour_count = 0;
  // The first entry in palette_changes not yet applied. Changes are applied in order as decoding
  // advances, so decoding that restarts earlier must rewind it through reset_palette.
  size_t next_change = 0;
  bool indexed_source = false;  // stored frames carry colour indices
  bool direct_rows = false;     // stored rows are already the output rows

  ~State() {
    // The decoder exists only once open_decoder succeeded; codecs is set in the constructor before
    // that.
    if (decoder) codecs->close_decoder(decoder);
  }
  // The pixels follow the header and colour table inside the packed block returned to callers.
  uint8_t* pixels() { return packed() + format::kBitmapHeaderBytes + table_bytes; }
  void reset_palette() {
    std::memcpy(colours, stored.colours, sizeof(colours));
    colour_count = stored.colour_count;
    next_change = 0;
  }
  // Applies, in file order, every pending change whose before_frame is at or below `frame`. A
  // change whose bytes cannot be read is skipped and still counted as applied.
  void apply_changes_before(uint32_t frame) {
    std::vector<uint8_t> bytes;
    const auto& changes = parsed->palette_changes;
    while (next_change < changes.size() && changes[next_change].before_frame <= frame) {
      const detail::PaletteChange& change = changes[next_change++];
      // Each read is capped at 4 + 4096 bytes; a longer change chunk is truncated.
      bytes.resize(std::min<size_t>(change.size, 4 + 256 * 4 * 4));
      if (file->read_at(change.offset, bytes.data(), uint32_t(bytes.size())))
        detail::apply_palette_change(bytes.data(), bytes.size(), colours, &colour_count);
    }
  }
  bool decode_entry(size_t index, bool key_frame);
  void write_header();
};

// Reads the AviStream's private members directly. It keeps the address of `codecs`, which must
// therefore outlive the reader.
AviFrameReader::AviFrameReader(AviStream& stream, const FrameCodecOps& codecs) : state_(new State) {
  state_->stream = &stream;
  state_->parsed = stream.stream_;
  state_->file = stream.file_.get();
  state_->codecs = &codecs;
}
AviFrameReader::~AviFrameReader() = default;

// Opens the decoder, checks the output size, lays out the aligned packed block, lists the key
// frames and writes an initial header. On any early return, `made` is destroyed and its State
// closes the decoder.
AviStatus AviFrameReader::open(AviStream& stream, const FrameCodecOps& codecs, std::unique_ptr<AviFrameReader>* reader) {
  reader->reset();
  if (!stream.is_video()) return AviStatus::kBadArgument;
  try {
    auto made = std::make_unique<AviFrameReader>(stream, codecs);
    State& s = *made->state_;
    s.stored = stream.bitmap_format();
    // The decoder fills `output` with the format it will produce, which can differ from the stored
    // one.
    s.decoder = codecs.open_decoder(s.stored, &s.output);
    if (!s.decoder) return AviStatus::kNoDecoder;
    const BitmapFormat& out = s.output;
    if (out.width < 1 || out.width > kMaxPictureSide || out.height < 1 || out.height > kMaxPictureSide ||
        out.bit_count == 0 || out.bit_count > 32)
      return AviStatus::kNoDecoder;
    uint64_t pixel_bytes = dib_row_bytes(out.width, out.bit_count) * uint64_t(out.height);
    if (pixel_bytes > kMaxPictureBytes) return AviStatus::kNoDecoder;
    // Sources of 8 bits or fewer carry colour indices, so the running palette is passed to the
    // decoder and placed in the header.
    s.indexed_source = s.stored.bit_count <= 8;
    // For example, an 8-bit output has 256 entries of 4 bytes (1024 bytes), a 4-bit output has 64
    // bytes, and above 8 bits there is no table.
    s.table_bytes = out.bit_count <= 8 ? (size_t{1} << out.bit_count) * 4 : 0;
    s.pixel_bytes = size_t(pixel_bytes);
    s.packed_size = format::kBitmapHeaderBytes + s.table_bytes + s.pixel_bytes;
    // The 64 spare bytes leave room to shift the block so the pixels land on a boundary.
    s.storage.assign(s.packed_size + 64, 0);
    uintptr_t pixels_at = reinterpret_cast<uintptr_t>(s.storage.data()) + format::kBitmapHeaderBytes + s.table_bytes;
    // For example, if the pixels would start at an address ending in 40 modulo 64, the offset is
    // 24; the outer % 64 makes an aligned start 0 rather than 64.
    s.packed_offset = (64 - pixels_at % 64) % 64;
    // Only bottom-up (positive height) uncompressed frames whose output matches in depth and size
    // can be read straight into the pixels without decoding.
    s.direct_rows = s.stored.compression == kBiRgb && s.stored.height > 0 && out.compression == kBiRgb &&
                    out.bit_count == s.stored.bit_count && out.width == s.stored.width &&
                    out.height == s.stored.height;
    for (size_t i = 0; i < s.parsed->entries.size(); ++i)
      if (s.parsed->entries[i].key_frame) s.key_frames.push_back(uint32_t(i));
    // Starts with the stream's own colour table, so the header is complete before any frame is
    // decoded.
    s.reset_palette();
    s.write_header();
    *reader = std::move(made);
    return AviStatus::kOk;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
}

const BitmapFormat& AviFrameReader::output_format() const { return state_->output; }

// Fills the bitmap header at the start of the packed block. Compression is always kBiRgb because
// the pixels are already unpacked, the image size is pixel_bytes, and the colour count is the
// table's entry count.
void AviFrameReader::State::write_header() {
  uint8_t* p = packed();
  using format::put16;
  using format::put32;
  put32(p, format::kBitmapHeaderBytes);
  put32(p + 4, uint32_t(output.width));
  put32(p + 8, uint32_t(output.height));
  put16(p + 12, 1);
  put16(p + 14, output.bit_count);
  put32(p + 16, kBiRgb);
  put32(p + 20, uint32_t(pixel_bytes));
  put32(p + 24, 0);
  put32(p + 28, 0);
  put32(p + 32, uint32_t(table_bytes / 4));
  put32(p + 36, 0);
  if (table_bytes) {
    // Indexed sources show the running palette, including applied changes; otherwise the decoder's
    // output table is used.
    const uint32_t* table = indexed_source ? colours : output.colours;
    uint32_t count = indexed_source ? colour_count : output.colour_count;
    // Zeroed first, so entries past `count` are zero rather than left from a previous frame.
    std::memset(p + format::kBitmapHeaderBytes, 0, table_bytes);
    for (uint32_t i = 0; i < count && i < table_bytes / 4; ++i) put32(p + format::kBitmapHeaderBytes + 4 * i, table[i]);
  }
}

// Palette changes due by this entry are applied before decoding, so a change recorded before frame
// N already affects frame N.
bool AviFrameReader::State::decode_entry(size_t index, bool key_frame) {
  const IndexEntry& entry = parsed->entries[index];
  apply_changes_before(uint32_t(index));
  if (entry.size > kMaxFrameBytes) return false;
  // The pixels are left untouched, so the previous picture stands.
  if (entry.size == 0) return true;  // a dropped frame repeats the picture
  // Only pixel_bytes are read; extra chunk bytes are ignored, and a shorter chunk goes through the
  // decoder instead.
  if (direct_rows && entry.size >= pixel_bytes) return file->read_at(entry.offset, pixels(), uint32_t(pixel_bytes));
  chunk.resize(entry.size);
  if (!file->read_at(entry.offset, chunk.data(), entry.size)) return false;
  return codecs->decode(decoder, chunk.data(), chunk.size(), key_frame, indexed_source ? colours : nullptr,
                        indexed_source ? colour_count : 0, pixels(), pixel_bytes);
}

// Returns a pointer into the reader's own storage; the next call overwrites the same block.
// Positions count from info.start and must fall within the index entries.
AviStatus AviFrameReader::frame(int64_t position, const uint8_t** packed, size_t* packed_size) {
  State& s = *state_;
  *packed = nullptr;
  *packed_size = 0;
  const auto& entries = s.parsed->entries;
  int64_t index = position - int64_t(s.parsed->info.start);
  if (index < 0 || uint64_t(index) >= entries.size()) return AviStatus::kFrameMissing;
  if (entries[size_t(index)].size > kMaxFrameBytes) return AviStatus::kFrameRefused;
  try {
    // Asking for the picture already in hand returns it without decoding again.
    if (index != s.last_decoded) {
      int64_t from;
      // The next frame in order is decoded alone, on top of the current picture.
      if (s.last_decoded >= 0 && index == s.last_decoded + 1) {
        from = index;
      } else {
        // upper_bound gives the first key frame after the index; the one before it is the nearest
        // at or before. For example, keys [0, 30, 60] and index 45 give 30, or 41 if frame 40 is
        // in hand. With no earlier key frame, decoding starts at entry 0.
        auto key = std::upper_bound(s.key_frames.begin(), s.key_frames.end(), uint32_t(index));
        from = key == s.key_frames.begin() ? 0 : int64_t(*(key - 1));
        // Going on from the picture in hand is cheaper when it lies between the key frame and
        // the position.
        if (s.last_decoded >= from && s.last_decoded < index) from = s.last_decoded + 1;
      }
      // The palette is rewound when decoding restarts at or before the picture in hand. Jumping
      // forward to a later key frame keeps it, and apply_changes_before catches up on every change
      // up to there.
      if (from <= s.last_decoded || s.last_decoded < 0) s.reset_palette();
      bool decoded = true;
      for (int64_t i = from; i <= index; ++i) {
        // The first frame of a jump is passed as a key frame even when unflagged, so the decoder
        // does not build on an unrelated picture.
        bool key_frame = entries[size_t(i)].key_frame || (i == from && from != s.last_decoded + 1);
        // A frame that fails on the way keeps the picture as it was; only the asked one counts.
        decoded = s.decode_entry(size_t(i), key_frame);
      }
      // Set even when decoding failed, so asking again returns the kept picture instead of
      // retrying.
      s.last_decoded = index;
      // Rewritten so the header's colour table reflects any palette changes just applied.
      s.write_header();
      if (!decoded) return AviStatus::kFrameRefused;
    }
  } catch (const std::bad_alloc&) {
    // The picture may be half-built, so the next call restarts from a key frame.
    s.last_decoded = -1;
    return AviStatus::kOutOfMemory;
  }
  *packed = s.packed();
  *packed_size = s.packed_size;
  return AviStatus::kOk;
}

}  // namespace vidkit::avi
