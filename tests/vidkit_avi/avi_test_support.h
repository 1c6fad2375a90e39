// Helpers of the AVI layer's tests: small RLE encoders, a RIFF builder for hand-made files,
// picture generators and a reader of whole streams.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/avi/avi_file.h"

namespace avi_test {

using namespace vidkit::avi;

// Writes v little-endian, low byte first: 0x1234 appends 0x34 then 0x12. RIFF, the bitmap header
// and the wave format all store numbers this way.
inline void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Reads four bytes at p as a little-endian number, the inverse of put32 and set32. The caller must
// ensure four bytes are readable.
inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Overwrites four bytes in place, little-endian. Used to patch a size field after the bytes exist.
// `at + 3` must lie inside bytes.
inline void set32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t fourcc(const char* s) { return make_fourcc(s[0], s[1], s[2], s[3]); }

// Finds the first chunk `id` at or after `from`; npos when none.
inline size_t find_id(const std::vector<uint8_t>& bytes, const char* id, size_t from = 0) {
  // Tries every byte offset, not just chunk boundaries, so an id that appears inside chunk data or
  // pixels also matches.
  for (size_t i = from; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, id, 4) == 0) return i;
  return std::string::npos;
}
inline size_t count_id(const std::vector<uint8_t>& bytes, const char* id) {
  size_t n = 0;
  // Resumes 4 bytes past each match, so matches that overlap an earlier one by fewer than 4 bytes
  // are not counted.
  for (size_t at = find_id(bytes, id); at != std::string::npos; at = find_id(bytes, id, at + 4)) ++n;
  return n;
}

// A RIFF tree built bottom-up.
struct Riff {
  // Lays out id, a 32-bit size and the data, then one zero pad byte when the data length is odd,
  // so the next chunk starts on an even offset. For example, 5 data bytes make 14 bytes in all
  // with a size field of 5. A non-negative stored_size is written in place of the true length, so
  // tests can build chunks whose declared size disagrees with their contents.
  static std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& data, int64_t stored_size = -1) {
    std::vector<uint8_t> out(8 + data.size() + (data.size() & 1), 0);
    std::memcpy(out.data(), id, 4);
    set32(out, 4, stored_size < 0 ? uint32_t(data.size()) : uint32_t(stored_size));
    if (!data.empty()) std::memcpy(out.data() + 8, data.data(), data.size());
    return out;
  }
  // The list's data is the four-byte type followed by each part as given. Parts made by chunk are
  // already padded, so the size is 4 plus the sum of their lengths, and chunk adds the outer
  // header.
  static std::vector<uint8_t> list(const char* outer, const char* type, const std::vector<std::vector<uint8_t>>& parts) {
    size_t size = 4;
    for (const auto& part : parts) size += part.size();
    std::vector<uint8_t> data(size);
    std::memcpy(data.data(), type, 4);
    size_t at = 4;
    for (const auto& part : parts) {
      if (!part.empty()) std::memcpy(data.data() + at, part.data(), part.size());
      at += part.size();
    }
    return chunk(outer, data);
  }
};

// Builds a 40-byte bitmap info header: size 40, width, height, one plane, bits, compression, then
// zero image size and resolutions. The colours-used field is the table length, except for
// kBiBitfields, where it is 0 and the table holds the masks. The colours-important field is 0, and
// the table follows the header.
inline std::vector<uint8_t> bitmap_header(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                          const std::vector<uint32_t>& table) {
  std::vector<uint8_t> out;
  put32(out, 40);
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  put16(out, 1);
  put16(out, bits);
  put32(out, compression);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // With 16 colours this writes 16, and packed_pixels later relies on that field to find where the
  // pixels begin.
  put32(out, compression == kBiBitfields ? 0 : uint32_t(table.size()));
  put32(out, 0);
  for (uint32_t c : table) put32(out, c);
  return out;
}

// Fields in stream-header order: type, handler, three zero words, scale before rate (the reverse
// of the parameter order), a zero start, length, a zero buffer size, quality, sample size, and a
// frame rectangle of 0, 0, width, height as 16-bit values.
inline std::vector<uint8_t> stream_header(const char* type, const char* handler, uint32_t rate, uint32_t scale,
                                          uint32_t length, uint32_t sample_size, int16_t width, int16_t height) {
  std::vector<uint8_t> out;
  put32(out, fourcc(type));
  put32(out, fourcc(handler));
  for (int i = 0; i < 3; ++i) put32(out, 0);  // flags, priority and language, initial frames
  put32(out, scale);
  put32(out, rate);
  put32(out, 0);
  put32(out, length);
  put32(out, 0);
  // All ones in the quality field, i.e. -1 read as signed.
  put32(out, UINT32_MAX);
  put32(out, sample_size);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(width));
  put16(out, uint16_t(height));
  return out;
}

// Main-header order: the time-per-frame word, zero byte rate and padding, flags, total frames,
// zero initial frames, stream count, zero buffer size, width, height and four zero reserved words.
inline std::vector<uint8_t> main_header(uint32_t frames, uint32_t streams, uint32_t width, uint32_t height,
                                        uint32_t flags) {
  std::vector<uint8_t> out;
  put32(out, 66666);
  put32(out, 0);
  put32(out, 0);
  put32(out, flags);
  put32(out, frames);
  put32(out, 0);
  put32(out, streams);
  put32(out, 0);
  put32(out, width);
  put32(out, height);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  return out;
}

// Block align is channels times bits / 8, and the byte rate is rate times block: for 2 channels at
// 16 bits and 44100 Hz, block is 4 and the byte rate 176400.
inline std::vector<uint8_t> pcm_format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> out;
  uint16_t block = uint16_t(channels * bits / 8);
  put16(out, tag);
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * block);
  put16(out, block);
  put16(out, bits);
  return out;
}

// RLE8 coding of one picture (rows bottom-up, `stride` bytes apart). With a previous picture,
// unchanged stretches are skipped with move codes (a delta frame).
inline std::vector<uint8_t> encode_rle8(const uint8_t* pixels, int width, int height, size_t stride,
                                        const uint8_t* previous = nullptr) {
  std::vector<uint8_t> out;
  // The position the encoder's output has moved a decoder to so far, which drives the choice of
  // escape codes.
  int at_x = 0, at_y = 0;      // where the decoder stands
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    const uint8_t* old = previous ? previous + size_t(y) * stride : nullptr;
    int x = 0;
    while (x < width) {
      // In a delta frame, pixels equal to the previous picture emit nothing and are reached later
      // by a move.
      if (old && row[x] == old[x]) {
        ++x;
        continue;
      }
      // Move the decoder to (x, y).
      while (at_y < y) {
        // A move (0, 2, dx, dy) only goes right and down, at most 255 each way. When the target
        // lies left of the decoder or too far, end-of-row codes step down to column 0 first.
        // Example: from (10, 3) to (4, 5), one end-of-row reaches (0, 4), then a move of (4, 1).
        // In a key frame this loop writes each row's end-of-row, because at_x is width when the
        // next row starts.
        if (x >= at_x && y - at_y <= 255 && x - at_x <= 255) break;
        out.push_back(0), out.push_back(0);  // end of row
        at_x = 0, ++at_y;
      }
      while (at_y < y || at_x < x) {
        // Long gaps are split into steps of at most 255.
        int dx = std::min(x - at_x, 255), dy = std::min(y - at_y, 255);
        out.push_back(0), out.push_back(2), out.push_back(uint8_t(dx)), out.push_back(uint8_t(dy));
        at_x += dx, at_y += dy;
      }
      // A run when the next pixels repeat, else a literal (at least 3 bytes).
      int run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
      // A literal carries at least 3 pixels, so the last one or two pixels of a row are always
      // written as runs. A repeat of 3 or more also becomes a run of count and value.
      if (run >= 3 || width - x < 3) {
        run = std::min(run, width - x);
        out.push_back(uint8_t(run)), out.push_back(row[x]);
      } else {
        int n = 0;
        // The first 3 pixels always go into the literal; after that it stops before any three
        // equal pixels, so they start a run. Example: 1 2 3 4 4 4 gives literal 0 3 1 2 3 and a
        // pad byte, then run 3 4.
        while (x + n < width && n < 255 && (n < 3 || !(x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])))
          ++n;
        out.push_back(0), out.push_back(uint8_t(n));
        out.insert(out.end(), row + x, row + x + n);
        // Literal data must end on an even byte, so an odd count gets a zero pad byte.
        if (n & 1) out.push_back(0);
        run = n;
      }
      x += run;
      at_x = x;
    }
  }
  // End of bitmap. The last row gets no end-of-row before it.
  out.push_back(0), out.push_back(1);
  return out;
}

// RLE4 coding: runs of alternating nibble pairs; literals of nibbles.
inline uint8_t nibble(const uint8_t* row, int x) { return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4; }
inline std::vector<uint8_t> encode_rle4(const uint8_t* pixels, int width, int height, size_t stride) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    int x = 0;
    while (x < width) {
      int run = 1;  // pixels matching the alternating pair of x and x + 1
      while (x + run < width && run < 255 && nibble(row, x + run) == nibble(row, x + (run & 1))) ++run;
      if (run >= 4 || width - x < 3) {
        run = std::min(run, width - x);
        // The run's byte holds the first pixel high and the second low, with 0 when the row has
        // only one pixel left.
        uint8_t pair = uint8_t(nibble(row, x) << 4 | (x + 1 < width ? nibble(row, x + 1) : 0));
        out.push_back(uint8_t(run)), out.push_back(pair);
      } else {
        // Literal lengths cycle from 3 to 7 with row and column, so both odd and even nibble
        // counts, and byte counts that need padding, are produced. Stretches that could be runs
        // are not looked for here.
        int n = std::min(width - x, 3 + int((y * 7 + x) % 5));  // odd and even literal lengths
        std::vector<uint8_t> bytes((n + 1) / 2, 0);
        for (int k = 0; k < n; ++k) bytes[k >> 1] |= uint8_t(nibble(row, x + k) << ((k & 1) ? 0 : 4));
        out.push_back(0), out.push_back(uint8_t(n));
        out.insert(out.end(), bytes.begin(), bytes.end());
        if (bytes.size() & 1) out.push_back(0);
        run = n;
      }
      x += run;
    }
    // Every row, including the last, ends with end-of-row before the final end-of-bitmap.
    out.push_back(0), out.push_back(0);
  }
  out.push_back(0), out.push_back(1);
  return out;
}

// A picture of `bits` per pixel with random blocks, so runs and literals both occur.
inline std::vector<uint8_t> random_picture(std::mt19937& random, int width, int height, int bits, size_t stride,
                                           int colours = 256) {
  // Zero-filled, so row padding past width stays 0, and the OR packing below starts from clear
  // bits.
  std::vector<uint8_t> out(stride * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.data() + size_t(y) * stride;
    if (bits < 8) {
      int per_byte = 8 / bits;
      int mask = (1 << bits) - 1;
      for (int x = 0; x < width; ++x) {
        // Groups of three columns, on a pattern shifted by row, take random values; the rest take
        // x / 5, giving repeats for runs. colours is not used at these depths.
        int value = (x / 3 + y) % 4 == 0 ? int(random()) & mask : (x / 5) & mask;
        // Pixels pack most significant first: at 4 bits, even x lands in the high nibble, matching
        // nibble().
        int shift = (per_byte - 1 - x % per_byte) * bits;
        row[x / per_byte] |= uint8_t(value << shift);
      }
    } else {
      size_t bytes = size_t(width) * bits / 8;
      for (size_t i = 0; i < bytes; ++i)
        row[i] = (i / 7 + size_t(y)) % 3 == 0 ? uint8_t(random() % unsigned(colours)) : uint8_t((i / 4) % unsigned(colours));
    }
  }
  return out;
}

inline std::vector<uint32_t> random_palette(std::mt19937& random, int count) {
  std::vector<uint32_t> out(static_cast<size_t>(count));
  // Keeps 24 bits of colour, so the top byte of each entry is 0.
  for (uint32_t& c : out) c = random() & 0xFFFFFF;
  return out;
}

inline BitmapFormat make_format(int32_t width, int32_t height, uint16_t bits, uint32_t compression = kBiRgb,
                                const std::vector<uint32_t>& table = {}) {
  BitmapFormat format;
  format.width = width;
  format.height = height;
  format.bit_count = bits;
  format.compression = compression;
  // colour_count records the full table length, but only the first 256 entries are copied into
  // colours.
  format.colour_count = uint32_t(table.size());
  for (size_t i = 0; i < table.size() && i < 256; ++i) format.colours[i] = table[i];
  return format;
}

// The pixel rows of a packed bitmap from the frame reader.
inline std::vector<uint8_t> packed_pixels(const uint8_t* packed, size_t size) {
  // Offset 32 is the colours-used field of the 40-byte header, as bitmap_header lays it out. The
  // pixels begin after the header and that many 4-byte entries: 16 colours put them at 104.
  uint32_t used = get32(packed + 32);
  size_t offset = 40 + 4 * size_t(used);
  return std::vector<uint8_t>(packed + offset, packed + size);
}
inline std::vector<uint32_t> packed_colours(const uint8_t* packed, uint32_t count) {
  std::vector<uint32_t> out;
  // Entries start right after the 40-byte header. count is the caller's, not the header's.
  for (uint32_t i = 0; i < count; ++i) out.push_back(get32(packed + 40 + 4 * i));
  return out;
}

}  // namespace avi_test
