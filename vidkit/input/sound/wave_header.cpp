/*
 * Walks a RIFF/WAVE file's chunks from its start. It checks the 12-byte form header, then skips
 * chunks up to "fmt " and takes channels, rate, block alignment and bits from that chunk's first
 * 16 bytes. It then skips on to "data" and leaves the file at that chunk's first byte.
 * walk_wave_header reports one of three outcomes, read_wave_header narrows them to PCM with a
 * usable rate and frame size, and starts_as_wave checks only the form header.
 */
#include "vidkit/input/sound/wave_header.h"

#include <cstring>

#include "vidkit/util/bit_file.h"

namespace vidkit::sound {
namespace {

constexpr uint32_t kPcmTag = 1;

bool read_tag(QELFile* file, char tag[4]) { return QELFileGet(file, tag, 4) == 4; }

bool read_riff_wave(QELFile* file) {
  char riff[4], wave[4];
  uint8_t size[4];
  // Seeks to 0 first, so the form test always reads the file's start, wherever an earlier read
  // left the position.
  QELFileSetPos(file, 0);
  return read_tag(file, riff) && QELFileGet(file, size, 4) == 4 && read_tag(file, wave) && std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(wave, "WAVE", 4) == 0;
}

// Moves to the data of the next chunk named `name`, skipping others; its size in *size.
bool find_chunk(QELFile* file, const char* name, uint32_t* size) {
  const uint64_t file_size = QELFileSize(file);
  for (;;) {
    char tag[4];
    uint8_t bytes[4];
    if (!read_tag(file, tag) || QELFileGet(file, bytes, 4) != 4) return false;
    *size = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    if (std::memcmp(tag, name, 4) == 0) return true;
    // A chunk of odd size carries a pad byte: a 7-byte chunk whose data starts at 20 continues at
    // 28. A next chunk that would start past the file's end ends the search.
    const uint64_t next = QELFileGetPos(file) + *size + (*size & 1);
    if (next > file_size) return false;
    QELFileSetPos(file, next);
  }
}

}  // namespace

bool starts_as_wave(QELFile* file) { return file != nullptr && read_riff_wave(file); }

WaveHeaderStatus walk_wave_header(QELFile* file, WaveFormat* format, uint32_t* tag) {
  *format = WaveFormat{};
  *tag = 0;
  if (file == nullptr || !read_riff_wave(file)) return WaveHeaderStatus::kNotWave;
  uint32_t size = 0;
  // The 16 bytes read below must exist, so a shorter fmt chunk counts as no wave at all.
  if (!find_chunk(file, "fmt ", &size) || size < 16) return WaveHeaderStatus::kNotWave;
  const uint64_t fmt_start = QELFileGetPos(file);
  uint8_t fmt[16];
  if (QELFileGet(file, fmt, 16) != 16) return WaveHeaderStatus::kNotWave;
  auto u16 = [&](int at) { return uint32_t{fmt[at]} | uint32_t{fmt[at + 1]} << 8; };
  auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  *tag = u16(0);
  format->channels = u16(2);
  format->rate = u32(4);
  format->block_alignment = u16(12);
  format->bits = u16(14);
  // Skips whatever the fmt chunk holds beyond 16 bytes, with its pad byte, before the search for
  // data.
  QELFileSetPos(file, fmt_start + size + (size & 1));
  if (!find_chunk(file, "data", &size)) return WaveHeaderStatus::kNotWave;
  format->data_start = QELFileGetPos(file);
  const uint64_t file_size = QELFileSize(file);
  // A data size larger than what follows is cut to the file: 1000 declared bytes after data at 44
  // in a 544-byte file give 500.
  format->data_bytes = file_size > format->data_start ? file_size - format->data_start : 0;
  if (size < format->data_bytes) format->data_bytes = size;
  return *tag == kPcmTag ? WaveHeaderStatus::kPcm : WaveHeaderStatus::kOtherFormat;
}

bool read_wave_header(QELFile* file, WaveFormat* format) {
  uint32_t tag = 0;
  // Clears the format on each failure, so a caller never sees half-filled fields.
  if (walk_wave_header(file, format, &tag) != WaveHeaderStatus::kPcm || format->rate == 0 ||
      format->frame_bytes() == 0) {
    *format = WaveFormat{};
    return false;
  }
  return true;
}

}  // namespace vidkit::sound
