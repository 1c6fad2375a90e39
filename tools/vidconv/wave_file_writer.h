// PCM wave files written through the library's bit file (QELFile): RIFF, "fmt " with tag 1 and
// the sound's channels, rate, block alignment and bits, then "data". The sound streams into the
// file; the two length words are filled in when it is finished.
#pragma once

#include <cstdint>
#include <string>

#include "vidkit/vidkit.h"

namespace vidconv {

class WaveFileWriter {
 public:
  WaveFileWriter() = default;
  WaveFileWriter(const WaveFileWriter&) = delete;
  WaveFileWriter& operator=(const WaveFileWriter&) = delete;
  ~WaveFileWriter();  // closes an unfinished file as it stands

  // Creates the file with its header; false when it cannot be created.
  bool create(const std::string& name, uint32_t rate, uint32_t bits, uint32_t channels);
  // Appends sound bytes; false when the file would pass the 4 GB a wave file can describe.
  bool put(const void* data, uint32_t bytes);
  // Writes the lengths and closes; false when any write failed.
  bool finish();

  uint64_t data_bytes() const { return data_bytes_; }

 private:
  QELFile* file_ = nullptr;
  uint64_t data_bytes_ = 0;
};

}  // namespace vidconv
