// Writes RLA images: the header fields the reader checks, a line table and per line the
// channels' run-length data, coded with runs and literals; any field can be set wrong.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rla_test {

// Run-length codes for values: runs of 3 or more as runs, the rest as literals.
inline std::vector<uint8_t> run_length(const std::vector<uint8_t>& values) {
  std::vector<uint8_t> codes;
  size_t i = 0;
  while (i < values.size()) {
    size_t run = 1;
    while (i + run < values.size() && values[i + run] == values[i] && run < 128) ++run;
    if (run >= 3) {
      codes.push_back(uint8_t(run - 1));
      codes.push_back(values[i]);
      i += run;
      continue;
    }
    size_t literal = 0;
    while (i + literal < values.size() && literal < 128) {
      const size_t at = i + literal;
      if (at + 2 < values.size() && values[at] == values[at + 1] && values[at] == values[at + 2]) break;
      ++literal;
    }
    codes.push_back(uint8_t(-int(literal)));
    codes.insert(codes.end(), values.begin() + long(i), values.begin() + long(i + literal));
    i += literal;
  }
  return codes;
}

struct RlaHeader {
  int16_t left = 0, right = 0, bottom = 0, top = 0;
  uint16_t colour_channels = 3, matte_channels = 0, colour_bits = 8, matte_bits = 8;
  int16_t revision = -2;
  std::string program;
};

// A channel as stored: its byte count, then its codes.
inline std::vector<uint8_t> channel(const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> bytes = {uint8_t(codes.size() >> 8), uint8_t(codes.size())};
  bytes.insert(bytes.end(), codes.begin(), codes.end());
  return bytes;
}

inline void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
  bytes[at] = uint8_t(v >> 8);
  bytes[at + 1] = uint8_t(v);
}

// lines[i] is the stored data of line table entry i (its channels one after another). Offsets
// of null lines can be given in `offsets` instead (a value other than 0 replaces the computed).
inline std::vector<uint8_t> build_rla(const RlaHeader& header, int32_t height, const std::vector<std::vector<uint8_t>>& lines,
                                      const std::vector<uint32_t>& offsets = {}) {
  std::vector<uint8_t> bytes(740 + 4 * size_t(height), 0);
  put16(bytes, 8, uint16_t(header.left));
  put16(bytes, 10, uint16_t(header.right));
  put16(bytes, 12, uint16_t(header.bottom));
  put16(bytes, 14, uint16_t(header.top));
  put16(bytes, 20, header.colour_channels);
  put16(bytes, 22, header.matte_channels);
  put16(bytes, 26, uint16_t(header.revision));
  std::memcpy(bytes.data() + 400, header.program.data(), std::min<size_t>(header.program.size(), 64));
  put16(bytes, 658, header.colour_bits);
  put16(bytes, 662, header.matte_bits);
  for (int32_t i = 0; i < height; ++i) {
    uint32_t offset = uint32_t(bytes.size());
    if (size_t(i) < offsets.size() && offsets[size_t(i)] != 0) offset = offsets[size_t(i)];
    for (int b = 0; b < 4; ++b) bytes[740 + 4 * size_t(i) + size_t(b)] = uint8_t(offset >> (24 - 8 * b));
    if (size_t(i) < lines.size()) bytes.insert(bytes.end(), lines[size_t(i)].begin(), lines[size_t(i)].end());
  }
  return bytes;
}

// One line of colour channels (and a matte when given), each run-length coded.
inline std::vector<uint8_t> colour_line(const std::vector<uint8_t>& red, const std::vector<uint8_t>& green,
                                        const std::vector<uint8_t>& blue, const std::vector<uint8_t>& matte = {}) {
  std::vector<uint8_t> line;
  for (const auto* values : {&red, &green, &blue, &matte}) {
    if (values == &matte && matte.empty()) break;
    const auto stored = channel(run_length(*values));
    line.insert(line.end(), stored.begin(), stored.end());
  }
  return line;
}

// The byte planes of 32-bit values, most significant plane first, each a channel.
inline std::vector<uint8_t> word_planes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> line;
  for (int plane = 0; plane < 4; ++plane) {
    std::vector<uint8_t> values;
    for (uint32_t w : words) values.push_back(uint8_t(w >> (24 - 8 * plane)));
    const auto stored = channel(run_length(values));
    line.insert(line.end(), stored.begin(), stored.end());
  }
  return line;
}

inline uint32_t float_bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

}  // namespace rla_test
