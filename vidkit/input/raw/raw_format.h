// Raw frame files: a 20-byte header ("RAWB", frame count, width, height, rate value), then
// records: a 32-bit kind; kind 0 is followed by a 768-byte palette (red, green, blue) and another
// record, kind 1 by width x height bytes of 8-bit pixels (rows of width bytes, no padding) that
// end the frame; any other kind ends the frame with no new pixels. Numbers are little-endian.
#pragma once

#include <cstdint>

namespace vidkit::raw {

inline constexpr char kRawSignature[4] = {'R', 'A', 'W', 'B'};
inline constexpr uint32_t kRawHeaderBytes = 20;
inline constexpr uint32_t kRawPaletteRecord = 0;
inline constexpr uint32_t kRawPixelRecord = 1;
inline constexpr uint32_t kRawPaletteBytes = 768;
inline constexpr int32_t kRawMaxSide = 8192;

struct RawHeader {
  uint32_t frame_count = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rate_value = 0;  // > 0: 100000 / v frames per second; < 0: 1000 / -v; 0: no rate
};

// The header of the first 20 bytes; false when they are not a raw file's (signature, or a width
// or height outside 1 ... 8192).
bool parse_raw_header(const uint8_t* bytes, uint32_t size, RawHeader* header);

// The rate value as a reduced fraction; 0/1 for the value 0.
struct RawRate {
  int32_t numerator = 0;
  int32_t denominator = 1;
};
RawRate raw_rate(int32_t rate_value);

}  // namespace vidkit::raw
