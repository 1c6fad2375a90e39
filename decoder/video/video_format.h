// The Zerva video bitstream's constants and tables, shared by the decoder and the writer: the
// sixteen prefix codes, the value streams and their count widths and buffer capacities, block
// types, the block scan, the run patterns and the quantiser weights.
#pragma once

#include <array>
#include <cstdint>

namespace zerva::video {

// Prefix codes: sixteen tables of sixteen codewords each.
constexpr int kCodeTables = 16;
constexpr int kSymbols = 16;
constexpr int kLongestCodeword = 7;
constexpr int kLookupSize = 1 << kLongestCodeword;

struct PrefixCode {
  uint8_t longest;
  uint8_t length[kSymbols];  // codeword length of each position
  uint8_t bits[kSymbols];    // codeword of each position, first bit read in bit 0
};

// Codeword of every position, first bit read on the left.
const PrefixCode& prefix_code(int table);

// One-lookup decoding: indexed by the next kLongestCodeword bits (first bit = bit 0), an entry
// holds the codeword length in its upper four bits and the position in its lower four bits.
const uint8_t* prefix_lookup(int table);

// Code descriptions come first in a plane: block type, sub-block type, sixteen high-nibble codes
// (one per previous upper nibble), the colour stream's low-nibble code, pattern, x offset,
// y offset and run.
enum CodeSlot : int {
  kCodeBlockType = 0,
  kCodeSubBlockType = 1,
  kCodeHighNibble0 = 2,
  kCodeColourLow = 18,
  kCodePattern = 19,
  kCodeXOffset = 20,
  kCodeYOffset = 21,
  kCodeRun = 22,
  kCodeSlots = 23,
};

// Code description kinds: the bit after a non-zero table number.
constexpr uint32_t kDescriptionExplicit = 1;
constexpr uint32_t kDescriptionMerge = 0;
constexpr int kMaxListed = 8;
constexpr int kMaxMergeDepth = 3;

// The nine value streams, in their refill order.
enum Stream : int {
  kStreamBlockType = 0,
  kStreamSubBlockType,
  kStreamColour,
  kStreamPattern,
  kStreamXOffset,
  kStreamYOffset,
  kStreamIntraDc,
  kStreamInterDc,
  kStreamRun,
  kStreamCount,
};

constexpr bool stream_has_fill_mode(int stream) {
  return stream != kStreamPattern && stream != kStreamIntraDc && stream != kStreamInterDc;
}
constexpr bool stream_is_16bit(int stream) {
  return stream == kStreamIntraDc || stream == kStreamInterDc;
}

// Block-type runs: symbols 12 to 15 repeat the last type.
constexpr int kFirstRunCode = 12;
constexpr int kRunCodeLengths[4] = {4, 8, 12, 32};

// DC streams: start values and deltas in groups.
constexpr int kIntraDcStartBits = 11;
constexpr int kInterDcStartBits = 10;
constexpr int kDcGroup = 8;
constexpr int kDcDeltaWidthBits = 4;

constexpr int bit_count(uint32_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Width of a stream's refill count field for a plane of width pixels.
constexpr int count_width(int stream, uint32_t plane_width) {
  uint32_t blocks = plane_width / 8;
  switch (stream) {
    case kStreamSubBlockType: return bit_count(plane_width / 16 + 511);
    case kStreamColour: return bit_count(blocks * 64 + 511);
    case kStreamPattern: return bit_count(blocks * 8 + 511);
    case kStreamRun: return bit_count(blocks * 48 + 511);
    default: return bit_count(blocks + 511);
  }
}

// Stream buffer sizes in bytes, from the reported picture width; in 64 bits, so that a header's
// width can be checked before anything is planned.
constexpr uint64_t stream_buffer_bytes(int stream, uint64_t reported_width) {
  uint64_t w = (reported_width + 15) & ~uint64_t{15};
  uint64_t blocks = w / 8;
  auto round4 = [](uint64_t v) { return v & ~uint64_t{3}; };
  switch (stream) {
    case kStreamSubBlockType: return round4(w / 16 + 515);
    case kStreamColour: return blocks * 64 + 512;
    case kStreamPattern: return blocks * 8 + 512;
    case kStreamIntraDc:
    case kStreamInterDc: return round4(2 * blocks + 1027);
    case kStreamRun: return blocks * 48 + 512;
    default: return round4(blocks + 515);
  }
}

constexpr uint32_t stream_capacity(int stream, uint32_t reported_width) {
  return static_cast<uint32_t>(stream_buffer_bytes(stream, reported_width) / (stream_is_16bit(stream) ? 2 : 1));
}

// All stream buffers of a picture width together.
constexpr uint64_t all_stream_buffer_bytes(uint64_t reported_width) {
  uint64_t bytes = 0;
  for (int s = 0; s < kStreamCount; ++s) bytes += stream_buffer_bytes(s, reported_width);
  return bytes;
}

// Versions f, g and h store colour values folded around 128.
constexpr uint8_t fold_colour(uint32_t v) {
  uint32_t magnitude = v & 0x7F;
  return static_cast<uint8_t>((v & 0x80) ? 128 - magnitude : 128 + magnitude);
}

// Block types.
enum BlockType : uint8_t {
  kBlockSkip = 0,
  kBlockScaled = 1,
  kBlockMotion = 2,
  kBlockRun = 3,
  kBlockResidue = 4,
  kBlockIntra = 5,
  kBlockFill = 6,
  kBlockInter = 7,
  kBlockPattern = 8,
  kBlockRaw = 9,
  kBlockTypes = 10,  // 10 to 15 are undefined: nothing read, nothing changed
};

constexpr bool scaled_sub_type_defined(int sub_type) {
  return sub_type == kBlockRun || sub_type == kBlockIntra || sub_type == kBlockFill ||
         sub_type == kBlockPattern || sub_type == kBlockRaw;
}

// Block-level fields read straight from the bitstream.
constexpr int kRunPatternBits = 4;
constexpr int kResidueLimitBits = 7;
constexpr int kResiduePlaneBits = 3;
constexpr int kCoefficientPlaneBits = 4;
constexpr int kQuantiserBits = 4;
constexpr int kOffsetLimit = 15;

// Coding order to pixel position (row x 8 + column).
extern const std::array<uint8_t, 64> kBlockScan;

// Run block pixel orders.
extern const std::array<std::array<uint8_t, 64>, 16> kRunPatterns;

// Quantisers: 16 scales per kind; weights in pixel order.
extern const std::array<uint8_t, 64> kIntraWeights;
extern const std::array<uint8_t, 64> kInterWeights;
struct QuantiserScale {
  uint32_t numerator, denominator;
};
extern const std::array<QuantiserScale, 16> kQuantiserScales;

using QuantiserTable = std::array<int32_t, 64>;
struct QuantiserTables {
  QuantiserTable intra[16];
  QuantiserTable inter[16];
};
// Built once, on first use.
const QuantiserTables& quantiser_tables();

}  // namespace zerva::video
