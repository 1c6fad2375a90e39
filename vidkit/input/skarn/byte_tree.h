// Byte trees: Huffman trees whose leaves are 8-bit values, read from a Skarn bitstream in
// preorder (1 = node, then its 0-branch and its 1-branch; 0 = leaf, then its value in 8 bits; one
// closing 0 bit). Used for the sub-trees of big trees and for the deltas of Skarn sound.
#pragma once

#include <cstdint>

#include "vidkit/input/skarn/bit_reader.h"
#include "vidkit/input/skarn/skarn_format.h"

namespace vidkit::skarn {

// A byte tree as a flat preorder array (a node holds the distance to its 1-branch child, the
// 0-branch child is the next entry) with an 8-bit lookup table in front of the walk. Fits the
// 2048-byte workspace of one tree.
struct ByteTree {
  static constexpr uint16_t kNode = 0x8000;  // node entry: kNode | distance in entries
  static constexpr uint16_t kWalk = 0x8000;  // lookup entry: kWalk | entry index after 8 bits
  // lookup entry otherwise: value | (bits consumed << 8)
  uint16_t entries[kMaxByteTreeEntries];
  uint16_t lookup[256];
  uint16_t entry_count;
  uint16_t leaf_count;

  // The next value of the stream: one table read, then a walk for codes longer than 8 bits.
  uint8_t decode(SkarnBitReader& bits) const {
    bits.top_up();
    uint32_t e = lookup[bits.peek(8)];
    if (!(e & kWalk)) {
      bits.skip(static_cast<int>(e >> 8));
      return static_cast<uint8_t>(e);
    }
    bits.skip(8);
    uint32_t i = e & ~uint32_t{kWalk};
    while (entries[i] & kNode) i += bits.bit() ? entries[i] & ~uint32_t{kNode} : 1;
    return static_cast<uint8_t>(entries[i]);
  }
};
static_assert(sizeof(ByteTree) <= kByteTreeWorkspaceBytes);

enum class ByteTreeError { kNone, kTooManyLeaves, kClosingBit };

// Reads one byte tree, its closing bit included. Stops at the 257th leaf.
ByteTreeError read_byte_tree(SkarnBitReader& bits, ByteTree* tree);

const char* byte_tree_error_text(ByteTreeError error);

}  // namespace vidkit::skarn
