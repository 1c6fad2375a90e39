// Raw frame files: header checks, rate values and the records of a frame.
#include "vidkit/input/raw/raw_reader.h"

#include <cstring>
#include <numeric>

#include "vidkit/util/bit_file.h"

namespace vidkit::raw {

namespace {

// Built byte by byte, so the result is the same on any host byte order and needs no alignment.
uint32_t little32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

bool parse_raw_header(const uint8_t* bytes, uint32_t size, RawHeader* header) {
  // The size is checked first, so memcmp never reads a buffer shorter than the header.
  if (size < kRawHeaderBytes || std::memcmp(bytes, kRawSignature, 4) != 0) return false;
  RawHeader parsed;
  parsed.frame_count = little32(bytes + 4);
  // The fields are taken as signed: a stored 0xFFFFFFFF becomes -1 and then fails the range check
  // below; frame_count is kept as read.
  parsed.width = static_cast<int32_t>(little32(bytes + 8));
  parsed.height = static_cast<int32_t>(little32(bytes + 12));
  parsed.rate_value = static_cast<int32_t>(little32(bytes + 16));
  if (parsed.width < 1 || parsed.width > kRawMaxSide || parsed.height < 1 || parsed.height > kRawMaxSide) return false;
  *header = parsed;
  return true;
}

// Example: 4000 gives 100000/4000, gcd 4000, so 25/1; -40 gives 1000/40, also 25/1.
RawRate raw_rate(int32_t rate_value) {
  if (rate_value == 0) return {};
  // A positive value is a frame time in 10-microsecond units, a negative one in milliseconds.
  int64_t numerator = rate_value > 0 ? 100000 : 1000;
  // In 64 bits the lowest int32 value negates without overflow; with gcd 8 it reduces to
  // 125/268435456, which fits.
  int64_t denominator = rate_value > 0 ? int64_t{rate_value} : -int64_t{rate_value};
  const int64_t divisor = std::gcd(numerator, denominator);
  return {static_cast<int32_t>(numerator / divisor), static_cast<int32_t>(denominator / divisor)};
}

std::unique_ptr<RawReader> RawReader::open(const FileOps& ops, const char* name) {
  QELFile* file = bit_file_open(ops, kRawFileBuffer, name, QELFILE_READ_ONLY);
  if (file == nullptr) return nullptr;
  // The reader owns the file from here: a failed header read returns null, destroying the reader
  // and closing the file.
  std::unique_ptr<RawReader> reader(new RawReader(file));
  uint8_t bytes[kRawHeaderBytes];
  if (QELFileGet(file, bytes, kRawHeaderBytes) != kRawHeaderBytes ||
      !parse_raw_header(bytes, kRawHeaderBytes, &reader->header_))
    return nullptr;
  return reader;
}

RawReader::~RawReader() { QELFileClose(file_); }

RawFrameRead RawReader::read_frame(uint8_t* picture, intptr_t row_step, uint8_t* palette) {
  RawFrameRead read;
  for (;;) {
    uint8_t kind_bytes[4];
    // A cut kind word ends the frame with whatever flags are already set.
    if (QELFileGet(file_, kind_bytes, 4) != 4) return read;
    const uint32_t kind = little32(kind_bytes);
    if (kind == kRawPaletteRecord) {
      uint8_t colours[kRawPaletteBytes];
      // Read into a local first, so a cut palette leaves the caller's palette as it was.
      if (QELFileGet(file_, colours, kRawPaletteBytes) != kRawPaletteBytes) return read;
      std::memcpy(palette, colours, kRawPaletteBytes);
      read.palette = true;
      // A palette record does not end the frame: the next record is read.
      continue;
    }
    if (kind != kRawPixelRecord) return read;
    const uint32_t width = static_cast<uint32_t>(header_.width);
    for (int32_t y = 0; y < header_.height; ++y) {
      const uint32_t arrived = QELFileGet(file_, picture + intptr_t{y} * row_step, width);
      // Any byte counts, even a part row; a short row means the file ended, so reading stops.
      read.pixels = read.pixels || arrived > 0;
      if (arrived != width) break;
    }
    return read;
  }
}

// Past the 20-byte header, so the next read_frame starts at the first record.
void RawReader::rewind() { QELFileSetPos(file_, kRawHeaderBytes); }

bool RawReader::at_end() const { return QELFileAtEnd(file_) != 0; }

}  // namespace vidkit::raw
