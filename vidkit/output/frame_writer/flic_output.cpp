// FLIC output through the FLIC writer (QELOFlic...): 8-bit frames as wide as the width rounded up
// to 4, the added columns index 0.
#include <cstring>
#include <new>
#include <vector>

#include "vidkit/output/frame_writer/writer_state.h"

namespace vidkit::frame_writer {

inline constexpr const char kFlicFull[] = "The output flic cannot hold more frames.";

struct FlicOutput {
  QELOFlic* flic = nullptr;
  uint32_t stored_width = 0;
  // Zeroed on creation; the padding columns are never written, so they stay index 0.
  std::vector<uint8_t> picture;  // stored_width x height
  bool full_reported = false;
};

void FlicOutputDeleter::operator()(FlicOutput* output) const { delete output; }

namespace {

void put_frame(Writer& writer, const uint8_t* pixels, const uint8_t* palette) {
  OGFile& record = *writer.record;
  FlicOutput& output = *writer.flic;
  for (uint32_t y = 0; y < record.height; ++y)
    std::memcpy(&output.picture[size_t(y) * output.stored_width], pixels + size_t(y) * record.input_row_length,
                record.width);
  // A null palette passes through, and the FLIC writer then writes no palette change.
  if (!QELOFlicPutNext(output.flic, output.picture.data(), palette)) {
    record.error = 1;
    // A writer that failed without a failed write has run out of frames or file size.
    if (!output.flic->file->write_failed && !output.full_reported) {
      output.full_reported = true;
      writer.report(kFlicFull, VIDKIT_ERROR);
    }
  }
  // Advanced even when the frame failed.
  ++record.next_number;
  record.bytes_written = QELFileSize(output.flic->file);
}

uint32_t sound_amount(Writer&, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t put_sound(Writer&, const void*, uint32_t) { return 0; }

uint64_t close(Writer& writer) {
  // The size is the file size the FLIC writer answers; the writer is freed, so both pointers to it
  // are cleared.
  uint64_t size = QELOFlicClose(writer.flic->flic);
  writer.flic->flic = nullptr;
  writer.record->flic_writer = nullptr;
  return size;
}

constexpr OutputKindOps kFlic = {put_frame, sound_amount, put_sound, close};

}  // namespace

bool create_flic(Writer& writer) {
  OGFile& record = *writer.record;
  writer.flic.reset(new (std::nothrow) FlicOutput);
  if (!writer.flic) {
    writer.report(kErrorCreatingFlic, VIDKIT_ERROR);
    return false;
  }
  FlicOutput& output = *writer.flic;
  // Rounded up to a multiple of 4, which is also the even width flic_create needs. Example: 321
  // becomes 324.
  output.stored_width = (record.width + 3) & ~3u;
  // Minus the frame time in 10-microsecond units.
  uint64_t frame_time = uint64_t(100000) * record.rate_denominator / record.rate_numerator;
  // Example: 25/1 fps gives 4000, so the code is -4000, which fill_header turns into a speed of
  // 40.
  int32_t code = frame_time > uint64_t(INT32_MAX) ? -INT32_MAX : -int32_t(frame_time);
  try {
    output.picture.assign(size_t(output.stored_width) * record.height, 0);
  } catch (const std::bad_alloc&) {
    writer.flic.reset();
    writer.report(kErrorCreatingFlic, VIDKIT_ERROR);
    return false;
  }
  // QELOFlicCreate appends ".flc" when the name has no extension.
  output.flic = QELOFlicCreate(writer.output_name.c_str(), output.stored_width, record.height, code);
  if (!output.flic) {
    writer.flic.reset();
    writer.report(kErrorCreatingFlic, VIDKIT_ERROR);
    return false;
  }
  record.flic_writer = output.flic;
  writer.ops = &kFlic;
  return true;
}

}  // namespace vidkit::frame_writer
