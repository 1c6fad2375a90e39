// The buffered bit file. One buffer serves reading and writing; bits are taken from and put into
// each byte from its least significant bit. The record's field order is interface (vidkit.h);
// the table of file operations rides behind it, private.
#include "vidkit/util/bit_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "decoder/base/allocator.h"

#if defined(_WIN32) && defined(__i386__)
// The 32-bit layout the tools read.
static_assert(offsetof(QELFile, handle) == 0);
static_assert(offsetof(QELFile, write_failed) == 4);
static_assert(offsetof(QELFile, name) == 8);
static_assert(offsetof(QELFile, buffer) == 268);
static_assert(offsetof(QELFile, allocated_size) == 272);
static_assert(offsetof(QELFile, limit) == 276);
static_assert(offsetof(QELFile, cursor) == 280);
static_assert(offsetof(QELFile, system_position) == 288);
static_assert(offsetof(QELFile, cached_size) == 296);
static_assert(offsetof(QELFile, bit_count) == 304);
static_assert(offsetof(QELFile, bit_byte) == 308);
static_assert(offsetof(QELFile, mode) == 312);
static_assert(sizeof(QELFile) == 320);
#endif

namespace vidkit {
namespace {

// The mode decides what the buffer holds: read-ahead bytes from cursor to limit in read mode, or
// waiting bytes from 0 to cursor in write mode.
constexpr uint32_t kReadMode = 0;
constexpr uint32_t kWriteMode = 1;
// The value of cached_size while the size has not been learnt from the system.
constexpr uint64_t kSizeUnknown = ~uint64_t{0};

// The record as allocated: the exported part first, then what only this file sees.
struct BitFile {
  // record must come first, so the QELFile pointer handed out can be cast back to the whole
  // BitFile.
  QELFile record;
  const FileOps* ops;
  bool read_only;  // opened with mode code 250: alignment past the end writes nothing
};
static_assert(std::is_standard_layout_v<BitFile> && offsetof(BitFile, record) == 0);

// Valid only for records made by start_record.
BitFile* whole(QELFile* file) { return reinterpret_cast<BitFile*>(file); }
const FileOps& ops_of(QELFile* file) { return *whole(file)->ops; }
// A null record, or kNoFile in its handle, counts as not open.
bool is_open(const QELFile* file) { return file && file->handle != kNoFile; }

// In write mode the buffer lands at system_position. In read mode it ends there: system_position
// 4096, limit 4096 and cursor 10 give 10, or 9 while byte 9 still has unread bits.
uint64_t logical_position(const QELFile* file) {
  if (file->mode == kWriteMode) return file->system_position + file->cursor;
  // A partly consumed byte counts as not yet passed.
  return file->system_position - file->limit + file->cursor - (file->bit_count ? 1 : 0);
}

void seek_system(QELFile* file, uint64_t position) {
  // system_position moves only when the seek succeeds; after a failed seek it keeps its old value.
  if (ops_of(file).seek(file->handle, position)) file->system_position = position;
}

void ensure_buffer(QELFile* file) {
  // The buffer is allocated at first use, and allocated_size 0 means unbuffered. When allocation
  // fails the sizes drop to 0, and the copy loops then go straight to the system.
  if (file->buffer || file->allocated_size == 0) return;
  file->buffer = static_cast<uint8_t*>(zerva::allocate(file->allocated_size));
  if (!file->buffer) file->allocated_size = file->limit = file->cursor = 0;
}

// A known size grows with what is written past it, so that a switch to reading after writing at
// the end does not report the file shorter than it is.
void note_written(QELFile* file, uint32_t written) {
  file->system_position += written;
  if (file->cached_size != kSizeUnknown && file->cached_size < file->system_position)
    file->cached_size = file->system_position;
}

// Hands the waiting bytes of the write buffer to the system.
void write_out(QELFile* file) {
  if (file->cursor == 0) return;
  uint32_t written = ops_of(file).write(file->handle, file->buffer, file->cursor);
  // A short write sets write_failed, which nothing clears, and the unwritten tail is dropped along
  // with the cursor reset.
  if (written < file->cursor) file->write_failed = 1;
  note_written(file, written);
  file->cursor = 0;
}

// Declared ahead because flush pads with put_bits.
void put_bits(QELFile* file, uint32_t value, uint32_t bits);

void flush(QELFile* file, bool commit) {
  // Pending write bits are padded with zeros to a whole byte; in read mode the rest of a partial
  // byte is simply dropped.
  if (file->mode == kWriteMode && file->bit_count) put_bits(file, 0, 8 - file->bit_count);
  file->bit_count = 0;
  if (file->mode != kWriteMode) return;
  write_out(file);
  if (commit) ops_of(file).commit(file->handle);
}

void switch_to_read(QELFile* file) {
  if (file->mode == kReadMode) return;
  // The position is taken before the flush, so reading resumes at the byte that held the padded
  // bits.
  uint64_t position = logical_position(file);
  flush(file, false);
  file->mode = kReadMode;
  // cursor equal to limit marks the read buffer empty, so the next read refills it.
  file->cursor = file->limit;
  seek_system(file, position);
}

void switch_to_write(QELFile* file) {
  if (file->mode == kWriteMode) return;
  uint64_t position = logical_position(file);
  file->cursor = 0;
  file->bit_count = 0;
  file->mode = kWriteMode;
  // The whole buffer becomes room to fill.
  file->limit = file->allocated_size;
  // After read-ahead, the system usually stands past the logical position; seeking back drops the
  // unread bytes of the buffer.
  if (position != file->system_position) seek_system(file, position);
}

uint32_t get_raw(QELFile* file, uint8_t* destination, uint32_t count) {
  switch_to_read(file);
  ensure_buffer(file);
  uint32_t total = 0;
  for (;;) {
    uint32_t take = std::min(file->limit - file->cursor, count);
    if (take) {
      std::memcpy(destination, file->buffer + file->cursor, take);
      file->cursor += take;
      destination += take;
      count -= take;
      total += take;
    }
    if (count == 0) return total;
    // Only requests smaller than a full buffer refill through it. With limit 0 no count is
    // smaller, so an unbuffered file always reads directly.
    if (count < file->limit) {
      // Refill; a refill at the end brings nothing, leaving limit 0, so the next pass reads
      // directly and returns what the system gives.
      uint32_t arrived = ops_of(file).read(file->handle, file->buffer, file->allocated_size);
      file->limit = arrived;
      file->system_position += arrived;
      file->cursor = 0;
      continue;
    }
    // A direct read may bring fewer bytes than asked for, and none at the end of the file.
    uint32_t arrived = ops_of(file).read(file->handle, destination, count);
    file->system_position += arrived;
    return total + arrived;
  }
}

uint32_t put_raw(QELFile* file, const uint8_t* source, uint32_t count) {
  ensure_buffer(file);
  switch_to_write(file);
  uint32_t total = 0;
  for (;;) {
    uint32_t room = file->limit - file->cursor;
    // Bytes go through the buffer when it already holds some, which keeps their order, or when
    // they fit; a large write into an empty buffer is not copied.
    if (file->cursor > 0 || count <= room) {
      uint32_t take = std::min(count, room);
      if (take) std::memcpy(file->buffer + file->cursor, source, take);
      file->cursor += take;
      source += take;
      count -= take;
      total += take;
    }
    if (count == 0) return total;
    // After the buffer is written out, the empty buffer takes the rest when it is smaller than the
    // buffer; otherwise the loop leaves for one direct write.
    write_out(file);
    if (count >= file->limit) break;
  }
  uint32_t written = ops_of(file).write(file->handle, source, count);
  if (written < count) file->write_failed = 1;
  note_written(file, written);
  return total + written;
}

uint32_t get_bytes(QELFile* file, uint8_t* destination, uint32_t count) {
  switch_to_read(file);
  uint32_t shift = file->bit_count;
  uint32_t arrived = get_raw(file, destination, count);
  // Without a partial byte, the raw bytes are the stream itself.
  if (shift == 0 || arrived == 0) return arrived;
  // The bytes handed out are the next 8 * count bits of the stream.
  uint32_t previous = file->bit_byte;
  for (uint32_t i = 0; i < arrived; ++i) {
    uint32_t raw = destination[i];
    // With shift 3, the top 5 bits of the previous byte become the low bits, and the low 3 bits of
    // the raw byte the high bits. The last raw byte becomes the new partial byte, with bit_count
    // unchanged.
    destination[i] = static_cast<uint8_t>((previous >> shift) | (raw << (8 - shift)));
    previous = raw;
  }
  file->bit_byte = previous;
  return arrived;
}

uint32_t put_bytes(QELFile* file, const uint8_t* source, uint32_t count) {
  ensure_buffer(file);
  switch_to_write(file);
  uint32_t shift = file->bit_count;
  if (shift == 0) return put_raw(file, source, count);
  // A 1024-byte stack chunk holds the shifted bytes, so any count is written without allocating.
  uint8_t merged[1024];
  uint32_t total = 0;
  uint32_t pending = file->bit_byte;
  while (count) {
    uint32_t chunk = std::min<uint32_t>(count, sizeof merged);
    for (uint32_t i = 0; i < chunk; ++i) {
      // pending holds the bit_count bits still to go out, and each source byte sits above them.
      // With shift 3 and pending 0b101, byte 0xFF gives 0xFD, and 0b111 carries on to the next
      // byte.
      uint32_t word = pending | (uint32_t{source[i]} << shift);
      merged[i] = static_cast<uint8_t>(word);
      pending = (word >> 8) & 0xFF;
    }
    // bit_count stays the same, since each byte that goes out is matched by one that comes in.
    file->bit_byte = pending;
    total += put_raw(file, merged, chunk);
    source += chunk;
    count -= chunk;
  }
  return total;
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case.
uint32_t low_mask(uint32_t bits) { return bits >= 32 ? ~0u : (1u << bits) - 1; }

uint32_t load_le(const uint8_t* bytes, uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  return value;
}

void store_le(uint8_t* bytes, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_value(QELFile* file, uint32_t count) {
  // Fast path: read mode, byte aligned, with count bytes already buffered. The general path
  // returns 0 for a closed file and fills the high bytes of a short read with zeros.
  if (file->buffer && file->mode == kReadMode && file->bit_count == 0 && file->limit - file->cursor >= count) {
    uint32_t value = load_le(file->buffer + file->cursor, count);
    file->cursor += count;
    return value;
  }
  if (!is_open(file)) return 0;
  uint8_t bytes[4] = {};
  get_bytes(file, bytes, count);
  return load_le(bytes, count);
}

void put_value(QELFile* file, uint32_t value, uint32_t count) {
  // The same fast path for writing: a byte-aligned write buffer with room for count bytes.
  if (file->buffer && file->mode == kWriteMode && file->bit_count == 0 && file->limit - file->cursor >= count) {
    store_le(file->buffer + file->cursor, value, count);
    file->cursor += count;
    return;
  }
  if (!is_open(file)) return;
  uint8_t bytes[4];
  store_le(bytes, value, count);
  put_bytes(file, bytes, count);
}

uint32_t get_bits(QELFile* file, uint32_t bits) {
  // More than 32 bits are cut to 32, and zero bits read nothing.
  bits = std::min(bits, 32u);
  if (bits == 0) return 0;
  switch_to_read(file);
  uint32_t whole_bytes = bits / 8;
  uint32_t rest = bits % 8;
  uint8_t bytes[4] = {};
  if (whole_bytes) {
    uint32_t arrived = get_bytes(file, bytes, whole_bytes);
    if (arrived < whole_bytes) {
      // The file ended: the value is the rest of the stream, in place, and nothing is left.
      uint32_t value = load_le(bytes, arrived);
      if (file->bit_count) value |= (file->bit_byte >> file->bit_count) << (8 * arrived);
      file->bit_count = 0;
      return value;
    }
  }
  uint32_t low = load_le(bytes, whole_bytes);
  if (rest == 0) return low;
  uint32_t consumed = file->bit_count;
  // available counts the unread high bits of the partial byte, and unconsumed holds them shifted
  // down: bit_count 5 leaves the top 3 bits of bit_byte.
  uint32_t available = consumed ? 8 - consumed : 0;
  uint32_t unconsumed = consumed ? file->bit_byte >> consumed : 0;
  uint32_t top;
  // When the partial byte lacks bits, one more byte is read and its low bits go above the leftover
  // ones. With 3 bits left and rest 5, 2 bits of the new byte are taken, and bit_count becomes (5
  // + 5) % 8 = 2.
  if (available < rest) {
    uint8_t next = 0;
    if (get_raw(file, &next, 1) == 1) {
      top = (unconsumed | uint32_t{next} << available) & low_mask(rest);
      file->bit_byte = next;
      file->bit_count = (consumed + rest) % 8;
    } else {
      top = unconsumed & low_mask(rest);  // the file ended: the rest of the stream
      file->bit_count = 0;
    }
  } else {
    top = unconsumed & low_mask(rest);
    file->bit_count = (consumed + rest) % 8;
  }
  // The bits under a byte go above the whole bytes, which keeps the stream in little-endian order.
  return low | top << (8 * whole_bytes);
}

void put_bits(QELFile* file, uint32_t value, uint32_t bits) {
  bits = std::min(bits, 32u);
  if (bits == 0) return;
  uint32_t whole_bytes = bits / 8;
  uint32_t rest = bits % 8;
  if (whole_bytes) {
    uint8_t bytes[4];
    // The whole bytes go first, low byte first, through put_bytes, so they sit above any pending
    // bits. value is then shifted so that only the rest is left.
    store_le(bytes, value, whole_bytes);
    put_bytes(file, bytes, whole_bytes);
    if (rest == 0) return;
    value >>= 8 * whole_bytes;
  }
  ensure_buffer(file);
  switch_to_write(file);
  uint32_t pending = file->bit_count;
  // The new bits go above the bit_count bits already waiting in bit_byte.
  uint32_t word = (pending ? file->bit_byte : 0) | (value & low_mask(rest)) << pending;
  pending += rest;
  if (pending < 8) {
    file->bit_byte = word & 0xFF;
    file->bit_count = pending;
    return;
  }
  uint8_t full = static_cast<uint8_t>(word);
  file->bit_count = 0;  // the raw write must not see the pending bits
  put_raw(file, &full, 1);
  // The bits past the byte boundary become the new partial byte: 6 pending plus 5 new write one
  // byte and keep 3.
  file->bit_count = pending % 8;
  file->bit_byte = (word >> 8) & 0xFF;
}

// The size is asked of the system once and then cached. The answer is never below the logical
// position, so buffered bytes count, and when the system gives no size the position is returned.
uint64_t file_size(QELFile* file) {
  if (file->cached_size == kSizeUnknown) {
    uint64_t size;
    if (ops_of(file).size(file->handle, &size)) file->cached_size = size;
  }
  uint64_t position = logical_position(file);
  if (file->cached_size == kSizeUnknown) return position;
  return std::max(file->cached_size, position);
}

// Only the read buffer's span from system_position - limit up to system_position counts, and only
// while it still holds unread bytes.
bool in_buffer(const QELFile* file, uint64_t position) {
  return file->mode == kReadMode && file->cursor < file->limit &&
         position >= file->system_position - file->limit && position < file->system_position;
}

uint64_t set_position(QELFile* file, uint64_t target) {
  uint64_t previous = logical_position(file);
  // Moving to the same place keeps the buffer and the partial bit state as they are.
  if (target == previous) return previous;
  // Written bytes are not forgotten when the position moves back.
  if (file->cached_size != kSizeUnknown && file->cached_size < previous) file->cached_size = previous;
  if (file->mode == kWriteMode) {
    // In write mode the waiting bytes and the padded bits are written out before the seek.
    flush(file, false);
  } else if (in_buffer(file, target)) {
    // A target inside the read buffer only moves the cursor, with no system seek.
    file->cursor = static_cast<uint32_t>(target - (file->system_position - file->limit));
    file->bit_count = 0;
    return previous;
  } else {
    // Otherwise the buffer is emptied, so the next read refills it at the target.
    file->cursor = file->limit;
  }
  seek_system(file, target);
  file->bit_count = 0;
  // Every path returns the position from before the move.
  return previous;
}

QELFile* start_record(const FileOps& ops, int32_t buffer_size, const char* name, FileOpenKind kind) {
  // A name longer than kMaxFileName is refused before anything is allocated, since it is copied
  // into the record's fixed field.
  if (!name || std::strlen(name) > kMaxFileName) return nullptr;
  auto* file = static_cast<BitFile*>(zerva::allocate(sizeof(BitFile)));
  if (!file) return nullptr;
  // Zeroing leaves a null buffer, no pending bits and write_failed cleared.
  std::memset(file, 0, sizeof *file);
  FileHandle handle = ops.open(ops.context, name, kind);
  if (handle == kNoFile) {
    zerva::release(file);
    return nullptr;
  }
  QELFile& record = file->record;
  record.handle = handle;
  std::strcpy(record.name, name);
  // The buffer is only sized here; ensure_buffer allocates it on first use.
  record.allocated_size = bit_file_buffer_bytes(buffer_size);
  record.limit = record.allocated_size;
  record.cached_size = kSizeUnknown;
  bool creating = kind == FileOpenKind::kCreate || kind == FileOpenKind::kCreateSharedRead;
  record.mode = creating ? kWriteMode : kReadMode;
  record.cursor = creating ? 0 : record.limit;  // an empty buffer either way
  file->ops = &ops;
  file->read_only = kind == FileOpenKind::kReadOnly;
  return &record;
}

}  // namespace

uint32_t bit_file_buffer_bytes(int32_t buffer_size) {
  // The sign of buffer_size is ignored and the magnitude is capped at kMaxFileBuffer; widening to
  // 64 bits first lets the most negative value be negated.
  uint64_t magnitude = buffer_size < 0 ? uint64_t(-int64_t{buffer_size}) : uint64_t(buffer_size);
  return static_cast<uint32_t>(std::min<uint64_t>(magnitude, kMaxFileBuffer));
}

QELFile* bit_file_open(const FileOps& ops, int32_t buffer_size, const char* name, uint32_t mode_code) {
  // Any mode code other than the two accepted ones opens nothing.
  if (mode_code != QELFILE_READ_ONLY && mode_code != QELFILE_READ_WRITE) return nullptr;
  return start_record(ops, buffer_size, name,
                      mode_code == QELFILE_READ_ONLY ? FileOpenKind::kReadOnly : FileOpenKind::kReadWrite);
}

QELFile* bit_file_create(const FileOps& ops, int32_t buffer_size, const char* name, bool share_read) {
  return start_record(ops, buffer_size, name, share_read ? FileOpenKind::kCreateSharedRead : FileOpenKind::kCreate);
}

}  // namespace vidkit

using namespace vidkit;

QELFile* VIDKIT_API QELFileOpen(int32_t buffer_size, const char* name, uint32_t mode_code) {
  return bit_file_open(platform_file_ops(), buffer_size, name, mode_code);
}

QELFile* VIDKIT_API QELFileCreate(int32_t buffer_size, const char* name) {
  return bit_file_create(platform_file_ops(), buffer_size, name, false);
}

QELFile* VIDKIT_API QELFileCreateWithRead(int32_t buffer_size, const char* name) {
  return bit_file_create(platform_file_ops(), buffer_size, name, true);
}

void VIDKIT_API QELFileClose(QELFile* file) {
  if (!file) return;
  // Waiting bytes and pending bits are written out before the handle closes.
  if (is_open(file)) {
    flush(file, false);
    ops_of(file).close(file->handle);
  }
  zerva::release(file->buffer);
  // The whole record, private part included, is zeroed before it is released.
  std::memset(whole(file), 0, sizeof(BitFile));
  zerva::release(file);
}

// The number of bits already used in the partial byte; 0 when aligned.
uint32_t VIDKIT_API QELFileBitPos(QELFile* file) { return is_open(file) ? file->bit_count : 0; }

uint64_t VIDKIT_API QELFileSize(QELFile* file) { return is_open(file) ? file_size(file) : 0; }

uint64_t VIDKIT_API QELFileGetPos(QELFile* file) { return is_open(file) ? logical_position(file) : 0; }

uint64_t VIDKIT_API QELFileSetPos(QELFile* file, uint64_t position) {
  return is_open(file) ? set_position(file, position) : 0;
}

uint32_t VIDKIT_API QELFileIsInBuffer(QELFile* file, uint64_t position) {
  return is_open(file) && in_buffer(file, position);
}

uint32_t VIDKIT_API QELFileAtEnd(QELFile* file) {
  if (!is_open(file)) return 1;
  uint64_t size = file_size(file);
  // A file whose size stays unknown never reports its end.
  return file->cached_size != kSizeUnknown && logical_position(file) >= size;
}

void VIDKIT_API QELFileByteAlign(QELFile* file) {
  if (!is_open(file)) return;
  // In read mode the rest of a partial byte is skipped; in write mode it is padded with zeros.
  if (file->mode == kWriteMode && file->bit_count) put_bits(file, 0, 8 - file->bit_count);
  file->bit_count = 0;
}

void VIDKIT_API QELFileAlign(QELFile* file, uint32_t alignment) {
  if (!is_open(file)) return;
  QELFileByteAlign(file);
  if (alignment <= 1) return;
  // Position 10 with alignment 8 gives target 16; inside the file this is only a seek.
  uint64_t position = logical_position(file);
  uint64_t remainder = position % alignment;
  if (remainder == 0) return;
  uint64_t target = position + (alignment - remainder);
  uint64_t size = file_size(file);
  if (target <= size) {
    set_position(file, target);
    return;
  }
  // Past the end, the file grows with zeros from its end unless it was opened read-only; a write
  // that takes nothing stops the loop.
  set_position(file, size);
  if (whole(file)->read_only) return;
  static const uint8_t zeros[4096] = {};
  for (uint64_t missing = target - size; missing;) {
    uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(missing, sizeof zeros));
    uint32_t accepted = put_bytes(file, zeros, chunk);
    if (accepted == 0) break;
    missing -= accepted;
  }
}

void VIDKIT_API QELFileFlush(QELFile* file, uint32_t commit) {
  if (is_open(file)) flush(file, commit != 0);
}

uint32_t VIDKIT_API QELFileGetNB(QELFile* file, void* destination, uint32_t count) {
  if (!is_open(file) || !destination) return 0;
  return get_raw(file, static_cast<uint8_t*>(destination), count);
}

uint32_t VIDKIT_API QELFileGet(QELFile* file, void* destination, uint32_t count) {
  if (!is_open(file) || !destination) return 0;
  return get_bytes(file, static_cast<uint8_t*>(destination), count);
}

// The value readers and writers take the fast path first: a buffer exists only on an open file.
uint32_t VIDKIT_API QELFileGet8(QELFile* file) {
  // The one-byte fast path reads straight from the buffer, without the call into get_value.
  if (file && file->buffer && file->mode == kReadMode && file->bit_count == 0 && file->cursor < file->limit)
    return file->buffer[file->cursor++];
  // An open record without a buffer, or one not in a state for the fast path, is served by
  // get_value.
  return file ? get_value(file, 1) : 0;
}

uint32_t VIDKIT_API QELFileGet16(QELFile* file) { return file ? get_value(file, 2) : 0; }
uint32_t VIDKIT_API QELFileGet32(QELFile* file) { return file ? get_value(file, 4) : 0; }

uint32_t VIDKIT_API QELFileGetBits(QELFile* file, uint32_t bits) { return is_open(file) ? get_bits(file, bits) : 0; }

uint32_t VIDKIT_API QELFilePutNB(QELFile* file, const void* source, uint32_t count) {
  if (!is_open(file) || !source) return 0;
  return put_raw(file, static_cast<const uint8_t*>(source), count);
}

uint32_t VIDKIT_API QELFilePut(QELFile* file, const void* source, uint32_t count) {
  if (!is_open(file) || !source) return 0;
  return put_bytes(file, static_cast<const uint8_t*>(source), count);
}

void VIDKIT_API QELFilePut8(QELFile* file, uint32_t value) {
  if (file && file->buffer && file->mode == kWriteMode && file->bit_count == 0 && file->cursor < file->limit) {
    file->buffer[file->cursor++] = static_cast<uint8_t>(value);
    return;
  }
  if (file) put_value(file, value, 1);
}

void VIDKIT_API QELFilePut16(QELFile* file, uint32_t value) {
  if (file) put_value(file, value, 2);
}

void VIDKIT_API QELFilePut32(QELFile* file, uint32_t value) {
  if (file) put_value(file, value, 4);
}

void VIDKIT_API QELFilePutBits(QELFile* file, uint32_t value, uint32_t bits) {
  if (is_open(file)) put_bits(file, value, bits);
}

char* VIDKIT_API QELFileGetName(QELFile* file, char* destination) {
  if (!is_open(file)) return nullptr;
  if (destination) std::strcpy(destination, file->name);
  return file->name;
}

char* VIDKIT_API QELFileGetLine(QELFile* file, char* destination, uint32_t size) {
  if (!destination) return nullptr;
  // destination is emptied first, so with a nonzero size every return leaves a terminated string.
  if (size > 0) destination[0] = '\0';
  if (!is_open(file)) return nullptr;
  // A size of 1 has room only for the terminator.
  if (size < 2) return destination;
  uint32_t stored = 0;
  // Reads at most size - 1 bytes, stopping after a newline or at the end of the file; afterwards
  // every trailing carriage return and line feed is cut.
  while (stored < size - 1) {
    uint8_t byte;
    if (file->buffer && file->mode == kReadMode && file->bit_count == 0 && file->cursor < file->limit) {
      byte = file->buffer[file->cursor++];
    } else if (get_bytes(file, &byte, 1) != 1) {
      break;
    }
    destination[stored++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  while (stored > 0 && (destination[stored - 1] == '\n' || destination[stored - 1] == '\r')) --stored;
  destination[stored] = '\0';
  return destination;
}

uint32_t VIDKIT_API QELFileGetTime(QELFile* file) {
  uint64_t time;
  if (!is_open(file) || !ops_of(file).get_write_time(file->handle, &time)) return 0;
  // Only the high 32 bits of the 64-bit write time are kept. QELFileSetTime puts a stamp back into
  // those bits with zeros below, so a round trip drops the low part.
  return static_cast<uint32_t>(time >> 32);
}

void VIDKIT_API QELFileSetTime(QELFile* file, uint32_t stamp) {
  if (!is_open(file)) return;
  // The flush comes first, so the buffered bytes reach the file before its time is set.
  flush(file, false);
  ops_of(file).set_times(file->handle, uint64_t{stamp} << 32);
}

uint32_t VIDKIT_API QELFileErase(const char* name) {
  // A null name fails with kNameFailed without calling the back end.
  if (!name) return kNameFailed;
  const FileOps& ops = platform_file_ops();
  return ops.erase(ops.context, name);
}

uint32_t VIDKIT_API QELFileRename(const char* new_name, const char* existing_name) {
  if (!new_name || !existing_name) return kNameFailed;
  const FileOps& ops = platform_file_ops();
  return ops.rename(ops.context, new_name, existing_name);
}
