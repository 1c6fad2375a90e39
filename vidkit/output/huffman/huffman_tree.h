// The tree behind the Huffman encoder: the sorted list whose order among equal weights fixes the
// tree's shape, the tree built from it, and the codes read off the tree. Pure functions over
// caller-owned arrays, so that the encoder's bits are reproducible and testable on their own.
#pragma once

#include <cstdint>

namespace vidkit::huffman {

// A child entry below kNodeBase is a symbol (a leaf); kNodeBase + k is node k.
constexpr uint32_t kNodeBase = 0x10000;
constexpr uint32_t kMaxCodeBits = 30;
// The length of a symbol that has no code.
constexpr uint8_t kNoCode = 255;

struct ListEntry {
  uint32_t weight;
  uint32_t item;  // a symbol or kNodeBase + node
};

// Ordered by weight, largest first; weights compare as unsigned 32-bit numbers.
class SortedList {
 public:
  explicit SortedList(ListEntry* storage) : entries_(storage) {}

  // After every entry of weight w or more. When all entries from that place on weigh the same,
  // the entry there moves to the end instead of the whole run shifting.
  void insert(uint32_t weight, uint32_t item);
  ListEntry take_last() { return entries_[--count_]; }
  uint32_t size() const { return count_; }
  const ListEntry& operator[](uint32_t index) const { return entries_[index]; }

 private:
  ListEntry* entries_;
  uint32_t count_ = 0;
};

struct Tree {
  uint32_t* weights;  // per node
  uint32_t* zero;     // per node: the 0-branch child
  uint32_t* one;      // per node: the 1-branch child
};

// Builds the tree from a list of two entries or more (the list ends empty): the lightest entry
// becomes the 1-branch child and the one before it the 0-branch child of node k = 0, 1, ...
// Node weights wrap modulo 2^32. Answers the root (kNodeBase + last node).
uint32_t build_tree(SortedList& list, const Tree& tree);

// Gives every leaf its code (its path from the root, the first branch in the least significant
// bit) and length (its depth). False, as soon as one is found, when a leaf lies deeper than
// kMaxCodeBits.
bool assign_codes(const Tree& tree, uint32_t root, uint32_t* codes, uint8_t* lengths);

}  // namespace vidkit::huffman
