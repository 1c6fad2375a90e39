/*
 * Parses one block of a plane: the block type comes from the type byte stream, and the type
 * decides which further stream bytes (offsets, colours, run lengths, pattern bytes, DC words) and
 * which fields of the bit reader are taken. Coefficients and residues are decoded by handing a
 * reader object to walk_coefficient_list, which calls its begin_pass, entry_bit, defer_bit,
 * give_value and related hooks. Each reader works on its own copy of the bit reader, which the
 * caller copies back after the walk. parse_block fails when a stream runs dry, an offset points
 * outside the plane, runs overfill the 64 pixels or the bit reader is overrun.
 */
#include "decoder/video/block_parser.h"

#include <cstring>

#include "decoder/video/coefficient_list.h"

// The coefficient walks are inlined whole into their readers, coder calls included.
#if defined(__GNUC__)
#define ZERVA_FLATTEN __attribute__((flatten))
#else
#define ZERVA_FLATTEN
#endif

namespace zerva::video {
namespace {

// The coders hold their own copy of the bit reader, so that it can live in registers through the
// walk (the walk's byte-sized list stores could otherwise alias it); the caller takes it back.
struct CoefficientReader {
  BitReader bits;
  int16_t* coefficients;

  bool begin_pass(int) { return true; }
  bool entry_bit(int, int, int) { return bits.bit(); }
  bool defer_bit(int, int) { return bits.bit(); }
  // Reads pass bits: the pass - 1 magnitude bits and then the sign, which put turns into a value.
  bool give_value(int j, int pass) {
    put(j, pass, bits.read(pass), true);
    return true;
  }
  // A decision bit and, when it says so, the value after it, in one look-ahead: the bits
  // consumed and the value stored are chosen without branching on the bit.
  bool defer_or_value(int j, int pass) {
    // Example at pass 3: four bits are peeked; a low bit of 1 defers and consumes one bit,
    // otherwise bits 1 to 3 are the value field and all four are consumed.
    uint32_t window = bits.peek(pass + 1);
    bool defer = (window & 1) != 0;
    put(j, pass, window >> 1, !defer);
    bits.skip(defer ? 1 : pass + 1);
    return defer;
  }
  // The same look-ahead with the decision inverted: a low bit of 1 means the value follows now.
  bool single_value(int j, int pass) {
    uint32_t window = bits.peek(pass + 1);
    bool now = (window & 1) != 0;
    put(j, pass, window >> 1, now);
    bits.skip(now ? pass + 1 : 1);
    return now;
  }
  // field: the pass - 1 magnitude bits below the leading one, then the sign. A coefficient not
  // given its value yet is still zero, so storing zero instead leaves it as it was.
  void put(int j, int pass, uint32_t field, bool give) {
    // Example at pass 3: top is 4 and field 0b101 gives magnitude 4 + 1 = 5; the sign bit (4) is
    // set, so -5 is stored.
    uint32_t top = 1u << (pass - 1);
    int magnitude = static_cast<int>(top + (field & (top - 1)));
    int value = field & top ? -magnitude : magnitude;
    // kBlockScan maps the list position j to the coefficient's place in the 8x8 block.
    coefficients[kBlockScan[j]] = static_cast<int16_t>(give ? value : 0);
  }
};

// Residues are signed bytes built bit by bit: a pass first sets a coefficient to plus or minus its
// weight, and later passes refine it; limit caps the steps taken.
struct ResidueReader {
  BitReader bits;
  int8_t* residue;
  uint32_t limit;
  uint32_t steps = 0;
  uint8_t nonzero[64] = {};
  int nonzero_count = 0;

  // Counts a step; false once the step numbered limit has been taken.
  bool step() { return steps++ < limit; }

  bool begin_pass(int pass) {
    // The weight of the pass: pass 1 is 1, pass 3 is 4.
    uint8_t mask = static_cast<uint8_t>(1u << (pass - 1));
    // Only coefficients that became non-zero in earlier passes are refined.
    for (int n = 0; n < nonzero_count; ++n) {
      if (!bits.bit()) continue;
      int8_t& v = residue[kBlockScan[nonzero[n]]];
      // Refinement moves the value away from zero by the weight: 4 with mask 2 becomes 6 and -4
      // becomes -6; the arithmetic is done on the unsigned byte and cast back.
      v = static_cast<int8_t>(v < 0 ? static_cast<uint8_t>(v) - mask : static_cast<uint8_t>(v) + mask);
      // Once the limit is reached, false is handed back to the walk.
      if (!step()) return false;
    }
    return true;
  }
  bool entry_bit(int, int, int) { return bits.bit(); }
  bool defer_bit(int, int) { return bits.bit(); }
  bool give_value(int j, int pass) {
    uint8_t mask = static_cast<uint8_t>(1u << (pass - 1));
    // The sign bit picks -mask or +mask, and j is recorded so that later passes refine this
    // coefficient.
    residue[kBlockScan[j]] = static_cast<int8_t>(bits.bit() ? 0u - mask : mask);
    nonzero[nonzero_count++] = static_cast<uint8_t>(j);
    return step();
  }
};

// The offsets are signed bytes, and the reference 8x8 block at the position plus the offset must
// lie wholly inside the plane; for example, x 0 with dx -1 gives -1 and is refused. The sum is
// taken in 64 bits so that it cannot wrap.
bool take_offsets(PlaneStreams& streams, const BlockPosition& at, ParsedBlock* block) {
  const uint8_t* dx = streams.take(kStreamXOffset, 1);
  const uint8_t* dy = streams.take(kStreamYOffset, 1);
  if (!dx || !dy) return false;
  block->dx = static_cast<int8_t>(*dx);
  block->dy = static_cast<int8_t>(*dy);
  int64_t rx = int64_t{at.x} + block->dx, ry = int64_t{at.y} + block->dy;
  return rx >= 0 && ry >= 0 && rx + 8 <= at.width && ry + 8 <= at.height;
}

bool take_colours(PlaneStreams& streams, int n, uint8_t* out) {
  const uint8_t* c = streams.take(kStreamColour, static_cast<uint32_t>(n));
  if (!c) return false;
  std::memcpy(out, c, static_cast<size_t>(n));
  return true;
}

// A pattern index from the bits picks the pixel order, then runs fill the 64 values: each run has
// a same-colour bit, a length byte plus 1 (1 to 256) and either one colour or n colours. A run
// that would pass 64 is refused.
bool parse_run(BitReader& bits, PlaneStreams& streams, ParsedBlock* block) {
  block->run_order = kRunPatterns[bits.read(kRunPatternBits)].data();
  uint8_t* values = block->run_values;
  uint32_t i = 0;
  while (i < 63) {
    bool same = bits.bit();
    const uint8_t* r = streams.take(kStreamRun, 1);
    if (!r) return false;
    uint32_t n = *r + 1u;
    if (i + n > 64) return false;
    if (same) {
      const uint8_t* c = streams.take(kStreamColour, 1);
      if (!c) return false;
      std::memset(values + i, *c, n);
    } else if (!take_colours(streams, static_cast<int>(n), values + i)) {
      return false;
    }
    i += n;
  }
  // When runs stop at 63, the last pixel has no run of its own and takes one colour directly.
  if (i == 63 && !take_colours(streams, 1, values + 63)) return false;
  return true;
}

// The DC comes from its own word stream. With zero passes the block is DC only and the other
// coefficients are not cleared, since only [0] is set. The quantiser is read after the
// coefficients.
bool parse_transform(BitReader& bits, PlaneStreams& streams, int dc_stream, ParsedBlock* block) {
  uint16_t dc;
  if (!streams.take_word(dc_stream, &dc)) return false;
  int passes = static_cast<int>(bits.read(kCoefficientPlaneBits));
  block->dc_only = passes == 0;
  if (passes != 0) {
    std::memset(block->coefficients, 0, sizeof block->coefficients);
    read_coefficient_passes(bits, passes, block->coefficients);
  }
  block->coefficients[0] = static_cast<int16_t>(dc);
  block->quantiser = static_cast<uint8_t>(bits.read(kQuantiserBits));
  return true;
}

bool parse_pattern(PlaneStreams& streams, ParsedBlock* block) {
  // Both stream takes are made before either result is checked.
  const uint8_t* c = streams.take(kStreamColour, 2);
  block->patterns = streams.take(kStreamPattern, 8);
  if (!c || !block->patterns) return false;
  block->colour1 = c[0];
  block->colour2 = c[1];
  return true;
}

// The palette-like kinds shared by whole and scaled blocks.
bool parse_source(BitReader& bits, PlaneStreams& streams, int type, ParsedBlock* block) {
  switch (type) {
    case kBlockRun: return parse_run(bits, streams, block);
    case kBlockIntra: return parse_transform(bits, streams, kStreamIntraDc, block);
    case kBlockFill: {
      const uint8_t* c = streams.take(kStreamColour, 1);
      if (!c) return false;
      block->colour1 = *c;
      return true;
    }
    case kBlockPattern: return parse_pattern(streams, block);
    // The block keeps a pointer into the colour stream; the 64 bytes are not copied.
    case kBlockRaw: return (block->pixels = streams.take(kStreamColour, 64)) != nullptr;
    // The other kinds need no more data and succeed.
    default: return true;
  }
}

}  // namespace

void read_coefficients(BitReader& bits, int16_t* coefficients) {
  read_coefficient_passes(bits, static_cast<int>(bits.read(kCoefficientPlaneBits)), coefficients);
}

ZERVA_FLATTEN void read_coefficient_passes(BitReader& bits, int passes, int16_t* coefficients) {
  CoefficientReader reader{bits, coefficients};
  walk_coefficient_list(kDctListStart, passes, reader);
  bits = reader.bits;
}

ZERVA_FLATTEN void read_residue(BitReader& bits, uint32_t limit, int8_t* residue) {
  std::memset(residue, 0, 64);
  // The field holds the pass count minus one, so a residue always has at least one pass.
  int passes = static_cast<int>(bits.read(kResiduePlaneBits)) + 1;
  ResidueReader reader{bits, residue, limit};
  walk_coefficient_list(kResidueListStart, passes, reader);
  bits = reader.bits;
}

bool parse_block(BitReader& bits, PlaneStreams& streams, const BlockPosition& at, ParsedBlock* block) {
  const uint8_t* type = streams.take(kStreamBlockType, 1);
  if (!type) return false;
  block->type = *type;
  // Cleared here so that only the kinds that take offsets leave them non-zero.
  block->dx = block->dy = 0;
  switch (block->type) {
    case kBlockScaled: {
      // A scaled block needs 16 columns. On an odd row nothing is read and the block is only
      // marked as the odd-row part.
      if (at.x + 16 > at.width) return false;
      if (!at.even_row) {
        block->sub_type = kScaledOddRow;
        break;
      }
      if (at.y + 16 > at.height) return false;
      const uint8_t* sub = streams.take(kStreamSubBlockType, 1);
      if (!sub) return false;
      block->sub_type = *sub;
      if (!parse_source(bits, streams, *sub, block)) return false;
      break;
    }
    case kBlockMotion:
      if (!take_offsets(streams, at, block)) return false;
      break;
    case kBlockResidue:
      if (!take_offsets(streams, at, block)) return false;
      // The step limit is read from the bits before the residue passes.
      read_residue(bits, bits.read(kResidueLimitBits), block->residue);
      break;
    case kBlockInter:
      if (!take_offsets(streams, at, block)) return false;
      if (!parse_transform(bits, streams, kStreamInterDc, block)) return false;
      break;
    case kBlockRun:
    case kBlockIntra:
    case kBlockFill:
    case kBlockPattern:
    case kBlockRaw:
      if (!parse_source(bits, streams, block->type, block)) return false;
      break;
    default: break;
  }
  // Stream shortages fail at once, while reading past the bit data is only caught here, after the
  // whole block has been parsed.
  return !bits.overrun();
}

}  // namespace zerva::video
