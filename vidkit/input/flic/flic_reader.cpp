// Opening a FLIC, stepping through its frames (going round to the first after the last), and
// seeking by decoding forward.
#include "vidkit/input/flic/flic_reader.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "vidkit/input/flic/flic_decode.h"
#include "vidkit/input/flic/flic_format.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/util/path_ops.h"
#include "vidkit/util/paths.h"

namespace vidkit::flic {
namespace {

// The record the tools see, then the reader's own state.
struct Reader {
  // The record has to stay the first member, because callers hold only a QELFlic pointer and
  // whole() turns it back into the Reader around it.
  QELFlic record;
  uint8_t* body;  // the last frame's body, kept for the next frame
  // This is the size of the block at body, and it is 0 while body is null, so any nonzero request
  // allocates.
  uint32_t body_capacity;
};
static_assert(std::is_standard_layout_v<Reader> && offsetof(Reader, record) == 0);

#if defined(__i386__) || defined(_M_IX86)
// On 32-bit x86 the record's layout is pinned: the build fails if any of these fields moves or the
// size changes, and the 768-byte palette at 44 ends exactly at 812.
static_assert(offsetof(QELFlic, file) == 28);
static_assert(offsetof(QELFlic, current_frame) == 32);
static_assert(offsetof(QELFlic, frame_data_size) == 36);
static_assert(offsetof(QELFlic, first_frame_offset) == 40);
static_assert(offsetof(QELFlic, palette) == 44);
static_assert(sizeof(QELFlic) == 812);
#endif

// This is valid only for pointers returned by flic_open, which point at the record inside a
// Reader.
Reader* whole(QELFlic* flic) { return reinterpret_cast<Reader*>(flic); }

// A name without an extension tries name.flc, then name.fli, while a name with one is opened as
// given with no fallback; for example "intro" opens "intro.flc" if it exists, else "intro.fli".
QELFile* open_first(const FileOps& ops, const char* name) {
  const bool bare = find_extension(name, platform_path_ops()) == nullptr;
  const std::string given(name);
  if (QELFile* file = bit_file_open(ops, kReadBufferBytes, bare ? (given + ".flc").c_str() : name, QELFILE_READ_ONLY))
    return file;
  if (bare) return bit_file_open(ops, kReadBufferBytes, (given + ".fli").c_str(), QELFILE_READ_ONLY);
  return nullptr;
}

// The next flic_get_next reads the first frame's header from first_frame_offset.
void rewind(QELFlic* flic) {
  flic->current_frame = 0;
  QELFileSetPos(flic->file, flic->first_frame_offset);
}

// Only the width x height picture is ever stored into; the margins are cleared after the first
// frame of a pass all the same, since the caller owns the buffer between calls.
void clear_margins(const QELFlic* flic, uint8_t* buffer) {
  // For example, width 318 gives row_step 320, so 2 bytes per row are zeroed, and height 199 gives
  // buffer_height 200, so one whole row below is zeroed.
  for (uint32_t y = 0; y < flic->height; ++y)
    std::memset(buffer + size_t{y} * flic->row_step + flic->width, 0, flic->row_step - flic->width);
  const size_t below = size_t{flic->buffer_height - flic->height} * flic->row_step;
  std::memset(buffer + size_t{flic->height} * flic->row_step, 0, below);
}

// The body of a frame: at most what the file still holds, so that a declared size past the end
// of the file never asks for memory it cannot fill.
uint8_t* body_block(Reader* reader, uint32_t bytes) {
  // The block is freed before the larger one is taken, so its old bytes are not kept; a failed
  // allocation leaves body null and capacity 0, which fails the frame.
  if (bytes <= reader->body_capacity) return reader->body;
  utilfree(reader->body);
  reader->body = static_cast<uint8_t*>(utilmalloc(bytes));
  reader->body_capacity = reader->body ? bytes : 0;
  return reader->body;
}

}  // namespace

// Codes are negative frame times in 10-microsecond units. FLI speeds are in 1/70 s, so speed 5
// gives -(500000 / 70) = -7142. FLC speeds are milliseconds, so 40 gives -4000, unless the precise
// time refines it within the same millisecond, as -4012 does, since -4012 / -100 truncates to 40.
int32_t frame_time_code(uint16_t type, uint32_t speed, int32_t precise_time) {
  constexpr int32_t kDefaultCode = -int32_t{kDefaultSpeedMs} * 100;
  if (type == kTypeFli) {
    const int64_t code = -(int64_t{speed} * 100000 / 70);
    // Speed 0, or a speed so large that the code falls below INT32_MIN, plays at the default code
    // -20000.
    return speed == 0 || code < INT32_MIN ? kDefaultCode : static_cast<int32_t>(code);
  }
  if (speed == 0 || speed > kMaxSpeedMs) speed = kDefaultSpeedMs;
  if (precise_time < 0 && precise_time / -100 == static_cast<int32_t>(speed)) return precise_time;
  return -static_cast<int32_t>(speed) * 100;
}

QELFlic* flic_open(const FileOps& ops, const char* name) {
  if (!name) return nullptr;
  QELFile* file = open_first(ops, name);
  if (!file) return nullptr;
  uint8_t header[kHeaderBytes];
  // A short header read leaves type 0, which rejects the file.
  const uint16_t type = QELFileGet(file, header, kHeaderBytes) == kHeaderBytes ? load16(header + kHeaderType) : 0;
  const uint32_t width = load16(header + kHeaderWidth), height = load16(header + kHeaderHeight);
  bool accepted = (type == kTypeFli || type == kTypeFlc) && width > 0 && height > 0 && width <= kMaxSide &&
                  height <= kMaxSide;
  // Only FLC files have their depth checked, and it must be 8.
  if (accepted && type == kTypeFlc && load16(header + kHeaderDepth) != 8) accepted = false;
  auto* reader = accepted ? static_cast<Reader*>(utilmalloc(sizeof(Reader))) : nullptr;
  if (!reader) {
    QELFileClose(file);
    return nullptr;
  }
  // Zeroing leaves body null, body_capacity 0 and the palette all zeros until a palette sub-chunk
  // arrives.
  std::memset(reader, 0, sizeof *reader);
  QELFlic& flic = reader->record;
  flic.file_size = load32(header + kHeaderFileSize);
  flic.width = width;
  flic.height = height;
  // The caller's buffer must hold row_step x buffer_height bytes, because the first frame of each
  // pass clears that much.
  flic.row_step = round_up4(width);
  flic.buffer_height = round_up4(height);
  flic.frame_count = load16(header + kHeaderFrames);
  flic.frame_time_code = frame_time_code(type, load32(header + kHeaderSpeed),
                                         static_cast<int32_t>(load32(header + kHeaderPreciseTime)));
  // FLI files put the first frame right after the 128-byte header, while FLC files give its
  // offset.
  flic.first_frame_offset = type == kTypeFli ? kHeaderBytes : load32(header + kHeaderFrame0Offset);
  flic.file = file;
  rewind(&flic);
  return &flic;
}

// Answers 0 when the frame could not be read, 1 for a frame without a palette sub-chunk and 2 when
// one was met. Frames after the first of a pass draw over the previous picture, so the same buffer
// must be passed each time.
uint32_t flic_get_next(QELFlic* flic, uint8_t* buffer) {
  if (!flic || !buffer) return 0;
  Reader* reader = whole(flic);
  if (flic->current_frame >= flic->frame_count) rewind(flic);
  const bool first_of_pass = flic->current_frame == 0;
  // Delta frames start from the previous picture, so the first frame of each pass starts from all
  // zeros.
  if (first_of_pass) std::memset(buffer, 0, size_t{flic->row_step} * flic->buffer_height);

  uint32_t result = 0;
  uint8_t header[kFrameHeaderBytes];
  if (QELFileGet(flic->file, header, kFrameHeaderBytes) == kFrameHeaderBytes) {
    const uint32_t size = load32(header);
    // A size below the header's own cannot be had; the frame still counts.
    if (size >= kFrameHeaderBytes) {
      flic->frame_data_size = size - kFrameHeaderBytes;
      result = 1;
      if (flic->frame_data_size > 0) {
        const uint64_t position = QELFileGetPos(flic->file), file_size = QELFileSize(flic->file);
        // For example, a declared body of 50000 bytes with 1200 left in the file reads 1200 bytes.
        const uint64_t remaining = file_size > position ? file_size - position : 0;
        const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(flic->frame_data_size, remaining));
        uint8_t* body = wanted > 0 ? body_block(reader, wanted) : nullptr;
        const uint32_t got = body ? QELFileGet(flic->file, body, wanted) : 0;
        // Getting no bytes at all, whether from the end of the file or from no memory, fails the
        // frame.
        if (got == 0) {
          result = 0;
        } else {
          // A body cut short by the end of the file is decoded as far as its bytes go.
          const FlicPicture picture{buffer, flic->row_step, flic->width, flic->height};
          // Offset 6 of the frame header holds the sub-chunk count.
          if (decode_frame_body(body, got, load16(header + 6), picture, flic->palette)) result = 2;
        }
      }
    }
  }
  // The frame counts even when reading failed, so a pass still ends after frame_count calls.
  ++flic->current_frame;
  if (first_of_pass) clear_margins(flic, buffer);
  return result;
}

// Decodes forward from the current frame, or from the start when the target is not ahead, and on
// return current_frame equals frame. For example, at frame 5, asking for 3 rewinds and decodes
// frames 0 to 2, while asking for 0 only rewinds and answers 1 with the buffer untouched.
uint32_t flic_goto(QELFlic* flic, uint32_t frame, uint8_t* buffer) {
  if (!flic || !buffer) return 0;
  if (frame > flic->frame_count) frame = flic->frame_count;
  if (flic->current_frame >= frame) rewind(flic);
  bool palette_changed = false;
  while (flic->current_frame < frame) {
    const uint32_t result = flic_get_next(flic, buffer);
    if (result == 0) return 0;
    palette_changed |= result == 2;
  }
  // Answers 2 when any frame decoded on the way carried a palette.
  return palette_changed ? 2 : 1;
}

void flic_close(QELFlic* flic) {
  if (!flic) return;
  Reader* reader = whole(flic);
  QELFileClose(flic->file);
  utilfree(reader->body);
  std::memset(reader, 0, sizeof *reader);
  utilfree(reader);
}

}  // namespace vidkit::flic

using namespace vidkit;

QELFlic* VIDKIT_API QELFlicOpen(const char* name) { return flic::flic_open(platform_file_ops(), name); }

uint32_t VIDKIT_API QELFlicGetNext(QELFlic* flic, uint8_t* buffer) { return flic::flic_get_next(flic, buffer); }

uint32_t VIDKIT_API QELFlicGoto(QELFlic* flic, uint32_t frame, uint8_t* buffer) {
  return flic::flic_goto(flic, frame, buffer);
}

// This is the 768-byte palette inside the record, and it lives until QELFlicClose.
uint8_t* VIDKIT_API QELFlicGetPalette(QELFlic* flic) { return flic ? flic->palette : nullptr; }

char* VIDKIT_API QELFlicGetName(QELFlic* flic, char* destination) {
  return flic ? QELFileGetName(flic->file, destination) : nullptr;
}

void VIDKIT_API QELFlicClose(QELFlic* flic) { flic::flic_close(flic); }
