// The AVI writer. The header list has a fixed reserved size, written as JUNK at creation and
// filled at close, so that a sound stream can be added after the first frames. Chunks follow in
// the order of the writes; the first part ends with 'idx1'; past the part size the writer goes
// on in 'AVIX' parts, each 'movi' ending with one standard index per stream, and the header
// list then carries the super indexes and the extended header.
#include <algorithm>
#include <cstring>
#include <new>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/avi/avi_format.h"

namespace vidkit::avi {

using namespace format;

namespace {

// Once kMaxParts parts exist, no more are started; the last one grows until the 32-bit limit in
// append_chunk.
constexpr uint32_t kMaxParts = 256;  // super index entries reserved per stream
constexpr uint32_t kVideoPaletteChanges = 0x00010000;  // stream header flag
constexpr uint32_t kPaletteChangeFlags = 0x100;        // 'idx1': the chunk takes no time
constexpr uint32_t kMaxColourTableBytes = 256 * 4;
// Requested part sizes are clamped between 4096 bytes and 2 GiB.
constexpr uint64_t kMaxPartBytes = uint64_t{1} << 31;
constexpr uint64_t kMinPartBytes = 4096;

// Reserved in every stream list at full size, whether or not all entries are used.
constexpr uint32_t kSuperIndexChunkBytes = 8 + kOpenDmlIndexHeaderBytes + kMaxParts * kSuperIndexEntryBytes;
// The 'strl' LIST header (12), the strh chunk, the strf chunk and the reserved super index chunk.
constexpr uint32_t stream_list_bytes(uint32_t format_bytes) {
  return 12 + 8 + kStreamHeaderBytes + 8 + format_bytes + kSuperIndexChunkBytes;
}
// The header list: avih, two stream lists, the extended header list, and a JUNK filler.
constexpr uint32_t kHeaderListBytes = 12 + 8 + kMainHeaderBytes + stream_list_bytes(kBitmapHeaderBytes + kMaxColourTableBytes) +
                                      stream_list_bytes(kPcmFormatBytes) + 12 + 8 + kExtendedHeaderBytes + 8;
// The first 'movi' list follows the RIFF header (12 bytes) and the reserved header list.
constexpr uint64_t kMoviListPosition = 12 + kHeaderListBytes;

// One chunk written into the current part, as needed for its 'idx1' and standard indexes.
struct Entry {
  uint64_t chunk = 0;  // position of the chunk header
  uint32_t id = 0;
  uint32_t size = 0;
  uint32_t flags = 0;  // 'idx1' flags
};

// One standard index chunk: its position, byte size, and the frames or samples it covers.
struct SuperEntry {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t duration = 0;
};

struct Stream {
  uint32_t type = 0;
  uint32_t handler = 0;
  uint32_t data_id = 0;  // "00db", "00dc", "01wb"
  uint32_t rate = 0, scale = 0, sample_size = 0, initial_frames = 0, flags = 0;
  FrameRect frame;
  std::vector<uint8_t> format;
  uint32_t largest_chunk = 0;
  uint64_t length = 0;  // frames or samples
  std::vector<SuperEntry> super;
  uint32_t part_duration = 0;
};

// The RIFF part being written; it is replaced by a fresh Part when the next one starts.
struct Part {
  uint64_t riff = 0;  // position of "RIFF"
  uint64_t movi = 0;  // position of "LIST" of 'movi'
  std::vector<Entry> entries;
  bool finished = false;  // indexes and sizes written
};

void put_chunk_header(uint8_t* p, uint32_t id, uint32_t size) {
  put32(p, id);
  put32(p + 4, size);
}

}  // namespace

struct AviWriter::State {
  FileOps files{};
  FileHandle handle = kNoFile;
  MessageSink messages;
  uint64_t part_bytes = kDefaultPartBytes;
  AviStatus status = AviStatus::kOk;
  bool closed = false;
  // Appends always go here, so it is also the size of the file written so far.
  uint64_t end = 0;       // everything before is stored
  // UINT64_MAX marks the pointer as unknown, which forces a seek before the next write.
  uint64_t position = 0;  // the file pointer, when known
  std::vector<Stream> streams;
  // Indexes into `streams`, or -1 when that stream was not added.
  int video = -1, sound = -1;
  Part part;
  // Counts the first part too.
  uint32_t parts = 1;
  bool idx1_written = false;
  // The video chunks in the first RIFF part; multi-part files report this as the main header's
  // frame count.
  uint32_t first_part_frames = 0;
  // Reused for each chunk, so each write does not allocate a new buffer.
  std::vector<uint8_t> scratch;

  // Video.
  BitmapFormat input;
  BitmapFormat stored;
  const FrameCodecOps* codecs = nullptr;
  FrameCompressor* compressor = nullptr;
  int32_t key_frame_interval = 0;
  uint64_t input_bytes = 0;
  uint32_t colours[256] = {};  // of the latest frame
  uint32_t colour_count = 0;
  uint32_t format_colours[256] = {};  // the stream format's: the first frame's
  uint32_t format_colour_count = 0;
  uint32_t frames = 0;

  ~State() {
    if (compressor) codecs->close_compressor(compressor);
  }

  // Seeks only when the known pointer differs from `at`, then writes in pieces of at most 1 GiB
  // because the write callback takes a 32-bit count. A zero-byte write counts as failure.
  bool write_at(uint64_t at, const void* data, size_t size) {
    if (position != at && !files.seek(handle, at)) return false;
    position = at;
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      uint32_t put = files.write(handle, p, uint32_t(std::min<size_t>(size, 1u << 30)));
      position += put;
      if (put == 0) return false;
      p += put;
      size -= put;
    }
    return true;
  }
  // Appends at the end; on a short write, writing ends and the end stays before the failure.
  bool append(const void* data, size_t size) {
    // The status is sticky: after the first failure every later append refuses.
    if (status != AviStatus::kOk) return false;
    if (!write_at(end, data, size)) {
      status = AviStatus::kWriteFailed;
      // After a partial write, the file pointer's place is not known.
      position = UINT64_MAX;
      return false;
    }
    end += size;
    return true;
  }
  bool append_chunk(uint32_t id, const void* data, uint32_t size, uint32_t flags, Entry* written);
  bool start_part();
  bool finish_part(bool last);
  bool write_standard_indexes();
  bool write_idx1();
  void write_headers();
  // Overwrites 4 bytes already written, behind `end`. A failure here does not change `status`; it
  // only marks the pointer unknown.
  void patch32(uint64_t at, uint32_t value) {
    uint8_t bytes[4];
    put32(bytes, value);
    if (!write_at(at, bytes, 4)) position = UINT64_MAX;
  }
  // Messages are dropped when the sink has no send callback.
  void send(const char* text, uint32_t severity) {
    if (messages.send) messages.send(messages.context, text, severity);
  }
};

AviWriter::AviWriter() : state_(new State) {}
AviWriter::~AviWriter() {
  // Closing here still writes the header list, so a writer that is simply destroyed leaves a
  // complete file.
  if (state_ && !state_->closed) close();
}

// Writes the RIFF header, a JUNK chunk reserving the header list, and an empty 'movi' LIST. Their
// sizes are patched by finish_part and the JUNK is replaced at close.
AviStatus AviWriter::create(const FileOps& files, const char* name, const WriterSettings& settings,
                            MessageSink messages, std::unique_ptr<AviWriter>* writer) {
  writer->reset();
  try {
    auto made = std::make_unique<AviWriter>();
    State& s = *made->state_;
    s.files = files;
    s.messages = messages;
    // For example, 0 becomes 4096 and 3 GiB becomes 2 GiB.
    s.part_bytes = std::clamp<uint64_t>(settings.part_bytes, kMinPartBytes, kMaxPartBytes);
    s.handle = files.open(files.context, name, FileOpenKind::kCreate);
    if (s.handle == kNoFile) {
      // Marked closed so the destructor does not try to close a file that never opened.
      s.closed = true;
      return AviStatus::kOpenFailed;
    }
    // RIFF 'AVI ', the reserved header list, and the first 'movi' list.
    std::vector<uint8_t> start(size_t(kMoviListPosition + 12), 0);
    put_chunk_header(start.data(), kRiff, 0);
    put32(start.data() + 8, kAvi);
    // The reserved area is a well-formed chunk until write_headers replaces it.
    put_chunk_header(start.data() + 12, kJunk, kHeaderListBytes - 8);
    // A LIST size of 4 covers just the 'movi' fourcc until the part is finished.
    put_chunk_header(start.data() + kMoviListPosition, kList, 4);
    put32(start.data() + kMoviListPosition + 8, kMovi);
    s.part.riff = 0;
    s.part.movi = kMoviListPosition;
    if (!s.append(start.data(), start.size())) {
      files.close(s.handle);
      s.handle = kNoFile;
      s.closed = true;
      return AviStatus::kWriteFailed;
    }
    *writer = std::move(made);
    return AviStatus::kOk;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
}

AviStatus AviWriter::add_video_stream(const VideoStreamSettings& settings) {
  State& s = *state_;
  // Only one video stream, added before any frame, with at most two streams in all.
  if (s.closed || s.video >= 0 || s.streams.size() >= 2 || s.frames) return AviStatus::kBadArgument;
  const BitmapFormat& input = settings.format;
  int64_t height = input.height < 0 ? -int64_t(input.height) : input.height;
  if (input.width < 1 || input.width > kMaxPictureSide || height < 1 || height > kMaxPictureSide ||
      input.bit_count == 0 || input.bit_count > 32 || settings.rate == 0 || settings.scale == 0)
    return AviStatus::kBadArgument;
  uint64_t input_bytes = dib_row_bytes(input.width, input.bit_count) * uint64_t(height);
  if (input_bytes > kMaxPictureBytes) return AviStatus::kBadArgument;
  try {
    s.input = input;
    s.stored = input;
    s.input_bytes = input_bytes;
    s.colour_count = std::min<uint32_t>(input.colour_count, 256);
    std::memcpy(s.colours, input.colours, sizeof(s.colours));
    s.format_colour_count = s.colour_count;
    std::memcpy(s.format_colours, input.colours, sizeof(s.format_colours));
    // Uncompressed and bitfield input get the uncompressed handler, RLE input the RLE handler, and
    // any other compression code is used as the handler itself.
    uint32_t handler = input.compression == kBiRgb || input.compression == kBiBitfields ? kHandlerUncompressed
                       : input.compression == kBiRle8 || input.compression == kBiRle4 ? kHandlerRle
                                                                                       : input.compression;
    // Compression is tried only for uncompressed input when a handler is requested. If it cannot
    // be opened, frames are stored as given, a warning is sent, and the call still succeeds.
    if (input.compression == kBiRgb && settings.compressor.handler != 0) {
      BitmapFormat stored = input;
      s.codecs = settings.codecs;
      s.compressor = s.codecs ? s.codecs->open_compressor(settings.compressor, input, &stored) : nullptr;
      if (s.compressor) {
        s.stored = stored;
        s.key_frame_interval = settings.compressor.key_frame_interval;
        handler = settings.compressor.handler;
      } else {
        s.send(kStoredUncompressedWarning, kSeverityWarning);
      }
    }
    Stream stream;
    stream.type = kStreamTypeVideo;
    stream.handler = handler;
    uint32_t number = uint32_t(s.streams.size());
    // The chunk id suffix follows the stored format, so compressed output uses the
    // compressed-frame id.
    stream.data_id = chunk_id(number, s.stored.compression == kBiRgb || s.stored.compression == kBiBitfields
                                          ? kUncompressedFrame
                                          : kCompressedFrame);
    stream.rate = settings.rate;
    stream.scale = settings.scale;
    stream.frame = settings.frame;
    // An empty or inverted rectangle is replaced by the whole picture.
    if (stream.frame.right <= stream.frame.left || stream.frame.bottom <= stream.frame.top)
      stream.frame = {0, 0, input.width, int32_t(height)};
    s.streams.push_back(std::move(stream));
    s.video = int(number);
    return AviStatus::kOk;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
}

// May be called after frames were written, since the header list is written only at close. Rate is
// in bytes per second with scale one block. For example, 2 channels of 16 bits give block 4, and
// at 44100 Hz rate 176400 / scale 4 is 44100 samples per second.
AviStatus AviWriter::add_sound_stream(const SoundStreamSettings& settings) {
  State& s = *state_;
  if (s.closed || s.sound >= 0 || s.streams.size() >= 2) return AviStatus::kBadArgument;
  uint32_t block = uint32_t(settings.channels) * settings.bits_per_sample / 8;
  // Rejects formats whose block rounds to 0 bytes, such as 1 channel of 4 bits, or exceeds 16
  // bits.
  if (settings.channels == 0 || settings.samples_per_second == 0 || block == 0 || block > 0xFFFF)
    return AviStatus::kBadArgument;
  try {
    Stream stream;
    stream.type = kStreamTypeAudio;
    uint32_t number = uint32_t(s.streams.size());
    stream.data_id = chunk_id(number, kWaveBytes);
    stream.scale = block;
    stream.rate = settings.samples_per_second * block;
    stream.sample_size = block;
    stream.initial_frames = settings.initial_frames;
    stream.format.assign(kPcmFormatBytes, 0);
    uint8_t* p = stream.format.data();
    put16(p, kWaveFormatPcm);
    put16(p + 2, settings.channels);
    put32(p + 4, settings.samples_per_second);
    put32(p + 8, stream.rate);
    put16(p + 12, uint16_t(block));
    put16(p + 14, settings.bits_per_sample);
    s.streams.push_back(std::move(stream));
    s.sound = int(number);
    return AviStatus::kOk;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
}

bool AviWriter::State::append_chunk(uint32_t id, const void* data, uint32_t size, uint32_t flags, Entry* written) {
  if (status != AviStatus::kOk) return false;
  // Chunks are padded to an even length: a 5-byte chunk takes 8 + 5 + 1 = 14 bytes.
  uint64_t chunk_bytes = 8 + uint64_t(size) + (size & 1);
  // A new part when this chunk would pass the part size (a part holds one chunk at least).
  if (!part.entries.empty() && end + chunk_bytes - part.riff > part_bytes && parts < kMaxParts) {
    if (!finish_part(false) || !start_part()) return false;
  }
  // The part is kept at least 64 MiB below the 32-bit RIFF limit; beyond that the chunk is refused
  // and writing stops.
  if (end + chunk_bytes - part.riff > UINT32_MAX - (64u << 20)) {  // a part's RIFF size is 32 bits
    status = AviStatus::kWriteFailed;
    return false;
  }
  scratch.resize(size_t(chunk_bytes));
  put_chunk_header(scratch.data(), id, size);
  if (size) std::memcpy(scratch.data() + 8, data, size);
  if (size & 1) scratch[8 + size] = 0;
  // Records the header's position before appending, since `end` then moves past the chunk.
  Entry entry{end, id, size, flags};
  if (!append(scratch.data(), scratch.size())) return false;
  part.entries.push_back(entry);
  if (written) *written = entry;
  return true;
}

// The standard indexes of the part's streams, at the end of its 'movi' list.
bool AviWriter::State::write_standard_indexes() {
  for (size_t number = 0; number < streams.size(); ++number) {
    Stream& stream = streams[number];
    // Only this stream's data chunks are chosen; palette-change chunks have another id and are
    // left out.
    std::vector<const Entry*> chosen;
    for (const Entry& entry : part.entries)
      if (entry.id == stream.data_id) chosen.push_back(&entry);
    // Entry offsets point at chunk data (header + 8), relative to the 'movi' LIST position.
    uint64_t base = part.movi;
    uint32_t size = kOpenDmlIndexHeaderBytes + uint32_t(chosen.size()) * kStandardIndexEntryBytes;
    std::vector<uint8_t> bytes(8 + size_t(size), 0);
    uint8_t* p = bytes.data();
    put_chunk_header(p, standard_index_id(uint32_t(number)), size);
    // Header fields: 2 longs per entry, sub-type 0, and an index of chunks.
    put16(p + 8, 2);
    p[10] = 0;
    p[11] = kIndexOfChunks;
    put32(p + 12, uint32_t(chosen.size()));
    put32(p + 16, stream.data_id);
    put64(p + 20, base);
    uint8_t* e = p + 8 + kOpenDmlIndexHeaderBytes;
    uint32_t duration = 0;
    for (const Entry* entry : chosen) {
      put32(e, uint32_t(entry->chunk + 8 - base));
      // Non-key chunks carry the delta bit in the size field.
      put32(e + 4, entry->size | (entry->flags & kIndexKeyFrame ? 0 : kStandardIndexDelta));
      e += kStandardIndexEntryBytes;
      // Sound counts samples, so a 17640-byte chunk with 4-byte samples adds 4410; video counts
      // one per chunk.
      duration += stream.sample_size ? entry->size / stream.sample_size : 1;
    }
    uint64_t at = end;
    if (!append(bytes.data(), bytes.size())) return false;
    // Recorded for the super index written at close.
    stream.super.push_back({at, uint32_t(bytes.size()), duration});
  }
  return true;
}

// Covers every chunk of the first part. Offsets count from the 'movi' fourcc: with the LIST at
// 2000 the base is 2008, so a first chunk at 2012 gets offset 4.
bool AviWriter::State::write_idx1() {
  std::vector<uint8_t> bytes(8 + part.entries.size() * kIdx1EntryBytes);
  put_chunk_header(bytes.data(), kIdx1, uint32_t(part.entries.size() * kIdx1EntryBytes));
  uint8_t* e = bytes.data() + 8;
  const uint64_t base = part.movi + 8;  // offsets count from the 'movi' fourcc
  for (const Entry& entry : part.entries) {
    put32(e, entry.id);
    put32(e + 4, entry.flags);
    put32(e + 8, uint32_t(entry.chunk - base));
    put32(e + 12, entry.size);
    e += kIdx1EntryBytes;
  }
  if (!append(bytes.data(), bytes.size())) return false;
  idx1_written = true;
  return true;
}

// Ends the current part: its standard indexes when the file has several parts, its 'movi' and
// RIFF sizes, and 'idx1' after the first part's 'movi'.
bool AviWriter::State::finish_part(bool last) {
  // Only the first part starts at position 0.
  bool first = part.riff == 0;
  if (first) {
    // Counted before the indexes are written; write_headers uses it for multi-part files.
    first_part_frames = 0;
    for (const Entry& entry : part.entries)
      if (video >= 0 && entry.id == streams[size_t(video)].data_id) ++first_part_frames;
  }
  // Standard indexes are written when another part follows or earlier parts exist; a single-part
  // file gets only 'idx1'.
  bool several = !last || parts > 1;
  if (several && !write_standard_indexes()) return false;
  // The 'movi' size includes the standard indexes, which sit inside the list, but not 'idx1',
  // which follows it.
  patch32(part.movi + 4, uint32_t(end - part.movi - 8));
  if (first && !write_idx1()) return false;
  // The RIFF size includes 'idx1'.
  patch32(part.riff + 4, uint32_t(end - part.riff - 8));
  part.finished = true;
  return true;
}

// The new part's RIFF size of 16 covers 'AVIX', the LIST header and the 'movi' fourcc; finish_part
// patches it later.
bool AviWriter::State::start_part() {
  uint8_t header[24];
  put_chunk_header(header, kRiff, 16);
  put32(header + 8, kAvix);
  put_chunk_header(header + 12, kList, 4);
  put32(header + 20, kMovi);
  uint64_t at = end;
  if (!append(header, sizeof(header))) return false;
  part = Part{};
  part.riff = at;
  part.movi = at + 12;
  ++parts;
  return true;
}

// Stores one frame chunk, preceded by a palette-change chunk when the colour table changed. A
// frame that cannot be stored as given still takes its position as an empty chunk and returns
// kFrameRefused.
AviStatus AviWriter::write_frame(const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
                                 uint32_t colour_count) {
  State& s = *state_;
  if (s.closed || s.video < 0) return AviStatus::kBadArgument;
  if (s.status != AviStatus::kOk) return s.status;
  Stream& stream = s.streams[size_t(s.video)];
  bool uncompressed_input = s.input.compression == kBiRgb;
  // Uncompressed input must hold a whole picture; extra bytes are cut off on the next line.
  if ((uncompressed_input && size < s.input_bytes) || (!data && size)) return AviStatus::kBadArgument;
  if (uncompressed_input) size = size_t(s.input_bytes);
  try {
    const bool first = s.frames == 0;
    // The frame's colour table: the first one becomes the stream format's, later changes go
    // into a palette-change chunk before the frame.
    if (colours && s.stored.bit_count <= 8) {
      // Capped by the stored table size: 300 colours for a 4-bit format give 16.
      uint32_t count = std::min<uint32_t>({colour_count, 256, 1u << s.stored.bit_count});
      if (first) {
        std::memcpy(s.colours, colours, count * 4);
        s.colour_count = count;
        std::memcpy(s.format_colours, colours, count * 4);
        s.format_colour_count = count;
      } else {
        // Finds the lowest and highest changed indexes, and indexes past the old count count as
        // changed. For example, changes at 3 and 7 write entries 3..7, five in all.
        uint32_t low = 256, high = 0;
        for (uint32_t i = 0; i < count; ++i)
          if (i >= s.colour_count || colours[i] != s.colours[i]) {
            low = std::min(low, i);
            high = i;
          }
        if (low <= high) {
          uint32_t entries = high - low + 1;
          std::vector<uint8_t> change(kPaletteChangeHeaderBytes + 4 * entries, 0);
          change[0] = uint8_t(low);
          // A count of 256 is stored as 0 because it must fit in one byte.
          change[1] = uint8_t(entries == 256 ? 0 : entries);
          for (uint32_t i = 0; i < entries; ++i) {
            uint32_t c = colours[low + i];
            uint8_t* e = change.data() + kPaletteChangeHeaderBytes + 4 * i;
            // Colour words are read as 0x00RRGGBB; the fourth byte of each entry stays 0.
            e[0] = uint8_t(c >> 16);  // red
            e[1] = uint8_t(c >> 8);   // green
            e[2] = uint8_t(c);        // blue
          }
          // The change goes in under the video stream's number, before the frame it belongs to,
          // and may itself start a new part.
          if (!s.append_chunk(chunk_id(uint32_t(s.video), kPaletteChange), change.data(), uint32_t(change.size()),
                              kPaletteChangeFlags, nullptr))
            return s.status;
          std::memcpy(s.colours + low, colours + low, entries * 4);
          s.colour_count = std::max(s.colour_count, high + 1);
          stream.flags |= kVideoPaletteChanges;
        }
      }
    }

    const uint8_t* stored = data;
    size_t stored_size = size;
    bool key = first;
    AviStatus result = AviStatus::kOk;
    if (s.compressor) {
      // A key frame is requested for the first frame and every key_frame_interval frames: with 25,
      // frames 0, 25, 50 and so on.
      bool want_key = first || (s.key_frame_interval > 0 && s.frames % uint32_t(s.key_frame_interval) == 0);
      bool codec_key = false;
      const uint8_t* out = nullptr;
      size_t out_size = 0;
      // Success also needs an output pointer unless the output is empty.
      if (s.codecs->compress(s.compressor, data, want_key, &out, &out_size, &codec_key) && (out || !out_size)) {
        stored = out;
        stored_size = out_size;
        key = want_key || codec_key;
      } else {
        // The frame's position is used up by an empty chunk: readers repeat the picture.
        stored = nullptr;
        stored_size = 0;
        key = false;
        result = AviStatus::kFrameRefused;
      }
    } else {
      // Uncompressed input is always a key frame; otherwise the caller's flag decides, and the
      // first frame is forced to key.
      key = uncompressed_input || key_frame || first;
    }
    // Oversized output is replaced by an empty chunk in the same way as a refused compression.
    if (stored_size > kMaxFrameBytes) {
      stored = nullptr;
      stored_size = 0;
      key = false;
      result = AviStatus::kFrameRefused;
    }
    Entry entry;
    // On a write failure the frame is not counted and the sticky status is returned.
    if (!s.append_chunk(stream.data_id, stored, uint32_t(stored_size), key ? kIndexKeyFrame : 0, &entry))
      return s.status;
    stream.largest_chunk = std::max(stream.largest_chunk, uint32_t(stored_size));
    // Counted even for refused frames, so stream positions stay in step with the calls.
    ++stream.length;
    ++s.frames;
    return result;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
}

// Only whole samples are stored: 10 bytes with 4-byte samples write 8 bytes, and the rest is
// dropped. With no whole sample, nothing happens, even for null data.
AviStatus AviWriter::write_sound(const void* data, uint32_t bytes) {
  State& s = *state_;
  if (s.closed || s.sound < 0) return AviStatus::kBadArgument;
  if (s.status != AviStatus::kOk) return s.status;
  Stream& stream = s.streams[size_t(s.sound)];
  uint32_t samples = bytes / stream.sample_size;
  if (samples == 0) return AviStatus::kOk;
  if (!data) return AviStatus::kBadArgument;
  uint64_t size = uint64_t(samples) * stream.sample_size;
  if (size > kMaxFrameBytes) return AviStatus::kBadArgument;
  try {
    // Every sound chunk is flagged as a key frame.
    if (!s.append_chunk(stream.data_id, data, uint32_t(size), kIndexKeyFrame, nullptr)) return s.status;
  } catch (const std::bad_alloc&) {
    return AviStatus::kOutOfMemory;
  }
  stream.largest_chunk = std::max(stream.largest_chunk, uint32_t(size));
  stream.length += samples;
  return AviStatus::kOk;
}

// The header list, in place of the reserved JUNK chunk.
void AviWriter::State::write_headers() {
  std::vector<uint8_t> list(kHeaderListBytes, 0);
  uint8_t* p = list.data();
  // Starts past the list's own LIST header and 'hdrl' fourcc, which are filled at the end.
  size_t at = 12;
  // Writes a chunk header and returns its body; the caller then advances `at` past the body.
  auto chunk = [&](uint32_t id, uint32_t size) {
    put_chunk_header(p + at, id, size);
    at += 8;
    return p + at;
  };
  const bool several = parts > 1;
  const Stream* video_stream = video >= 0 ? &streams[size_t(video)] : nullptr;

  uint8_t* avih = chunk(kAvih, kMainHeaderBytes);
  uint32_t largest = 0;
  for (const Stream& stream : streams) largest = std::max(largest, stream.largest_chunk);
  if (video_stream) {
    // Microseconds per frame from scale/rate seconds: rate 25 and scale 1 give 40000.
    put32(avih, uint32_t(std::min<uint64_t>(UINT32_MAX, 1000000ull * video_stream->scale / video_stream->rate)));
    uint64_t seconds_scaled = std::max<uint64_t>(1, video_stream->length * video_stream->scale);
    // Bytes per second as the whole file size over the video's duration. For example, 10,000,000
    // bytes over 250 frames at 25/1 (10 s) give 1,000,000.
    put32(avih + 4, uint32_t(std::min<uint64_t>(UINT32_MAX, end * video_stream->rate / seconds_scaled)));
  }
  put32(avih + 12, (idx1_written ? kHasIndex : 0) | (streams.size() > 1 ? kIsInterleaved : 0));
  // Multi-part files give the first part's frames here; the full count goes in the extended
  // header.
  put32(avih + 16, uint32_t(several ? first_part_frames : (video_stream ? video_stream->length : 0)));
  put32(avih + 24, uint32_t(streams.size()));
  // The suggested buffer is the largest chunk plus its 8-byte header.
  put32(avih + 28, largest + 8);
  if (video_stream) {
    put32(avih + 32, uint32_t(video_stream->frame.right - video_stream->frame.left));
    put32(avih + 36, uint32_t(video_stream->frame.bottom - video_stream->frame.top));
  }
  at += kMainHeaderBytes;

  for (size_t number = 0; number < streams.size(); ++number) {
    const Stream& stream = streams[number];
    std::vector<uint8_t> format = stream.format;
    if (stream.type == kStreamTypeVideo) {
      // An indexed format gets the first frame's colour count, or 2^bits when none were given;
      // bitfields get 3 masks, taken from stored.colours.
      uint32_t table = stored.bit_count <= 8 ? (format_colour_count ? format_colour_count : 1u << stored.bit_count) : 0;
      if (stored.compression == kBiBitfields) table = 3;
      format.assign(kBitmapHeaderBytes + 4 * size_t(table), 0);
      uint8_t* f = format.data();
      put32(f, kBitmapHeaderBytes);
      put32(f + 4, uint32_t(stored.width));
      put32(f + 8, uint32_t(stored.height));
      put16(f + 12, 1);
      put16(f + 14, stored.bit_count);
      put32(f + 16, stored.compression);
      // Uncompressed frames are sized from the input; otherwise the compressor's reported size is
      // used.
      put32(f + 20, stored.compression == kBiRgb ? uint32_t(input_bytes) : stored.size_image);
      put32(f + 24, uint32_t(stored.x_pels_per_meter));
      put32(f + 28, uint32_t(stored.y_pels_per_meter));
      put32(f + 32, stored.bit_count <= 8 ? table : 0);
      put32(f + 36, 0);
      const uint32_t* entries = stored.compression == kBiBitfields ? stored.colours : format_colours;
      for (uint32_t i = 0; i < table; ++i) put32(f + kBitmapHeaderBytes + 4 * i, entries[i]);
    }
    uint32_t strf_bytes = uint32_t(format.size());
    // Counts the 'strl' fourcc, the strh and strf chunks and the full reserved super index chunk.
    uint32_t list_bytes = 4 + 8 + kStreamHeaderBytes + 8 + strf_bytes + kSuperIndexChunkBytes;
    put_chunk_header(p + at, kList, list_bytes);
    put32(p + at + 8, kStrl);
    at += 12;
    uint8_t* strh = chunk(kStrh, kStreamHeaderBytes);
    put32(strh, stream.type);
    put32(strh + 4, stream.handler);
    put32(strh + 8, stream.flags);
    put32(strh + 16, stream.initial_frames);
    put32(strh + 20, stream.scale);
    put32(strh + 24, stream.rate);
    put32(strh + 28, 0);
    put32(strh + 32, uint32_t(std::min<uint64_t>(stream.length, UINT32_MAX)));
    put32(strh + 36, stream.largest_chunk);
    // UINT32_MAX (-1 as a signed value) leaves the quality unspecified.
    put32(strh + 40, UINT32_MAX);
    put32(strh + 44, stream.sample_size);
    put16(strh + 48, uint16_t(stream.frame.left));
    put16(strh + 50, uint16_t(stream.frame.top));
    put16(strh + 52, uint16_t(stream.frame.right));
    put16(strh + 54, uint16_t(stream.frame.bottom));
    at += kStreamHeaderBytes;
    uint8_t* strf = chunk(kStrf, strf_bytes);
    std::memcpy(strf, format.data(), strf_bytes);
    at += strf_bytes;
    // Single-part files turn the reserved super index area into JUNK of the same size, so the
    // layout does not move.
    uint8_t* indx = chunk(several ? kIndx : kJunk, kSuperIndexChunkBytes - 8);
    if (several) {
      // 4 longs per entry, as an index of indexes.
      put16(indx, 4);
      indx[3] = kIndexOfIndexes;
      put32(indx + 4, uint32_t(stream.super.size()));
      put32(indx + 8, stream.data_id);
      for (size_t i = 0; i < stream.super.size(); ++i) {
        uint8_t* e = indx + kOpenDmlIndexHeaderBytes + i * kSuperIndexEntryBytes;
        put64(e, stream.super[i].offset);
        put32(e + 8, stream.super[i].size);
        put32(e + 12, stream.super[i].duration);
      }
    }
    at += kSuperIndexChunkBytes - 8;
  }
  // The extended header list is written only for multi-part files.
  if (several) {
    put_chunk_header(p + at, kList, 4 + 8 + kExtendedHeaderBytes);
    put32(p + at + 8, kOdml);
    at += 12;
    uint8_t* dmlh = chunk(kDmlh, kExtendedHeaderBytes);
    // The total frames across all parts.
    put32(dmlh, uint32_t(video_stream ? std::min<uint64_t>(video_stream->length, UINT32_MAX) : 0));
    at += kExtendedHeaderBytes;
  }
  // Whatever remains up to the reserved end becomes JUNK.
  put_chunk_header(p + at, kJunk, uint32_t(kHeaderListBytes - at - 8));
  put_chunk_header(p, kList, kHeaderListBytes - 8);
  put32(p + 8, kHdrl);
  if (!write_at(12, list.data(), list.size())) position = UINT64_MAX;
}

// A second call returns the stored status without writing anything.
AviStatus AviWriter::close() {
  State& s = *state_;
  if (s.closed) return s.status;
  s.closed = true;
  try {
    // Writes the last part's indexes, its sizes, and 'idx1' if it is the only part.
    if (s.status == AviStatus::kOk) s.finish_part(true);
    if (s.status != AviStatus::kOk && !s.part.finished) {
      // After a failure the current part ends with what was stored; our reader rebuilds its
      // index by walking 'movi'.
      if (s.end >= s.part.movi + 12) s.patch32(s.part.movi + 4, uint32_t(s.end - s.part.movi - 8));
      // The RIFF size is patched even when the 'movi' header itself was not completely written.
      s.patch32(s.part.riff + 4, uint32_t(s.end - s.part.riff - 8));
      if (s.part.riff == 0) {
        s.first_part_frames = 0;
        for (const Entry& entry : s.part.entries)
          if (s.video >= 0 && entry.id == s.streams[size_t(s.video)].data_id) ++s.first_part_frames;
      }
    }
    // Super indexes cover the finished parts; without any the file is one RIFF part.
    s.write_headers();
  } catch (const std::bad_alloc&) {
    // An earlier failure's status is kept in preference to kOutOfMemory.
    if (s.status == AviStatus::kOk) s.status = AviStatus::kOutOfMemory;
  }
  // The handle is closed whatever the status, so the writer can never write again.
  if (s.handle != kNoFile) s.files.close(s.handle);
  s.handle = kNoFile;
  return s.status;
}

bool AviWriter::compressed() const { return state_->compressor != nullptr; }
const BitmapFormat& AviWriter::stored_format() const { return state_->stored; }
uint32_t AviWriter::frames_written() const { return state_->frames; }
uint64_t AviWriter::sound_samples_written() const {
  return state_->sound >= 0 ? state_->streams[size_t(state_->sound)].length : 0;
}
uint64_t AviWriter::bytes_written() const { return state_->end; }
AviStatus AviWriter::status() const { return state_->status; }

}  // namespace vidkit::avi
