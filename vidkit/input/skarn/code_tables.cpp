/*
 * Parses the tree data bit by bit into four big trees, each a preorder entry array whose leaf
 * values come through a low and a high byte tree shared by all four. It then copies them into one
 * allocated block and fills each tree's lookup table from its entries. The sub-trees carry over
 * from tree to tree, so the trees must be read in order: map, colour, full, type. Parsing stops at
 * the first bad tree and leaves its reason in the build (kMalformed); a failed allocation or
 * vector growth gives kNoMemory.
 */
#include "vidkit/input/skarn/code_tables.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "decoder/base/allocator.h"
#include "vidkit/input/skarn/byte_tree.h"

namespace vidkit::skarn {
namespace {

constexpr const char* kTreeNames[kTreeCount] = {"map tree", "colour tree", "full tree", "type tree"};

// One tree as read, before the block is allocated.
struct ReadTree {
  SkarnTreeInfo info{};
  uint32_t lookup_bits = 0;
};

class TreeDataParser {
 public:
  TreeDataParser(const uint8_t* data, size_t bytes, const uint32_t sizes[kTreeCount], CodeTablesBuild* build)
      : bits_(data, bytes), sizes_(sizes), build_(build) {}

  bool read_all() {
    for (int t = 0; t < kTreeCount; ++t)
      if (!read_tree(t)) return false;
    return true;
  }

  std::vector<uint32_t> entries;  // the four trees one after another, extra entries included
  SkarnTreeInfo info[kTreeCount] = {};

 private:
  // Always returns false so that callers can return its result; the reason names the tree and is
  // cut to fit the build's buffer.
  bool fail(int tree, const char* what) {
    std::snprintf(build_->reason, sizeof build_->reason, "%s: %s", kTreeNames[tree], what);
    return false;
  }

  bool read_sub_tree(int tree, ByteTree* sub, bool* have, const char* which) {
    if (bits_.bit()) {
      ByteTreeError error = read_byte_tree(bits_, sub);
      if (error != ByteTreeError::kNone) {
        char text[80];
        std::snprintf(text, sizeof text, "%s sub-tree: %s", which, byte_tree_error_text(error));
        return fail(tree, text);
      }
      *have = true;
      return true;
    }
    // A 0 flag reuses the sub-tree last read for any earlier tree, so the first sub-tree of each
    // kind must carry a 1.
    if (!*have) {
      char text[80];
      std::snprintf(text, sizeof text, "keeps a %s sub-tree but none was read before", which);
      return fail(tree, text);
    }
    return true;
  }

  bool read_tree(int t) {
    SkarnTreeInfo& tree = info[t];
    const uint64_t size = sizes_[t];
    tree.first_entry = static_cast<uint32_t>(entries.size());
    if (!bits_.bit()) {
      // An absent tree still takes one zero entry, so its recent slots and lookup have an entry to
      // name; its header size must be at least kAbsentTreeBytes.
      if (size < kAbsentTreeBytes) return fail(t, "an absent tree whose size is below 4");
      entries.push_back(0);
      tree.entry_count = 1;
      for (uint32_t& slot : tree.recent_slot) slot = tree.first_entry;
      return true;
    }
    tree.present = 1;
    if (!read_sub_tree(t, &low_, &have_low_, "low") || !read_sub_tree(t, &high_, &have_high_, "high")) return false;
    for (uint16_t& escape : tree.escapes) escape = static_cast<uint16_t>(bits_.read(16));
    if (tree.escapes[0] == tree.escapes[1] || tree.escapes[0] == tree.escapes[2] || tree.escapes[1] == tree.escapes[2])
      return fail(t, "two escape values are equal");

    // Preorder, as for a byte tree; the walk stack grows only with real 1 bits of the data.
    constexpr uint32_t kOneBranch = 0x80000000u;
    std::vector<uint32_t> open;
    uint64_t count = 0;
    for (;;) {
      // Each entry costs 4 bytes of the header size, so a size of 40 holds at most 10 entries,
      // extra slot entries included; checking before each push keeps a long run of 1 bits from
      // growing the vectors without bound.
      if (4 * (count + 1) > size) return fail(t, "needs more than its header size");
      const uint32_t index = tree.first_entry + static_cast<uint32_t>(count);
      if (bits_.bit()) {
        open.push_back(static_cast<uint32_t>(count));
        entries.push_back(kTreeNode);
        ++count;
        continue;
      }
      uint32_t value = low_.decode(bits_);
      value |= uint32_t{high_.decode(bits_)} << 8;
      int escape = value == tree.escapes[0] ? 0 : value == tree.escapes[1] ? 1 : value == tree.escapes[2] ? 2 : -1;
      // A value equal to escape k becomes an escape leaf for slot k, and its absolute entry index
      // becomes where that slot lives.
      if (escape >= 0) {
        if (tree.escape_is_leaf & (1u << escape)) return fail(t, "two leaves carry the same escape value");
        tree.escape_is_leaf |= 1u << escape;
        tree.recent_slot[escape] = index;
        entries.push_back(kTreeEscape | static_cast<uint32_t>(escape));
      } else {
        entries.push_back(value);
      }
      ++count;
      ++tree.leaf_count;
      while (!open.empty() && (open.back() & kOneBranch)) open.pop_back();
      if (open.empty()) break;
      const uint32_t node = open.back();
      // After a finished subtree, the innermost node still on its 0-branch learns where its
      // 1-branch begins: the distance from the node to the next entry.
      entries[tree.first_entry + node] = kTreeNode | static_cast<uint32_t>(count - node);
      open.back() = node | kOneBranch;
    }
    if (bits_.bit()) return fail(t, "the closing bit is 1");
    tree.entry_count = static_cast<uint32_t>(count);
    // Each escape with no leaf gets an extra zero entry after the tree to hold its slot, still
    // within the header size.
    for (int k = 0; k < kRecentSlots; ++k) {
      if (tree.escape_is_leaf & (1u << k)) continue;
      if (4 * (count + 1) > size) return fail(t, "needs more than its header size");
      tree.recent_slot[k] = tree.first_entry + static_cast<uint32_t>(count++);
      entries.push_back(0);
    }
    return true;
  }

  SkarnBitReader bits_;
  const uint32_t* sizes_;
  CodeTablesBuild* build_;
  // One low and one high sub-tree for all four trees: a flag of 0 keeps the last one read.
  ByteTree low_{}, high_{};
  bool have_low_ = false, have_high_ = false;
};

void fill_lookup(const SkarnTreeInfo& tree, const uint32_t* entries, int width, uint32_t* lookup) {
  const uint32_t indexes = 1u << width;
  if (!tree.present) {
    std::memset(lookup, 0, indexes * sizeof *lookup);  // value 0, no bits
    return;
  }
  // Each index is walked from the root, taking its bits lowest first, for at most width bits; with
  // width 2 and entries {kNode|2, A, B}, index 0b10 takes bit 0 = 0 to entry 1 and gives A with 1
  // bit used.
  for (uint32_t index = 0; index < indexes; ++index) {
    uint32_t i = 0;
    int used = 0;
    while ((entries[i] & kTreeNode) && used < width) i += ((index >> used++) & 1) ? entries[i] & ~kTreeNode : 1;
    const uint32_t e = entries[i];
    // A code longer than width bits stores the node it reached, relative to the tree's root, so
    // that decode_by_walk skips all width bits and goes on from there.
    if (e & kTreeNode)
      lookup[index] = kLookupWalk | i;
    else if (e & kTreeEscape)
      lookup[index] = kLookupEscape | (e & 3) | (static_cast<uint32_t>(used) << 16);
    else
      lookup[index] = e | (static_cast<uint32_t>(used) << 16);
  }
}

// The smallest value no leaf carries. Escape leaves, extra entries, absent trees and room beyond a
// tree's entries all hold 0 in the tree's memory and so count as carrying 0.
void find_node_marker(SkarnCodeTables* tables) {
  std::vector<bool> used(65536);
  for (int t = 0; t < kTreeCount; ++t) {
    const SkarnTreeInfo& tree = tables->trees[t];
    uint32_t held = 0;
    for (uint32_t i = tree.first_entry; i < tree.first_entry + tree.entry_count; ++i) {
      const uint32_t e = tables->entries()[i];
      if (!(e & kTreeNode)) used[e & kTreeEscape ? 0 : e] = true;
      ++held;
    }
    // For example, 7 entries held in a tree size of 40 bytes use 28 bytes and leave room, so 0
    // counts as carried.
    if (!tree.present || tree.escape_is_leaf != 7 || uint64_t{4} * held < tables->tree_sizes[t]) used[0] = true;
  }
  // If all 65536 values are carried, the marker stays 0 and has_node_marker stays 0.
  tables->node_marker = 0;
  tables->has_node_marker = 0;
  for (uint32_t v = 0; v < 65536; ++v)
    if (!used[v]) {
      tables->node_marker = static_cast<uint16_t>(v);
      tables->has_node_marker = 1;
      return;
    }
}

}  // namespace

CodeTablesBuild build_code_tables(const uint8_t* tree_data, size_t tree_data_bytes,
                                  const uint32_t tree_sizes[kTreeCount]) {
  CodeTablesBuild build;
  try {
    TreeDataParser parser(tree_data, tree_data_bytes, tree_sizes, &build);
    if (!parser.read_all()) {
      build.result = CodeTablesResult::kMalformed;
      return build;
    }
    // The entries follow the struct in the same block, which is where entries() looks for them.
    const size_t bytes = sizeof(SkarnCodeTables) + parser.entries.size() * sizeof(uint32_t);
    auto* tables = static_cast<SkarnCodeTables*>(zerva::allocate(bytes));
    if (!tables) {
      build.result = CodeTablesResult::kNoMemory;
      return build;
    }
    // Only the struct part is cleared; the memcpy below writes every entry after it.
    std::memset(tables, 0, sizeof *tables);
    std::memcpy(tables->tree_sizes, tree_sizes, sizeof tables->tree_sizes);
    std::memcpy(tables->entries(), parser.entries.data(), parser.entries.size() * sizeof(uint32_t));
    tables->total_entries = static_cast<uint32_t>(parser.entries.size());
    for (int t = 0; t < kTreeCount; ++t) {
      tables->trees[t] = parser.info[t];
      // Lookups are filled from the copied entries, and their walk indexes are relative to each
      // tree's first entry.
      fill_lookup(tables->trees[t], tables->tree(t), kLookupBits[t], tables->lookup[t]);
    }
    find_node_marker(tables);
    build.tables = tables;
    build.result = CodeTablesResult::kBuilt;
  } catch (const std::bad_alloc&) {
    build.result = CodeTablesResult::kNoMemory;
  }
  return build;
}

// Takes the single block from build_code_tables, entries included.
void free_code_tables(SkarnCodeTables* tables) { zerva::release(tables); }

}  // namespace vidkit::skarn
