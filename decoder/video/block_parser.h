// Reads one block's values from the value streams and the bitstream into a parsed block. The
// parser checks what reconstruction relies on: reference blocks inside the plane, runs inside
// the block, enough values in the streams, bits inside the packet.
#pragma once

#include <cstdint>

#include "decoder/video/bit_reader.h"
#include "decoder/video/value_streams.h"

namespace zerva::video {

struct ParsedBlock {
  uint8_t type;      // block type 0-15; for scaled blocks see sub_type
  uint8_t sub_type;  // scaled blocks on even rows: the sub-type; kScaledOddRow otherwise
  int8_t dx, dy;
  uint8_t quantiser;
  uint8_t colour1, colour2;
  bool dc_only;      // transform blocks without coefficient data: coefficients 1-63 are not set
  const uint8_t* patterns;  // 8 pattern values
  const uint8_t* pixels;    // raw blocks: 64 colour values in rows
  alignas(16) int16_t coefficients[64];  // pixel order
  alignas(16) int8_t residue[64];        // pixel order
  alignas(16) uint8_t run_values[64];    // run blocks: values in run order
  const uint8_t* run_order;
};

constexpr uint8_t kScaledOddRow = 0xFF;

struct BlockPosition {
  uint32_t x, y;           // pixels
  uint32_t width, height;  // plane
  bool even_row;
};

// False on corrupt data.
bool parse_block(BitReader& bits, PlaneStreams& streams, const BlockPosition& at, ParsedBlock* block);

// The DCT coefficient data of one block into coefficients 1-63 (pixel order; coefficient 0 is
// left alone, the others must be zero). Exposed for tests of the coefficient coding.
void read_coefficients(BitReader& bits, int16_t* coefficients);
// The same after its bit-plane count.
void read_coefficient_passes(BitReader& bits, int passes, int16_t* coefficients);

// Residue data after the residue limit, into residue (pixel order, zeroed first).
void read_residue(BitReader& bits, uint32_t limit, int8_t* residue);

}  // namespace zerva::video
