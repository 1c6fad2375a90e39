/*
 * Writes a PCM wave file in three steps. create writes a 44-byte RIFF header with placeholder
 * lengths, put appends sample data and counts its bytes, and finish seeks back to patch both
 * lengths and reports whether any write failed. The destructor closes a file that was never
 * finished, leaving its placeholder lengths.
 */
#include "tools/vidconv/wave_file_writer.h"

namespace vidconv {

namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kRiffLengthAt = 4;
constexpr uint32_t kDataLengthAt = 40;
// The RIFF length word counts everything after itself: 36 header bytes and the data.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

void put_tag(QELFile* file, const char (&tag)[5]) { QELFilePut(file, tag, 4); }

}  // namespace

WaveFileWriter::~WaveFileWriter() {
  if (file_) QELFileClose(file_);
}

bool WaveFileWriter::create(const std::string& name, uint32_t rate, uint32_t bits, uint32_t channels) {
  file_ = QELFileCreate(65536, name.c_str());
  if (!file_) return false;
  // Bytes per sample frame: two channels of 16 bits give 4. The byte-rate field then holds rate ×
  // block, such as 176400 at 44100 Hz.
  const uint32_t block = channels * bits / 8;
  put_tag(file_, "RIFF");
  QELFilePut32(file_, kHeaderBytes - 8);
  put_tag(file_, "WAVE");
  put_tag(file_, "fmt ");
  QELFilePut32(file_, 16);
  QELFilePut16(file_, 1);  // PCM
  QELFilePut16(file_, channels);
  QELFilePut32(file_, rate);
  QELFilePut32(file_, rate * block);
  QELFilePut16(file_, block);
  QELFilePut16(file_, bits);
  put_tag(file_, "data");
  QELFilePut32(file_, 0);
  return true;
}

bool WaveFileWriter::put(const void* data, uint32_t bytes) {
  // Refuses, writing nothing, when the data would pass what the 32-bit RIFF length can count.
  if (!file_ || data_bytes_ + bytes > kMaxDataBytes) return false;
  QELFilePut(file_, data, bytes);
  data_bytes_ += bytes;
  return true;
}

bool WaveFileWriter::finish() {
  if (!file_) return false;
  QELFileSetPos(file_, kRiffLengthAt);
  QELFilePut32(file_, static_cast<uint32_t>(kHeaderBytes - 8 + data_bytes_));
  QELFileSetPos(file_, kDataLengthAt);
  QELFilePut32(file_, static_cast<uint32_t>(data_bytes_));
  QELFileFlush(file_, 0);
  // Read before the close, since file_ is not used after QELFileClose.
  const bool written = file_->write_failed == 0;
  QELFileClose(file_);
  file_ = nullptr;
  return written;
}

}  // namespace vidconv
