// RLA files: header, line table and line data through the bit file.
#include "vidkit/input/rla/rla_reader.h"

#include <cstdint>
#include <new>

#include "vidkit/util/bit_file.h"

namespace vidkit::rla {

namespace {

// Line offsets are 32 bits: data beyond them is never reached by a line's first channel, and a
// line reads at most (5 + 8 planes) channels of 65535 bytes past its offset.
constexpr uint64_t kMostLineData = 0xFFFFFFFFull;

}  // namespace

std::unique_ptr<RlaReader> RlaReader::open(const FileOps& ops, const char* name) {
  QELFile* file = bit_file_open(ops, 0, name, QELFILE_READ_ONLY);
  if (file == nullptr) return nullptr;
  std::unique_ptr<RlaReader> reader(new RlaReader(file));
  uint8_t header[kRlaHeaderBytes];
  if (QELFileGet(file, header, kRlaHeaderBytes) != kRlaHeaderBytes || !parse_rla_header(header, &reader->layout_))
    return nullptr;
  const RlaLayout& layout = reader->layout_;
  const uint64_t size = QELFileSize(file);
  if (size < layout.data_start()) return nullptr;
  reader->data_size_ = size - layout.data_start();
  std::vector<uint8_t> table(layout.line_table_bytes());
  if (QELFileGet(file, table.data(), layout.line_table_bytes()) != layout.line_table_bytes()) return nullptr;
  reader->offsets_.resize(size_t(layout.height));
  for (size_t i = 0; i < reader->offsets_.size(); ++i) {
    const uint8_t* entry = table.data() + 4 * i;
    reader->offsets_[i] = uint32_t{entry[0]} << 24 | uint32_t{entry[1]} << 16 | uint32_t{entry[2]} << 8 | entry[3];
  }
  return reader;
}

RlaReader::~RlaReader() { QELFileClose(file_); }

bool RlaReader::read_line_data(RlaLineData* data) {
  const uint64_t wanted = data_size_ < kMostLineData ? data_size_ : kMostLineData;
  if (wanted >= SIZE_MAX) return false;
  data->bytes.reset(new (std::nothrow) uint8_t[size_t(wanted) + 1]);
  if (!data->bytes) return false;
  QELFileSetPos(file_, layout_.data_start());
  data->size = QELFileGet(file_, data->bytes.get(), static_cast<uint32_t>(wanted));
  return true;
}

}  // namespace vidkit::rla
