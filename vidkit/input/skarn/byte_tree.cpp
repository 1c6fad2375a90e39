/*
 * Reads a byte tree coded in preorder into a flat entry array, using a stack of nodes whose
 * branches are still open. It then fills a 256-entry table that resolves any code of up to 8 bits
 * in one read. The table is built only after the whole tree is read, since each node's distance is
 * written in only when its 0-branch closes.
 */
#include "vidkit/input/skarn/byte_tree.h"

namespace vidkit::skarn {

ByteTreeError read_byte_tree(SkarnBitReader& bits, ByteTree* tree) {
  // Nodes whose 1-branch is still to come, or (kOneBranch) is being read.
  constexpr uint16_t kOneBranch = 0x8000;
  uint16_t open[kMaxByteTreeEntries];
  uint32_t depth = 0;
  uint32_t count = 0;
  uint32_t leaves = 0;
  for (;;) {
    // A tree of at most 256 leaves has at most 511 entries.
    if (count == kMaxByteTreeEntries) return ByteTreeError::kTooManyLeaves;
    if (bits.bit()) {
      // The node's distance to its 1-branch is unknown until its 0-branch ends, so its index waits
      // on the stack.
      open[depth++] = static_cast<uint16_t>(count);
      tree->entries[count++] = ByteTree::kNode;
      continue;
    }
    tree->entries[count++] = static_cast<uint16_t>(bits.read(8));
    ++leaves;
    while (depth > 0 && (open[depth - 1] & kOneBranch)) --depth;
    if (depth == 0) break;
    const uint32_t node = open[depth - 1];
    // Trace the bits 1, 0 v1, 0 v2: node 0 is opened, leaf v1 lands at 1, node 0 gets kNode | 2
    // and its flag, then leaf v2 lands at 2 and pops it, giving entries {kNode|2, v1, v2}.
    tree->entries[node] = static_cast<uint16_t>(ByteTree::kNode | (count - node));
    open[depth - 1] = static_cast<uint16_t>(node | kOneBranch);
  }
  if (bits.bit()) return ByteTreeError::kClosingBit;
  tree->entry_count = static_cast<uint16_t>(count);
  tree->leaf_count = static_cast<uint16_t>(leaves);

  for (uint32_t index = 0; index < 256; ++index) {
    uint32_t i = 0;
    int used = 0;
    while ((tree->entries[i] & ByteTree::kNode) && used < 8)
      i += ((index >> used++) & 1) ? tree->entries[i] & ~uint32_t{ByteTree::kNode} : 1;
    // Index bits are taken lowest first, as the reader hands them out; a one-leaf tree maps every
    // index to its value with 0 bits used, so decoding it reads nothing.
    tree->lookup[index] = (tree->entries[i] & ByteTree::kNode)
                              ? static_cast<uint16_t>(ByteTree::kWalk | i)
                              : static_cast<uint16_t>(tree->entries[i] | (used << 8));
  }
  return ByteTreeError::kNone;
}

// Values outside the enum give an empty text.
const char* byte_tree_error_text(ByteTreeError error) {
  switch (error) {
    case ByteTreeError::kNone: return "no error";
    case ByteTreeError::kTooManyLeaves: return "a byte tree with more than 256 leaves";
    case ByteTreeError::kClosingBit: return "a byte tree whose closing bit is 1";
  }
  return "";
}

}  // namespace vidkit::skarn
