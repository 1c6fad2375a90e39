// Writing frames: the palette change and the cheapest picture sub-chunk per frame, the closing
// frame back to frame 0, and the header completed at the end.
#include "vidkit/output/flic/flic_writer.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "vidkit/input/flic/flic_format.h"
#include "vidkit/output/flic/flic_encode.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/util/path_ops.h"
#include "vidkit/util/paths.h"

namespace vidkit::flic {
namespace {

// The record the tools see, then the writer's own state.
struct Writer {
  QELOFlic record;
  // Filled and written first by flic_create, then rewritten at offset 0 by flic_close_writer once
  // the file size, frame count and frame 1 offset are known.
  uint8_t header[kHeaderBytes];
  // Checked against UINT32_MAX before each frame is written, because the header's file size field
  // is 32 bits.
  uint64_t position;         // bytes written so far
  // Bounded by kMaxFrames in flic_put_next and stored into the header's 16-bit frame count at
  // close.
  uint32_t frames_put;       // frames the caller put (the closing frame not counted)
};
// whole() turns a QELOFlic* back into its Writer by a plain cast. That cast holds only because the
// record sits at offset 0 of a standard-layout Writer. Callers get &record, and the writer's own
// fields follow it.
static_assert(std::is_standard_layout_v<Writer> && offsetof(Writer, record) == 0);

#if defined(__i386__) || defined(_M_IX86)
// On 32-bit x86 builds these pin the offsets of the record fields, so the record's layout cannot
// drift.
static_assert(offsetof(QELOFlic, frames_written) == 16);
static_assert(offsetof(QELOFlic, first_frame_end) == 32);
static_assert(offsetof(QELOFlic, previous_palette) == 36);
static_assert(offsetof(QELOFlic, first_palette) == 804);
#endif

Writer* whole(QELOFlic* writer) { return reinterpret_cast<Writer*>(writer); }

// flic_create also calls this when an allocation failed, so any of the three buffers may still be
// null. The whole struct is zeroed before it is freed.
void release(Writer* writer) {
  QELOFlic& r = writer->record;
  utilfree(r.previous_picture);
  utilfree(r.first_picture);
  utilfree(r.work_buffer);
  std::memset(writer, 0, sizeof *writer);
  utilfree(writer);
}

void fill_header(uint8_t* h, uint32_t width, uint32_t height, int32_t code) {
  std::memset(h, 0, kHeaderBytes);
  store16(h + kHeaderType, kTypeFlc);
  store16(h + kHeaderWidth, width);
  store16(h + kHeaderHeight, height);
  store16(h + kHeaderDepth, 8);
  store16(h + kHeaderFlags, 3);
  // A non-negative code is stored as the speed, with the precise time left 0. A negative code
  // stores code / -100 as the speed and keeps the negative code itself in the precise-time field.
  // Example: -4000 gives speed 40.
  store32(h + kHeaderSpeed, static_cast<uint32_t>(code < 0 ? code / -100 : code));
  store32(h + kHeaderPreciseTime, static_cast<uint32_t>(code < 0 ? code : 0));
  const bool vga = width == 320 && height == 200;
  // A 320x200 picture gets a 6:5 aspect; every other size gets 1:1.
  store16(h + kHeaderAspectX, vga ? 6 : 1);
  store16(h + kHeaderAspectY, vga ? 5 : 1);
  store32(h + kHeaderFrame0Offset, kHeaderBytes);
}

bool write_failed(QELOFlic* writer) {
  // Latches a file failure into the record's error, which stays set; every later put then fails.
  if (writer->file->write_failed) writer->error = 1;
  return writer->error != 0;
}

// Writes one frame, the closing frame included.
bool put_frame(QELOFlic* writer, const uint8_t* pixels, const uint8_t* palette) {
  Writer* w = whole(writer);
  const size_t pixel_count = size_t{writer->width} * writer->height;
  // Frame 0 always carries a whole palette and never a delta picture.
  const bool first = writer->frames_written == 0;

  uint8_t palette_data[kMaxPaletteData];
  size_t palette_size = 0;
  // No palette sub-chunk is written when the palette is null or unchanged. previous_palette is
  // then left as it was.
  if (palette && (first || std::memcmp(palette, writer->previous_palette, kPaletteBytes) != 0))
    palette_size = encode_palette(palette, writer->previous_palette, first, palette_data);

  uint16_t picture_type = 0;
  // The work buffer holds every encoded picture; only the kCopy case points at the caller's pixels
  // instead.
  const uint8_t* picture_data = writer->work_buffer;
  size_t picture_size = kGaveUp;
  if (!first) {
    if (std::memcmp(pixels, writer->previous_picture, pixel_count) == 0) {
      // An unchanged picture leaves picture_type 0, so the frame carries no picture sub-chunk at
      // all.
      picture_size = 0;
    } else {
      const bool vga = writer->width == 320 && writer->height == 200;
      // Word delta needs an even width, which flic_create guarantees. Only 320x200 uses byte
      // delta.
      picture_type = vga ? kByteDelta : kWordDelta;
      // The limit of pixel_count makes a delta win only when it is smaller than the raw picture.
      picture_size = vga ? encode_byte_delta(pixels, writer->previous_picture, writer->width, writer->height,
                                             writer->work_buffer, pixel_count)
                         : encode_word_delta(pixels, writer->previous_picture, writer->width, writer->height,
                                             writer->work_buffer, pixel_count);
    }
  }
  // Fallback order: delta, then byte run, then a raw copy. The copy needs no encoding and always
  // fits.
  if (picture_size == kGaveUp) {
    picture_type = kByteRun;
    picture_size = encode_byte_run(pixels, writer->width, writer->height, writer->work_buffer, pixel_count);
  }
  if (picture_size == kGaveUp) {
    picture_type = kCopy;
    picture_data = pixels;
    picture_size = pixel_count;
  }

  const bool has_picture = picture_type != 0;
  // The frame header, plus each present sub-chunk's data and its own sub-chunk header.
  const uint64_t frame_size = kFrameHeaderBytes + (palette_size ? palette_size + kSubChunkHeaderBytes : 0) +
                              (has_picture ? picture_size + kSubChunkHeaderBytes : 0);
  // A frame that would push the file past 32 bits sets the error and writes nothing; the previous
  // picture and palette stay as they were.
  if (w->position + frame_size > UINT32_MAX) {
    writer->error = 1;
    return false;
  }
  uint8_t chunk[kFrameHeaderBytes] = {};
  store32(chunk, static_cast<uint32_t>(frame_size));
  store16(chunk + 4, kFrameChunkType);
  // The sub-chunk count: 0 for an unchanged frame with no palette change, up to 2.
  store16(chunk + 6, (palette_size ? 1 : 0) + (has_picture ? 1 : 0));
  QELFilePut(writer->file, chunk, kFrameHeaderBytes);
  uint8_t sub[kSubChunkHeaderBytes];
  if (palette_size) {
    store32(sub, static_cast<uint32_t>(palette_size + kSubChunkHeaderBytes));
    store16(sub + 4, kPalette256);
    QELFilePut(writer->file, sub, kSubChunkHeaderBytes);
    QELFilePut(writer->file, palette_data, static_cast<uint32_t>(palette_size));
    // The palette is remembered only once its sub-chunk has been written, so a null palette never
    // replaces it.
    std::memcpy(writer->previous_palette, palette, kPaletteBytes);
  }
  if (has_picture) {
    store32(sub, static_cast<uint32_t>(picture_size + kSubChunkHeaderBytes));
    store16(sub + 4, picture_type);
    QELFilePut(writer->file, sub, kSubChunkHeaderBytes);
    QELFilePut(writer->file, picture_data, static_cast<uint32_t>(picture_size));
  }
  w->position += frame_size;
  if (first) {
    // A writer closed without frames puts its zero first picture and palette as frame 0.
    if (pixels != writer->first_picture) std::memcpy(writer->first_picture, pixels, pixel_count);
    if (palette && palette != writer->first_palette) std::memcpy(writer->first_palette, palette, kPaletteBytes);
    // This frame's end becomes the header's frame 1 offset at close.
    writer->first_frame_end = static_cast<uint32_t>(w->position);
  }
  // The base for the next frame's delta, updated even when the picture was written raw.
  if (pixels != writer->previous_picture) std::memcpy(writer->previous_picture, pixels, pixel_count);
  ++writer->frames_written;
  return !write_failed(writer);
}

}  // namespace

QELOFlic* flic_create(const FileOps& ops, const char* name, uint32_t width, uint32_t height, int32_t frame_time_code) {
  // Odd widths are refused because encode_word_delta handles even widths only.
  if (!name || width == 0 || height == 0 || width % 2 != 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const uint32_t pixels = width * height;
  auto* w = static_cast<Writer*>(utilmalloc(sizeof(Writer)));
  if (!w) return nullptr;
  std::memset(w, 0, sizeof *w);
  QELOFlic& r = w->record;
  r.width = width;
  r.height = height;
  r.previous_picture = static_cast<uint8_t*>(utilmalloc(pixels));
  r.first_picture = static_cast<uint8_t*>(utilmalloc(pixels));
  r.work_buffer = static_cast<uint8_t*>(utilmalloc(pixels));
  if (!r.previous_picture || !r.first_picture || !r.work_buffer) {
    release(w);
    return nullptr;
  }
  // Both pictures start at zero, so frame 0's delta base and the default closing picture are a
  // zero picture.
  std::memset(r.first_picture, 0, pixels);
  std::memset(r.previous_picture, 0, pixels);
  // ".flc" is appended only when the name has no extension.
  const std::string file_name = find_extension(name, platform_path_ops()) ? std::string(name) : std::string(name) + ".flc";
  r.file = bit_file_create(ops, kReadBufferBytes, file_name.c_str(), false);
  if (!r.file) {
    release(w);
    return nullptr;
  }
  fill_header(w->header, width, height, frame_time_code);
  // The header is written as a placeholder here and completed by flic_close_writer.
  QELFilePut(r.file, w->header, kHeaderBytes);
  w->position = kHeaderBytes;
  return &r;
}

bool flic_put_next(QELOFlic* writer, const uint8_t* pixels, const uint8_t* palette) {
  if (!writer || !pixels) return false;
  Writer* w = whole(writer);
  if (writer->error) return false;
  // The frame limit is checked before anything is written. The error it sets stops every later
  // call at the check above.
  if (w->frames_put >= kMaxFrames) {
    writer->error = 1;
    return false;
  }
  if (!put_frame(writer, pixels, palette)) return false;
  // Counts only frames that were written without error.
  ++w->frames_put;
  return true;
}

uint32_t flic_close_writer(QELOFlic* writer) {
  if (!writer) return 0;
  Writer* w = whole(writer);
  // The closing frame leads from the last picture back to frame 0; it is written even after the
  // writer stopped taking frames, unless the file itself failed.
  if (!writer->file->write_failed) put_frame(writer, writer->first_picture, writer->first_palette);
  // Flushed so the buffered frames reach the file before the seek back to the header.
  QELFileFlush(writer->file, 0);
  // Includes the closing frame when it was written, but not a frame refused for overflow.
  const uint32_t size = static_cast<uint32_t>(w->position);
  store32(w->header + kHeaderFileSize, size);
  store16(w->header + kHeaderFrames, w->frames_put);  // frames written - 1: the closing frame not counted
  store32(w->header + kHeaderFrame1Offset, writer->first_frame_end);
  QELFileSetPos(writer->file, 0);
  QELFilePut(writer->file, w->header, kHeaderBytes);
  QELFileFlush(writer->file, 0);
  QELFileClose(writer->file);
  // Frees the writer; the pointer must not be used after close.
  release(w);
  return size;
}

}  // namespace vidkit::flic

using namespace vidkit;

QELOFlic* VIDKIT_API QELOFlicCreate(const char* name, uint32_t width, uint32_t height, int32_t frame_time_code) {
  return flic::flic_create(platform_file_ops(), name, width, height, frame_time_code);
}

int32_t VIDKIT_API QELOFlicPutNext(QELOFlic* writer, const uint8_t* pixels, const uint8_t* palette) {
  return flic::flic_put_next(writer, pixels, palette) ? 1 : 0;
}

uint32_t VIDKIT_API QELOFlicClose(QELOFlic* writer) { return flic::flic_close_writer(writer); }
