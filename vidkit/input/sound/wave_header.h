// Wave files: the RIFF/WAVE chunk walk to the "fmt " and "data" chunks. Shared by the sound
// reader and the frame reader's sound-only input.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::sound {

struct WaveFormat {
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t block_alignment = 0;
  uint32_t bits = 0;
  uint64_t data_start = 0;  // file offset of the first sample
  uint64_t data_bytes = 0;  // the "data" chunk's size, cut to what the file holds

  // Bytes of one sample frame (every channel once).
  uint32_t frame_bytes() const { return channels * ((bits + 7) / 8); }
};

// Reads the header from the file's start: "RIFF", a size, "WAVE", then chunks (sizes rounded up
// to even when skipped) up to "fmt " with tag 1 (PCM), then on to "data". The file is left at
// the first sample. False when the file is not a PCM wave file, or its rate or sample frame
// size is 0.
bool read_wave_header(QELFile* file, WaveFormat* format);

enum class WaveHeaderStatus {
  kPcm,          // tag 1; the format as stored (the caller checks rate, bits and channels)
  kNotWave,      // no RIFF/WAVE form, or no "fmt " or "data" chunk
  kOtherFormat,  // a wave file whose "fmt " tag (in *tag) is not PCM
};
// The same walk, telling a wave file of another format from a file that is no wave file. The
// format fields are filled as stored whatever the tag.
WaveHeaderStatus walk_wave_header(QELFile* file, WaveFormat* format, uint32_t* tag);

// Whether the file starts "RIFF", any 4 bytes, "WAVE" (the frame reader's wave test).
bool starts_as_wave(QELFile* file);

}  // namespace vidkit::sound
