// The frame reader's raw frame files: the file stays open with a 16384-byte buffer; each read
// takes one frame's records into an 8-bit picture whose rows are the width rounded up to 4
// (margin columns 0). The file cannot seek to a frame, so leading frames are read and dropped,
// keeping the palettes met on the way.
#include <cstring>
#include <new>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/raw/raw_reader.h"

namespace vidkit::frames {

namespace {

class RawSource final : public SourceReader {
 public:
  RawSource(std::unique_ptr<raw::RawReader> reader, std::unique_ptr<uint8_t[]> picture, const std::string& name)
      : reader_(std::move(reader)), picture_(std::move(picture)) {
    const raw::RawHeader& header = reader_->header();
    row_step_ = (intptr_t{header.width} + 3) & ~intptr_t{3};
    const raw::RawRate rate = raw::raw_rate(header.rate_value);
    properties_.format_code = GFILE_RAW;
    properties_.opened_name = name;
    properties_.width = header.width;
    properties_.height = header.height;
    properties_.bits = 8;
    properties_.rate_numerator = rate.numerator;
    properties_.rate_denominator = rate.denominator;
    properties_.frame_count = header.frame_count;
  }

  void start_at(uint32_t first_index, SkipProgress& progress) override {
    for (uint32_t i = 0; i < first_index; ++i) {
      // Past the end of a short file every frame repeats the last picture: nothing to read.
      if (reader_->at_end()) break;
      progress.skipping(i);
      read_records();
    }
  }

  ReadOutcome read_frame(SourceFrame* frame) override {
    read_records();
    const raw::RawHeader& header = reader_->header();
    frame->picture = {picture_.get(), row_step_, 8, palette_, header.width, header.height};
    frame->brings_palette = palette_met_ || first_read_;
    frame->palette_changed = false;
    frame->data_size = static_cast<uint32_t>(header.width) * static_cast<uint32_t>(header.height);
    palette_met_ = false;
    first_read_ = false;
    return {};
  }

  void reset() override {
    reader_->rewind();
    std::memset(picture_.get(), 0, picture_bytes());
    std::memset(palette_, 0, sizeof palette_);
    palette_met_ = false;
    first_read_ = true;
  }

 private:
  size_t picture_bytes() const { return static_cast<size_t>(row_step_) * static_cast<size_t>(reader_->header().height); }

  void read_records() {
    if (reader_->read_frame(picture_.get(), row_step_, palette_).palette) palette_met_ = true;
  }

  std::unique_ptr<raw::RawReader> reader_;
  std::unique_ptr<uint8_t[]> picture_;
  intptr_t row_step_ = 0;
  uint8_t palette_[raw::kRawPaletteBytes] = {};
  bool palette_met_ = false;
  bool first_read_ = true;
};

}  // namespace

KindOpen open_raw_kind(const OpenRequest& request) {
  const std::string name = with_extension(request.name, ".raw");
  std::unique_ptr<raw::RawReader> reader = raw::RawReader::open(platform_file_ops(), name.c_str());
  if (!reader) return {};
  const raw::RawHeader& header = reader->header();
  const size_t bytes = ((size_t(header.width) + 3) & ~size_t{3}) * size_t(header.height);
  std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[bytes]());
  if (!picture) return {};
  KindOpen result;
  result.outcome = OpenOutcome::kOpened;
  result.reader = std::make_unique<RawSource>(std::move(reader), std::move(picture), name);
  return result;
}

}  // namespace vidkit::frames
