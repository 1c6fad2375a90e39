/*
 * Reads a plane's code descriptions and then fills its nine value streams from the bit reader.
 * read_code_description turns a 4-bit table number and optional reordering bits into a symbol
 * order, and decode_symbol maps each decoded codeword position through that order. PlaneStreams
 * binds each stream to its caller-owned buffer at construction, and read_codes must run before any
 * refill because refill decodes with codes_. A refill touches only streams that are open and fully
 * consumed, a zero count closes a stream for the rest of the plane, and the colour context
 * high_nibble_ carries over from one refill to the next.
 */
#include "decoder/video/value_streams.h"

#include <cstring>

#include "decoder/video/video_decoder.h"

namespace zerva::video {

// The order starts as the identity, and table 0 keeps it that way. An explicit list gives 1 to 8
// four-bit symbols and then appends the unused ones in ascending order: listed {5, 2} gives 5, 2,
// 0, 1, 3, 4, 6, and so on. With repeated entries, the p < kSymbols bound stops the append at
// sixteen.
void read_code_description(BitReader& bits, CodeDescription* description) {
  uint32_t table = bits.read(4);
  description->lookup = prefix_lookup(static_cast<int>(table));
  uint8_t* order = description->order;
  for (int p = 0; p < kSymbols; ++p) order[p] = static_cast<uint8_t>(p);
  if (table == 0) return;
  if (bits.read(1) == kDescriptionExplicit) {
    int listed = static_cast<int>(bits.read(3)) + 1;
    bool used[kSymbols] = {};
    for (int p = 0; p < listed; ++p) {
      order[p] = static_cast<uint8_t>(bits.read(4));
      used[order[p]] = true;
    }
    int p = listed;
    for (int s = 0; s < kSymbols && p < kSymbols; ++s)
      if (!used[s]) order[p++] = static_cast<uint8_t>(s);
    return;
  }
  // Merge mode: for levels 0 to depth, neighbouring runs of 2^level entries are merged, and one
  // bit per step takes from the second run (1) or the first (0) while both runs have entries. For
  // example, at level 0 the pair 0, 1 with a 1 bit becomes 1, 0. Each level covers all sixteen
  // entries and then replaces the order.
  int depth = static_cast<int>(bits.read(2));
  uint8_t merged[kSymbols];
  for (int level = 0; level <= depth; ++level) {
    int run = 1 << level;
    for (int base = 0; base < kSymbols; base += 2 * run) {
      int a = base, b = base + run, out = base;
      while (a < base + run && b < base + 2 * run) merged[out++] = bits.bit() ? order[b++] : order[a++];
      while (a < base + run) merged[out++] = order[a++];
      while (b < base + 2 * run) merged[out++] = order[b++];
    }
    std::memcpy(order, merged, kSymbols);
  }
}

// 16-bit streams use words and the others use bytes. Every stream starts empty and open, so the
// first refill reads them all.
PlaneStreams::PlaneStreams(VideoStreams* buffers, uint32_t plane_width, bool fold_colours)
    : fold_colours_(fold_colours) {
  for (int i = 0; i < kStreamCount; ++i) {
    ValueStream& s = streams_[i];
    s.bytes = stream_is_16bit(i) ? nullptr : static_cast<uint8_t*>(buffers->buffers[i]);
    s.words = stream_is_16bit(i) ? static_cast<uint16_t*>(buffers->buffers[i]) : nullptr;
    s.capacity = buffers->capacities[i];
    s.read = s.end = 0;
    s.closed = false;
    count_widths_[i] = count_width(i, plane_width);
  }
}

void PlaneStreams::read_codes(BitReader& bits) {
  for (CodeDescription& code : codes_) read_code_description(bits, &code);
}

// Refill order follows the stream index. A stream that still has unread values is skipped, a zero
// count closes it, and a count above capacity rejects the data before anything is written.
bool PlaneStreams::refill(BitReader& bits) {
  for (int i = 0; i < kStreamCount; ++i) {
    ValueStream& s = streams_[i];
    if (s.closed || s.read != s.end) continue;
    uint32_t count = bits.read(count_widths_[i]);
    if (count == 0) {
      s.closed = true;
      continue;
    }
    if (count > s.capacity) return false;
    s.read = 0;
    s.end = count;
    switch (i) {
      case kStreamBlockType:
        if (!refill_types(bits, s, codes_[kCodeBlockType], count)) return false;
        break;
      case kStreamSubBlockType:
        if (!refill_types(bits, s, codes_[kCodeSubBlockType], count)) return false;
        break;
      case kStreamColour: refill_colours(bits, s, count); break;
      case kStreamPattern:
        for (uint32_t n = 0; n < count; ++n) {
          uint32_t low = decode_symbol(bits, codes_[kCodePattern]);
          // Two symbols per pattern byte: the first decoded is the low nibble.
          s.bytes[n] = static_cast<uint8_t>(low | decode_symbol(bits, codes_[kCodePattern]) << 4);
        }
        break;
      case kStreamXOffset: refill_offsets(bits, s, codes_[kCodeXOffset], count); break;
      case kStreamYOffset: refill_offsets(bits, s, codes_[kCodeYOffset], count); break;
      case kStreamIntraDc: refill_dc(bits, s, true, count); break;
      case kStreamInterDc: refill_dc(bits, s, false, count); break;
      case kStreamRun:
        if (bits.bit()) {
          std::memset(s.bytes, static_cast<int>(bits.read(4)), count);
        } else {
          for (uint32_t n = 0; n < count; ++n) s.bytes[n] = static_cast<uint8_t>(decode_symbol(bits, codes_[kCodeRun]));
        }
        break;
    }
    // Checked once per refilled stream, so an overrun stops the refill right after the stream in
    // which it happened.
    if (bits.overrun()) return false;
  }
  return true;
}

// Fill mode stores one 4-bit value count times. Otherwise symbols 0 to 11 are stored and
// remembered, and symbols 12 to 15 repeat the last one 4, 8, 12 or 32 times (0 before any
// literal). For example, with count 10, symbols 7 then 12 give five 7s and n = 5.
bool PlaneStreams::refill_types(BitReader& bits, ValueStream& s, const CodeDescription& code, uint32_t count) {
  if (bits.bit()) {
    std::memset(s.bytes, static_cast<int>(bits.read(4)), count);
    return true;
  }
  uint8_t last = 0;
  for (uint32_t n = 0; n < count;) {
    uint32_t v = decode_symbol(bits, code);
    if (v < kFirstRunCode) {
      s.bytes[n++] = last = static_cast<uint8_t>(v);
      continue;
    }
    uint32_t run = kRunCodeLengths[v - kFirstRunCode];
    // A run longer than the remaining count rejects the data instead of writing past it.
    if (run > count - n) return false;
    std::memset(s.bytes + n, last, run);
    n += run;
    // A stream of zero bits past the packet end would loop here long after the overrun.
    if (bits.overrun()) return false;
  }
  return true;
}

uint8_t PlaneStreams::colour_value(BitReader& bits) {
  // The upper nibble's code is picked by the previous upper nibble (slot 2 + previous), while all
  // low nibbles share one code. When folding is on, 0x85 becomes 128 - 5 = 123.
  uint32_t upper = decode_symbol(bits, codes_[kCodeHighNibble0 + high_nibble_]);
  high_nibble_ = upper;
  uint32_t v = upper << 4 | decode_symbol(bits, codes_[kCodeColourLow]);
  return fold_colours_ ? fold_colour(v) : static_cast<uint8_t>(v);
}

void PlaneStreams::refill_colours(BitReader& bits, ValueStream& s, uint32_t count) {
  if (bits.bit()) {
    // Fill mode decodes a single colour value, so the context moves only once for the whole run.
    std::memset(s.bytes, colour_value(bits), count);
    return;
  }
  for (uint32_t n = 0; n < count; ++n) s.bytes[n] = colour_value(bits);
}

// Values are stored as two's-complement bytes. Fill mode reads a 4-bit magnitude and then a sign
// bit if it is non-zero.
void PlaneStreams::refill_offsets(BitReader& bits, ValueStream& s, const CodeDescription& code, uint32_t count) {
  auto signed_value = [&](uint32_t magnitude) {
    int v = static_cast<int>(magnitude);
    if (v != 0 && bits.bit()) v = -v;
    return static_cast<uint8_t>(static_cast<int8_t>(v));
  };
  if (bits.bit()) {
    std::memset(s.bytes, signed_value(bits.read(4)), count);
    return;
  }
  // The codeword and the sign bit after it in one look-ahead; a zero has no sign bit.
  for (uint32_t n = 0; n < count; ++n) {
    // The low seven bits of the window index the lookup table, and the bit just past the codeword
    // is the sign. For example, length 3 and magnitude 5 with window bit 3 set stores -5 as 251.
    uint32_t window = bits.peek(kLongestCodeword + 1);
    uint8_t entry = code.lookup[window & (kLookupSize - 1)];
    int length = entry >> 4;
    int magnitude = code.order[entry & 15];
    int has_sign = magnitude != 0;
    int negative = static_cast<int>(window >> length) & has_sign;
    bits.skip(length + has_sign);
    s.bytes[n] = static_cast<uint8_t>(negative ? -magnitude : magnitude);
  }
}

// The intra start is an 11-bit unsigned value. The inter start is a 10-bit magnitude followed by a
// sign bit when non-zero, kept as 16-bit two's complement.
void PlaneStreams::refill_dc(BitReader& bits, ValueStream& s, bool intra, uint32_t count) {
  uint16_t v;
  if (intra) {
    v = static_cast<uint16_t>(bits.read(kIntraDcStartBits));
  } else {
    uint32_t m = bits.read(kInterDcStartBits);
    v = static_cast<uint16_t>(m != 0 && bits.bit() ? 0u - m : m);
  }
  s.words[0] = v;
  for (uint32_t n = 1; n < count;) {
    // The values after the first come in groups of at most eight. With count 10, the groups are n
    // = 1 to 8 and then n = 9 alone.
    uint32_t group_end = n + kDcGroup < count ? n + kDcGroup : count;
    int width = static_cast<int>(bits.read(kDcDeltaWidthBits));
    // A width of zero repeats the running value for the whole group and reads no deltas.
    if (width == 0) {
      for (; n < group_end; ++n) s.words[n] = v;
      continue;
    }
    // Each delta and its sign bit (none for a zero) in one look-ahead.
    const uint32_t mask = (1u << width) - 1;
    for (; n < group_end; ++n) {
      uint32_t window = bits.peek(width + 1);
      uint32_t d = window & mask;
      uint32_t has_sign = d != 0;
      uint32_t negative = (window >> width) & has_sign;
      bits.skip(width + static_cast<int>(has_sign));
      // Each delta is read as width bits plus a sign bit and accumulated into the running value,
      // which wraps modulo 65536.
      v = static_cast<uint16_t>(v + (negative ? 0u - d : d));
      s.words[n] = v;
    }
  }
}

}  // namespace zerva::video
