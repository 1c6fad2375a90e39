// The plane's entropy side: code descriptions and the nine value streams, refilled at the start
// of each block row. The block parser takes values from here; nothing here touches pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/video/bit_reader.h"
#include "decoder/video/video_format.h"

namespace zerva {
struct VideoStreams;
}

namespace zerva::video {

struct CodeDescription {
  const uint8_t* lookup;
  uint8_t order[kSymbols];
};

// Reads one description. A corrupt explicit list may repeat symbols; every entry is still 0-15.
void read_code_description(BitReader& bits, CodeDescription* description);

inline uint32_t decode_symbol(BitReader& bits, const CodeDescription& code) {
  uint8_t entry = code.lookup[bits.peek(kLongestCodeword)];
  bits.skip(entry >> 4);
  return code.order[entry & 15];
}

struct ValueStream {
  uint8_t* bytes;     // 8-bit streams
  uint16_t* words;    // DC streams
  uint32_t capacity;  // values
  uint32_t read;
  uint32_t end;
  bool closed;

  uint32_t available() const { return end - read; }
};

class PlaneStreams {
 public:
  // fold_colours: versions f, g and h store colour values folded around 128.
  PlaneStreams(VideoStreams* buffers, uint32_t plane_width, bool fold_colours);

  // Reads the plane's code descriptions.
  void read_codes(BitReader& bits);

  // Refills every empty stream. False on corrupt data: a count beyond a buffer's capacity or a
  // block-type run passing the count.
  bool refill(BitReader& bits);

  // The next n values, or null when the stream holds fewer (a corrupt stream).
  const uint8_t* take(int stream, uint32_t n) {
    ValueStream& s = streams_[stream];
    if (s.available() < n) return nullptr;
    const uint8_t* at = s.bytes + s.read;
    s.read += n;
    return at;
  }
  // Takes the values equal to value at the front of a stream, at most max; answers how many.
  uint32_t take_equal(int stream, uint8_t value, uint32_t max) {
    ValueStream& s = streams_[stream];
    const uint32_t limit = s.available() < max ? s.available() : max;
    const uint8_t* at = s.bytes + s.read;
    if (limit == 0 || at[0] != value) return 0;
    uint32_t n = 1;
    // Eight values at a time while they all match.
    const uint64_t all = 0x0101010101010101u * value;
    for (uint64_t word; n + 8 <= limit; n += 8) {
      std::memcpy(&word, at + n, 8);
      if (word != all) break;
    }
    while (n < limit && at[n] == value) ++n;
    s.read += n;
    return n;
  }
  bool take_word(int stream, uint16_t* value) {
    ValueStream& s = streams_[stream];
    if (s.available() < 1) return false;
    *value = s.words[s.read++];
    return true;
  }

  const ValueStream& stream(int index) const { return streams_[index]; }

 private:
  bool refill_types(BitReader& bits, ValueStream& s, const CodeDescription& code, uint32_t count);
  void refill_colours(BitReader& bits, ValueStream& s, uint32_t count);
  void refill_offsets(BitReader& bits, ValueStream& s, const CodeDescription& code, uint32_t count);
  void refill_dc(BitReader& bits, ValueStream& s, bool intra, uint32_t count);
  uint8_t colour_value(BitReader& bits);

  ValueStream streams_[kStreamCount];
  CodeDescription codes_[kCodeSlots];
  int count_widths_[kStreamCount];
  uint32_t high_nibble_ = 0;  // the colour context, kept across refills
  bool fold_colours_;
};

}  // namespace zerva::video
