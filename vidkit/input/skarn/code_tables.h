// The code tables of a movie: its four big trees (map, colour, full, type) built once at open
// from the tree data, and the decoding of values through them.
//
// A big tree is a Huffman tree of 16-bit values; each leaf value is stored as its low byte coded
// with a low byte tree and its high byte coded with a high byte tree. A leaf equal to one of the
// tree's three escape values stands for that recent value slot. The tables never change while
// decoding: the recent values live in the caller's decode state, so movies can be decoded
// alternately and the same tables can serve several decodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/skarn/bit_reader.h"
#include "vidkit/input/skarn/skarn_format.h"

namespace vidkit::skarn {

// Tree entries, 32 bits each, in preorder. A leaf holds its 16-bit value; a node holds kTreeNode
// and the distance in entries to its 1-branch child (the 0-branch child is the next entry); an
// escape leaf holds kTreeEscape and its slot number. Nodes carry a flag of their own, so a tree
// set may use all 65536 values.
constexpr uint32_t kTreeNode = 0x80000000u;
constexpr uint32_t kTreeEscape = 0x40000000u;

// Lookup entries: for a literal leaf reached within the table's bits, the value and (bits 16-19)
// the bits consumed; kLookupEscape | slot | (bits << 16) for an escape leaf; kLookupWalk | entry
// for a walk still inside the tree after all the table's bits.
constexpr uint32_t kLookupWalk = 0x80000000u;
constexpr uint32_t kLookupEscape = 0xC0000000u;

struct SkarnTreeInfo {
  uint32_t present;        // 0 for an absent tree: it decodes to 0 and reads no bits
  uint32_t first_entry;    // index of its root in SkarnCodeTables::entries()
  uint32_t entry_count;    // 2n - 1 for n leaves
  uint32_t leaf_count;
  uint16_t escapes[kRecentSlots];
  uint32_t escape_is_leaf;  // bit k set when escape k has a leaf
  // Where each recent slot lives: the escape's leaf, or an extra entry after the tree; for an
  // absent tree all three name its first entry.
  uint32_t recent_slot[kRecentSlots];
  uint32_t reset_value;  // what the recent slots hold at the start of every video part: 0
};

struct SkarnCodeTables {
  uint32_t tree_sizes[kTreeCount];  // as in the movie header: bytes at 4 per entry
  uint32_t lookup[kTreeCount][4096];  // the type tree uses the first 1024
  uint16_t node_marker;      // the smallest value no leaf carries (0 when none is free)
  uint16_t has_node_marker;  // the decoder does not need it; kept for what the trees show
  SkarnTreeInfo trees[kTreeCount];
  uint32_t total_entries;  // entries() holds the four trees one after another

  const uint32_t* entries() const { return reinterpret_cast<const uint32_t*>(this + 1); }
  uint32_t* entries() { return reinterpret_cast<uint32_t*>(this + 1); }
  const uint32_t* tree(int t) const { return entries() + trees[t].first_entry; }
};

enum class CodeTablesResult { kBuilt, kMalformed, kNoMemory };

struct CodeTablesBuild {
  SkarnCodeTables* tables = nullptr;  // release with free_code_tables
  CodeTablesResult result = CodeTablesResult::kMalformed;
  char reason[96] = {};  // why the tree data is malformed, for the log (no line end)
};

// Reads the four big trees from the tree data (bits past its end read as zeros) and builds their
// tables in one block from the library's allocator. The block holds what the trees need, never
// more than the header sizes allow. Malformed tree data (see the reasons) builds nothing.
CodeTablesBuild build_code_tables(const uint8_t* tree_data, size_t tree_data_bytes,
                                  const uint32_t tree_sizes[kTreeCount]);
void free_code_tables(SkarnCodeTables* tables);

// The recent values of the four trees for one decode: all 0 at the start of a video part. After
// every decode the value is shifted in unless it equals slot 0.
struct RecentValues {
  uint32_t slot[kTreeCount][kRecentSlots] = {};
};

// The rest of a decode that the lookup table does not finish: an escape leaf, or a walk from the
// node reached after all the table's bits.
inline uint32_t decode_by_walk(const SkarnCodeTables& tables, int tree, SkarnBitReader& bits, uint32_t lookup_entry,
                               const uint32_t recent[kRecentSlots]) {
  if ((lookup_entry & kLookupEscape) == kLookupEscape) {
    bits.skip(static_cast<int>((lookup_entry >> 16) & 15));
    return recent[lookup_entry & 3];
  }
  bits.skip(kLookupBits[tree]);
  const uint32_t* entries = tables.tree(tree);
  uint32_t i = lookup_entry & ~kLookupEscape;
  uint32_t e;
  while ((e = entries[i]) & kTreeNode) i += bits.bit() ? e & ~kTreeNode : 1;
  return (e & kTreeEscape) ? recent[e & 3] : e;
}

// The next value of a big tree: one lookup-table read resolves codes of up to 12 (10) bits; longer
// codes and escapes go on through the tree.
inline uint32_t decode_value(const SkarnCodeTables& tables, int tree, SkarnBitReader& bits, RecentValues& recent) {
  bits.top_up();
  const uint32_t e = tables.lookup[tree][bits.peek(kLookupBits[tree])];
  uint32_t* slot = recent.slot[tree];
  uint32_t value;
  if (!(e & kLookupWalk)) {
    bits.skip(static_cast<int>((e >> 16) & 15));
    value = e & 0xFFFF;
  } else {
    value = decode_by_walk(tables, tree, bits, e, slot);
  }
  if (value != slot[0]) {
    slot[2] = slot[1];
    slot[1] = slot[0];
    slot[0] = value;
  }
  return value;
}

}  // namespace vidkit::skarn
