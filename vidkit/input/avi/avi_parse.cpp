// The container parser: RIFF 'AVI ' and 'AVIX' forms, the header list, and each stream's index
// from OpenDML indexes, from 'idx1', or rebuilt by walking 'movi'. Every size is clipped to its
// enclosing chunk and the file; index entries outside 'movi' are dropped.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vidkit/input/avi/avi_format.h"
#include "vidkit/input/avi/avi_parse.h"

namespace vidkit::avi::detail {

using namespace format;

namespace {

// The header list is read whole; anything larger is cut here (real ones are a few kilobytes).
constexpr uint64_t kMaxHeaderListBytes = 16u << 20;
// Index chunks are read whole, up to this size each.
constexpr uint64_t kMaxIndexChunkBytes = 512u << 20;
// Stream numbers in 'movi' chunk ids are two hexadecimal digits, so at most 256 streams (00 to ff)
// can be told apart; further 'strl' lists are ignored.
constexpr uint32_t kMaxStreams = 256;

// A chunk inside a byte range: id, data position and data size clipped to the range.
struct Chunk {
  uint32_t id = 0;
  uint64_t data = 0;
  // Never reaches past the range given to the reader, even when the stored size claims more.
  uint64_t size = 0;      // clipped
  // Computed from the unclipped stored size, so it can lie past the range end; callers stop or
  // skip when it does not advance.
  uint64_t next = 0;      // where the next chunk starts (from the stored size, padded)
};

// Walks the chunks of [begin, end) in memory.
template <typename Visit>
void walk_memory(const uint8_t* bytes, size_t begin, size_t end, Visit visit) {
  size_t position = begin;
  // Written as position <= end - 8 with end >= 8 first, so a range shorter than a header cannot
  // underflow the subtraction.
  while (end >= 8 && position <= end - 8) {
    uint32_t id = get32(bytes + position);
    uint64_t stored = get32(bytes + position + 4);
    size_t data = position + 8;
    size_t size = size_t(std::min<uint64_t>(stored, end - data));
    visit(id, data, size);
    // Chunks are padded to an even size: a stored size of 5 at data 108 puts the next header at
    // 114.
    uint64_t next = uint64_t(data) + stored + (stored & 1);
    // A chunk whose stored size runs past the range ends the walk after it has been visited with
    // its clipped size.
    if (next > end) break;
    position = size_t(next);
  }
}

// A small read cache for walking chunk headers through the file.
class HeaderReader {
 public:
  explicit HeaderReader(ParsedFile* file) : file_(file) {}
  bool read(uint64_t position, uint8_t* destination, uint32_t count) {
    // Refills only when the requested bytes are not all inside the cached window, so walking
    // nearby headers costs one file read per 64 KB.
    if (position < start_ || position + count > start_ + filled_) {
      start_ = position;
      uint64_t want = std::min<uint64_t>(sizeof(buffer_), file_->size > position ? file_->size - position : 0);
      // A window smaller than the request (near the file's end) is treated as a failed read rather
      // than a partial one.
      filled_ = want < count ? 0 : file_->read_some(position, buffer_, uint32_t(want));
      if (filled_ < count) return false;
    }
    std::memcpy(destination, buffer_ + (position - start_), count);
    return true;
  }
  // The chunk at `position` within [.., end), or false when no header fits.
  bool chunk(uint64_t position, uint64_t end, Chunk* chunk) {
    uint8_t header[8];
    // Checking end < 8 first keeps end - 8 from wrapping when the enclosing range is tiny.
    if (end < 8 || position > end - 8 || !read(position, header, 8)) return false;
    chunk->id = get32(header);
    uint64_t stored = get32(header + 4);
    chunk->data = position + 8;
    chunk->size = std::min<uint64_t>(stored, end - chunk->data);
    chunk->next = chunk->data + stored + (stored & 1);
    return true;
  }

 private:
  ParsedFile* file_;
  uint64_t start_ = 0, filled_ = 0;
  uint8_t buffer_[65536];
};

// True when the data at offset starts inside a 'movi' list, clipping *size to that list: range
// [100, 200), offset 150 and size 80 leave size 50.
bool in_movi(const ParsedFile& file, uint64_t offset, uint32_t* size) {
  for (const ByteRange& range : file.movi) {
    if (offset >= range.begin && offset < range.end) {
      *size = uint32_t(std::min<uint64_t>(*size, range.end - offset));
      return true;
    }
    // An empty chunk sitting exactly at the end of a non-empty list is still accepted, with its
    // size left at 0.
    if (offset == range.end && *size == 0 && offset > range.begin) return true;
  }
  return false;
}

void parse_stream_header(const uint8_t* p, size_t size, ParsedStream* stream) {
  // A header shorter than 48 bytes is ignored and has_header stays false, so a later 'strh' in the
  // same list can still be taken.
  if (size < kOldStreamHeaderBytes) return;
  StreamInfo& info = stream->info;
  info.type = get32(p);
  info.handler = get32(p + 4);
  info.flags = get32(p + 8);
  info.initial_frames = get32(p + 16);
  info.scale = get32(p + 20);
  info.rate = get32(p + 24);
  info.start = get32(p + 28);
  info.length = get32(p + 32);
  info.suggested_buffer_size = get32(p + 36);
  info.quality = get32(p + 40);
  info.sample_size = get32(p + 44);
  if (size >= kStreamHeaderBytes) {
    // The rectangle is four signed 16-bit values, sign-extended into the 32-bit fields.
    info.frame.left = int16_t(get16(p + 48));
    info.frame.top = int16_t(get16(p + 50));
    info.frame.right = int16_t(get16(p + 52));
    info.frame.bottom = int16_t(get16(p + 54));
  }
  stream->has_header = true;
}

void parse_stream_list(const uint8_t* bytes, size_t begin, size_t end, ParsedStream* stream) {
  walk_memory(bytes, begin, end, [&](uint32_t id, size_t data, size_t size) {
    // Only the first 'strh', 'strf' and 'indx' of a list count; repeats are skipped by these
    // emptiness checks.
    if (id == kStrh && !stream->has_header) {
      parse_stream_header(bytes + data, size, stream);
    } else if (id == kStrf && stream->format.empty()) {
      stream->format.assign(bytes + data, bytes + data + size);
    } else if (id == kIndx && stream->super_index.empty()) {
      stream->super_index.assign(bytes + data, bytes + data + size);
    }
  });
}

void parse_header_list(const uint8_t* bytes, size_t size, ParsedFile* file) {
  walk_memory(bytes, 0, size, [&](uint32_t id, size_t data, size_t chunk_size) {
    // Only the first 40 bytes of 'avih' are read, so a header shorter than the full 56 bytes is
    // still used.
    if (id == kAvih && chunk_size >= 40) {
      const uint8_t* p = bytes + data;
      file->micro_seconds_per_frame = get32(p);
      file->info.max_bytes_per_second = get32(p + 4);
      file->main_flags = get32(p + 12);
      file->info.flags = file->main_flags;
      file->info.length = get32(p + 16);
      file->info.suggested_buffer_size = get32(p + 28);
      file->info.width = get32(p + 32);
      file->info.height = get32(p + 36);
    } else if (id == kList && chunk_size >= 4 && get32(bytes + data) == kStrl) {
      if (file->streams.size() >= kMaxStreams) return;
      file->streams.emplace_back();
      // Numbers follow the order of the 'strl' lists, which is what the two digits of 'movi' chunk
      // ids refer to.
      file->streams.back().number = uint32_t(file->streams.size() - 1);
      parse_stream_list(bytes, data + 4, data + chunk_size, &file->streams.back());
    }
  });
}

// The body of an OpenDML index chunk of chunks ('ix##', or an 'indx' of that type).
void read_standard_index(const ParsedFile& file, const uint8_t* p, size_t size, ParsedStream* stream) {
  // Requires an index of chunks whose first 16-bit value is 2, matching entries of two 32-bit
  // words (offset, size).
  if (size < kOpenDmlIndexHeaderBytes || p[3] != kIndexOfChunks || get16(p) != 2) return;
  // The stored entry count is clipped to what the chunk's body actually holds.
  uint64_t count = std::min<uint64_t>(get32(p + 4), (size - kOpenDmlIndexHeaderBytes) / kStandardIndexEntryBytes);
  uint64_t base = get64(p + 12);
  const uint8_t* entry = p + kOpenDmlIndexHeaderBytes;
  for (uint64_t i = 0; i < count; ++i, entry += kStandardIndexEntryBytes) {
    uint32_t stored = get32(entry + 4);
    IndexEntry e;
    e.offset = base + get32(entry);
    // An offset that wraps past 64 bits is skipped instead of pointing somewhere near the file's
    // start.
    if (e.offset < base) continue;
    e.size = stored & ~kStandardIndexDelta;
    // The top bit of the stored size marks a delta frame; it is masked off the size and cleared
    // for key frames.
    e.key_frame = !(stored & kStandardIndexDelta);
    if (!in_movi(file, e.offset, &e.size)) continue;
    stream->entries.push_back(e);
  }
}

bool read_opendml_index(ParsedFile* file, ParsedStream* stream) {
  const std::vector<uint8_t>& super = stream->super_index;
  if (super.size() < kOpenDmlIndexHeaderBytes) return false;
  // An 'indx' that is itself an index of chunks is read directly and counts as found even when no
  // entry survives.
  if (super[3] == kIndexOfChunks) {
    read_standard_index(*file, super.data(), super.size(), stream);
    return true;
  }
  // A super index must have 16-byte entries (first value 4); any other layout means no OpenDML
  // index for this stream.
  if (super[3] != kIndexOfIndexes || get16(super.data()) != 4) return false;
  uint64_t count = std::min<uint64_t>(get32(super.data() + 4),
                                      (super.size() - kOpenDmlIndexHeaderBytes) / kSuperIndexEntryBytes);
  std::vector<uint8_t> chunk;
  bool any = false;
  // A real file's standard indexes are smaller than the file: a super index naming the same
  // chunk over and over is read only that far.
  uint64_t budget = file->size;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = super.data() + kOpenDmlIndexHeaderBytes + i * kSuperIndexEntryBytes;
    uint64_t offset = get64(entry);
    uint8_t header[8];
    // Entries naming an offset past the file or without room for a chunk header are skipped, not
    // fatal.
    if (offset >= file->size || file->size - offset < 8 || !file->read_at(offset, header, 8)) continue;
    // The 'ix##' size is clipped to the file's remainder and to 512 MB before the buffer is sized
    // for it.
    uint64_t size = std::min<uint64_t>({get32(header + 4), file->size - offset - 8, kMaxIndexChunkBytes});
    if (size > budget) break;
    budget -= size;
    chunk.resize(size_t(size));
    // The scratch buffer is reused for every standard index; a failed read drops that chunk and
    // moves on.
    if (!file->read_at(offset + 8, chunk.data(), uint32_t(size))) continue;
    read_standard_index(*file, chunk.data(), chunk.size(), stream);
    any = true;
  }
  return any;
}

// Which base 'idx1' offsets count from: the 'movi' fourcc (usual) or the file's start.
uint64_t idx1_base(ParsedFile* file, const uint8_t* entries, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + i * kIdx1EntryBytes;
    if (get32(entry + 4) & kIndexList) continue;
    uint32_t id = get32(entry);
    uint64_t offset = get32(entry + 8);
    uint8_t found[4];
    // first_movi_list is the position of the 'movi' fourcc, so a relative offset lands on the
    // chunk's header when this base is right.
    if (file->read_at(file->first_movi_list + offset, found, 4) && get32(found) == id) return file->first_movi_list;
    if (file->read_at(offset, found, 4) && get32(found) == id) return 0;
    // When neither base finds the id, an offset below the 'movi' position can only make sense as
    // relative.
    return offset < file->first_movi_list ? file->first_movi_list : 0;
  }
  return file->first_movi_list;
}

void add_chunk(ParsedStream* stream, uint32_t id, uint64_t data, uint32_t size, bool key_frame) {
  if (chunk_kind(id) == kPaletteChange) {
    // The change is tied to the number of frame entries so far, that is to the frame stored after
    // it.
    stream->palette_changes.push_back({uint32_t(stream->entries.size()), data, size});
    return;
  }
  stream->entries.push_back({data, size, key_frame});
}

bool read_idx1(ParsedFile* file) {
  // At most 512 MB of 'idx1' is read, so count is clipped to 33554432 entries.
  uint64_t count = std::min(file->idx1_size, kMaxIndexChunkBytes) / kIdx1EntryBytes;
  std::vector<uint8_t> bytes;
  bytes.resize(size_t(count * kIdx1EntryBytes));
  // An empty or unreadable 'idx1' returns false, which makes the caller rebuild the index by
  // walking 'movi'.
  if (count == 0 || !file->read_at(file->idx1_offset, bytes.data(), uint32_t(bytes.size()))) return false;
  uint64_t base = idx1_base(file, bytes.data(), count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + i * kIdx1EntryBytes;
    uint32_t id = get32(entry), flags = get32(entry + 4);
    int number = chunk_stream(id);
    if ((flags & kIndexList) || number < 0 || size_t(number) >= file->streams.size()) continue;
    // The entry's offset points at the chunk header; adding 8 gives the data, as every IndexEntry
    // stores.
    uint64_t data = base + get32(entry + 8) + 8;
    uint32_t size = get32(entry + 12);
    if (!in_movi(*file, data, &size)) continue;
    add_chunk(&file->streams[size_t(number)], id, data, size, flags & kIndexKeyFrame);
  }
  return true;
}

// Every chunk of every 'movi' list, 'rec ' lists entered. Without an index, uncompressed frames
// and sound are key frames; compressed frames are not (the first frame always counts as one).
void walk_movi(ParsedFile* file, std::vector<ParsedStream>* streams) {
  HeaderReader reader(file);
  for (const ByteRange& range : file->movi) {
    struct Level {
      uint64_t position, end;
    };
    // A stack of nested ranges replaces recursion; the 'movi' list's own range is the bottom
    // level.
    std::vector<Level> levels{{range.begin, range.end}};
    while (!levels.empty()) {
      Level& level = levels.back();
      Chunk chunk;
      if (!reader.chunk(level.position, level.end, &chunk)) {
        levels.pop_back();
        continue;
      }
      // A next position that does not advance (a wrapped size) jumps to the level's end, so the
      // walk cannot loop.
      level.position = chunk.next > level.position ? chunk.next : level.end;
      if (chunk.id == kList) {
        uint8_t type[4];
        // Only 'rec ' lists are entered, at most four levels deep; other lists are skipped whole.
        if (chunk.size >= 4 && reader.read(chunk.data, type, 4) && get32(type) == kRec && levels.size() < 4)
          levels.push_back({chunk.data + 4, chunk.data + chunk.size});
        continue;
      }
      int number = chunk_stream(chunk.id);
      if (number < 0 || size_t(number) >= streams->size()) continue;
      add_chunk(&(*streams)[size_t(number)], chunk.id, chunk.data, uint32_t(chunk.size),
                chunk_kind(chunk.id) != kCompressedFrame);
    }
  }
}

// The RIFF forms at the top of the file: 'AVI ' first, then any 'AVIX' parts.
AviStatus parse_forms(ParsedFile* file) {
  HeaderReader reader(file);
  uint64_t position = 0;
  bool first = true, have_header_list = false;
  while (true) {
    Chunk form;
    uint8_t type_bytes[4];
    if (!reader.chunk(position, file->size, &form) || form.id != kRiff || form.size < 4 ||
        !reader.read(form.data, type_bytes, 4))
      break;
    uint32_t type = get32(type_bytes);
    // The first form must be 'AVI '; later ones must be 'AVIX'. Anything else ends the scan with
    // what was found so far.
    if (first ? type != kAvi : type != kAvix) break;
    uint64_t end = form.data + form.size;
    for (uint64_t inner = form.data + 4;;) {
      Chunk chunk;
      if (!reader.chunk(inner, end, &chunk)) break;
      uint8_t list_type[4] = {};
      bool is_list = chunk.id == kList && chunk.size >= 4 && reader.read(chunk.data, list_type, 4);
      if (is_list && get32(list_type) == kMovi) {
        if (file->movi.empty()) file->first_movi_list = chunk.data;
        // The range starts after the 'movi' fourcc, where the list's first chunk header is.
        file->movi.push_back({chunk.data + 4, chunk.data + chunk.size});
      } else if (first && is_list && get32(list_type) == kHdrl && !have_header_list) {
        // chunk.size is at least 4 here because is_list required it, so the subtraction cannot
        // wrap.
        uint64_t size = std::min<uint64_t>(chunk.size - 4, kMaxHeaderListBytes);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        // A header list that cannot be read makes the whole file not an AVI.
        if (!file->read_at(chunk.data + 4, bytes.data(), uint32_t(size))) return AviStatus::kNotAvi;
        parse_header_list(bytes.data(), bytes.size(), file);
        have_header_list = true;
      } else if (first && chunk.id == kIdx1 && !file->has_idx1) {
        file->has_idx1 = true;
        file->idx1_offset = chunk.data;
        file->idx1_size = chunk.size;
      }
      // Guards against a chunk whose size wraps, which would otherwise restart the loop at the
      // same place.
      if (chunk.next <= inner) break;
      inner = chunk.next;
    }
    first = false;
    uint64_t next = form.next;
    if (next <= position) break;
    position = next;
  }
  return have_header_list ? AviStatus::kOk : AviStatus::kNotAvi;
}

// What a stream's index holds, in the header's units: frames, or samples of a fixed size.
uint32_t sample_bytes_of(const ParsedStream& stream) {
  // Video indexes count one entry per frame.
  if (stream.info.type == kStreamTypeVideo) return 0;
  if (stream.info.type == kStreamTypeAudio && stream.format.size() >= kPcmFormatBytes &&
      get16(stream.format.data()) == kWaveFormatPcm && get16(stream.format.data() + 12) > 0)
    return get16(stream.format.data() + 12);
  return stream.info.sample_size;
}
uint64_t indexed_samples(const ParsedStream& stream) {
  uint32_t bytes = sample_bytes_of(stream);
  if (!bytes) return stream.entries.size();
  uint64_t total = 0;
  // Each chunk counts only whole samples: 8820 bytes with 4-byte blocks give 2205.
  for (const IndexEntry& entry : stream.entries) total += entry.size / bytes;
  return total;
}

void finish_stream(ParsedStream* stream) {
  const StreamInfo& info = stream->info;
  if (info.type == kStreamTypeVideo) {
    parse_bitmap_format(stream->format, &stream->bitmap);
    stream->sample_bytes = 0;
  } else {
    if (info.type == kStreamTypeAudio && stream->format.size() >= kPcmFormatBytes) {
      const uint8_t* p = stream->format.data();
      stream->wave = {get16(p), get16(p + 2), get32(p + 4), get32(p + 8), get16(p + 12), get16(p + 14)};
    }
    stream->sample_bytes = sample_bytes_of(*stream);
  }
  if (stream->sample_bytes) {
    stream->first_samples.reserve(stream->entries.size());
    uint64_t total = 0;
    for (const IndexEntry& entry : stream->entries) {
      // first_samples holds the position of each entry's first sample: entries of 4000 and 6000
      // bytes with 4-byte blocks give 0 and 1000, total 2500.
      stream->first_samples.push_back(total);
      total += entry.size / stream->sample_bytes;
    }
    stream->total_samples = total;
  } else {
    stream->total_samples = stream->entries.size();
  }
  // The first frame is decoded as a key frame whatever its flag says.
  if (!stream->entries.empty()) stream->entries.front().key_frame = true;
}

}  // namespace

ParsedFile::~ParsedFile() {
  // The parsed file owns the handle and closes it once the last shared owner is gone.
  if (handle != kNoFile) files.close(handle);
}

uint32_t ParsedFile::read_some(uint64_t position, void* destination, uint32_t count) {
  // Returns how many bytes arrived, which can be fewer than count at the file's end.
  if (position > size || !files.seek(handle, position)) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < count) {
    uint32_t got = files.read(handle, out + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool ParsedFile::read_at(uint64_t position, void* destination, uint32_t count) {
  // All or nothing: a range reaching past the known size is refused before any read.
  if (position > size || size - position < count) return false;
  if (!files.seek(handle, position)) return false;
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    uint32_t got = files.read(handle, out, count);
    if (got == 0) return false;
    out += got;
    count -= got;
  }
  return true;
}

bool parse_bitmap_format(const std::vector<uint8_t>& bytes, BitmapFormat* format) {
  *format = BitmapFormat{};
  if (bytes.size() < kBitmapHeaderBytes) return false;
  const uint8_t* p = bytes.data();
  uint32_t header_size = get32(p);
  format->width = int32_t(get32(p + 4));
  format->height = int32_t(get32(p + 8));
  format->planes = get16(p + 12);
  format->bit_count = get16(p + 14);
  format->compression = get32(p + 16);
  format->size_image = get32(p + 20);
  format->x_pels_per_meter = int32_t(get32(p + 24));
  format->y_pels_per_meter = int32_t(get32(p + 28));
  format->colours_used = get32(p + 32);
  format->colours_important = get32(p + 36);
  size_t available;
  size_t table;
  uint32_t wanted;
  if (format->compression == kBiBitfields) {
    // Bit masks are read at byte 40 whatever the header size: inside a longer header or right
    // after a 40-byte one.
    table = kBitmapHeaderBytes;  // inside a longer header or just after a 40-byte one
    wanted = 3;
  } else {
    // The colour table follows the stored header size when it is plausible, otherwise the 40-byte
    // header.
    table = header_size >= kBitmapHeaderBytes && header_size <= bytes.size() ? header_size : kBitmapHeaderBytes;
    // With no colours_used, a palette format gets 2^bit_count entries: 8 bits want 256.
    wanted = format->bit_count <= 8 ? (format->colours_used ? format->colours_used : 1u << format->bit_count) : 0;
  }
  available = (bytes.size() - table) / 4;
  // Clipped to what the bytes hold and to 256: a 1064-byte 8-bit format gives (1064 - 40) / 4 =
  // 256 entries.
  format->colour_count = uint32_t(std::min<uint64_t>({wanted, available, 256}));
  for (uint32_t i = 0; i < format->colour_count; ++i) format->colours[i] = get32(p + table + 4 * i);
  return true;
}

void apply_palette_change(const uint8_t* data, size_t size, uint32_t colours[256], uint32_t* colour_count) {
  size_t position = 0;
  while (size - position >= kPaletteChangeHeaderBytes) {
    uint32_t first = data[position];
    // A stored count of 0 stands for 256 entries.
    uint32_t count = data[position + 1] ? data[position + 1] : 256;
    position += kPaletteChangeHeaderBytes;
    count = uint32_t(std::min<size_t>(count, (size - position) / 4));
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
      const uint8_t* entry = data + position + 4 * i;
      // Entries stored red, green, blue, flags become the colour table's little-endian blue,
      // green, red, 0.
      colours[first + i] = uint32_t(entry[2]) | uint32_t(entry[1]) << 8 | uint32_t(entry[0]) << 16;
    }
    *colour_count = std::max(*colour_count, std::min(first + count, 256u));
    position += 4 * size_t(count);
    // A record with no entry bytes left ends the loop; otherwise the position always advances.
    if (count == 0) break;
  }
}

AviStatus parse_avi(ParsedFile* file) {
  if (!file->files.size(file->handle, &file->size)) return AviStatus::kNotAvi;
  AviStatus status = parse_forms(file);
  if (status != AviStatus::kOk) return status;

  // OpenDML indexes first; 'idx1' for the streams that have none; a walk through 'movi' when
  // there is no index at all. Palette changes are not in OpenDML indexes: a walk finds them.
  bool missing = false, palette_walk = false;
  std::vector<bool> opendml(file->streams.size());
  for (size_t i = 0; i < file->streams.size(); ++i) {
    ParsedStream& stream = file->streams[i];
    if (read_opendml_index(file, &stream)) {
      opendml[i] = true;
      file->opendml_index = true;
      if (stream.info.type == kStreamTypeVideo) palette_walk = true;
    } else {
      // A partly read or refused OpenDML index is dropped so the fallback below fills the stream
      // from scratch.
      stream.entries.clear();
      missing = true;
    }
  }
  if (missing) {
    std::vector<ParsedStream> found(file->streams.size());
    bool indexed = file->has_idx1;
    if (indexed) {
      // 'idx1' lists every stream of the first part: read it into scratch streams.
      std::swap(found, file->streams);
      for (size_t i = 0; i < found.size(); ++i) file->streams[i].number = uint32_t(i);
      indexed = read_idx1(file);
      std::swap(found, file->streams);
    }
    if (!indexed) {
      // A failed 'idx1' read may have filled some scratch streams; they are reset before the walk
      // adds everything again.
      for (ParsedStream& stream : found) stream = ParsedStream{};
      walk_movi(file, &found);
    }
    for (size_t i = 0; i < found.size(); ++i) {
      ParsedStream& stream = file->streams[i];
      if (opendml[i]) continue;
      stream.entries = std::move(found[i].entries);
      stream.palette_changes = std::move(found[i].palette_changes);
    }
  }
  // An index that holds fewer samples than the stream header counts (a file whose writing
  // ended early, a part without its index) gives way to a walk that finds more.
  bool short_index = false;
  // Compares samples in the header's units, so a writer that stopped before its index was written
  // still gets every chunk found.
  for (const ParsedStream& stream : file->streams) short_index |= indexed_samples(stream) < stream.info.length;
  if (palette_walk || short_index) {
    std::vector<ParsedStream> found(file->streams.size());
    // The scratch streams carry the format and header so indexed_samples counts them in the same
    // units as the real ones.
    for (size_t i = 0; i < found.size(); ++i) found[i].format = file->streams[i].format, found[i].info = file->streams[i].info;
    walk_movi(file, &found);
    for (size_t i = 0; i < found.size(); ++i) {
      ParsedStream& stream = file->streams[i];
      // The walk's index is kept only when it finds more samples than the index already chosen.
      if (indexed_samples(found[i]) > indexed_samples(stream)) {
        stream.entries = std::move(found[i].entries);
        stream.palette_changes = std::move(found[i].palette_changes);
      } else if (opendml[i]) {
        // OpenDML streams keep their own index but take the palette changes that only the walk can
        // find.
        stream.palette_changes = std::move(found[i].palette_changes);
      }
    }
  }
  for (ParsedStream& stream : file->streams) finish_stream(&stream);

  // The file's rate and length come from its first video stream.
  file->info.streams = uint32_t(file->streams.size());
  const ParsedStream* primary = nullptr;
  for (const ParsedStream& stream : file->streams)
    if (stream.info.type == kStreamTypeVideo) {
      primary = &stream;
      break;
    }
  // Without a video stream the first stream supplies the rate, scale and length.
  if (!primary && !file->streams.empty()) primary = &file->streams.front();
  if (primary) {
    file->info.rate = primary->info.rate;
    file->info.scale = primary->info.scale;
    file->info.length = primary->info.length;
    // An 'avih' giving no picture size falls back to the bitmap's size, with the sign of a
    // top-down height dropped.
    if (file->info.width == 0 && file->info.height == 0 && primary->info.type == kStreamTypeVideo) {
      file->info.width = uint32_t(std::abs(primary->bitmap.width));
      file->info.height = uint32_t(std::abs(primary->bitmap.height));
    }
  } else {
    file->info.rate = 1000000;
    // With no streams at all the rate is 1000000 over the header's microseconds per frame.
    file->info.scale = file->micro_seconds_per_frame;
  }
  return AviStatus::kOk;
}

}  // namespace vidkit::avi::detail
