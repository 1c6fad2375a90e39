#include "vidkit/output/huffman/huffman_tree.h"

#include <cstring>

namespace vidkit::huffman {

void SortedList::insert(uint32_t weight, uint32_t item) {
  // The first place whose weight is below the new one, by bisection over the descending list.
  uint32_t low = 0, high = count_;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (entries_[middle].weight < weight)
      high = middle;
    else
      low = middle + 1;
  }
  uint32_t place = low;
  if (place < count_ && entries_[place].weight == entries_[count_ - 1].weight) {
    entries_[count_] = entries_[place];
  } else if (place < count_) {
    std::memmove(entries_ + place + 1, entries_ + place, (count_ - place) * sizeof(ListEntry));
  }
  entries_[place] = ListEntry{weight, item};
  ++count_;
}

uint32_t build_tree(SortedList& list, const Tree& tree) {
  uint32_t node = 0;
  while (list.size() >= 2) {
    ListEntry one = list.take_last();
    ListEntry zero = list.take_last();
    tree.zero[node] = zero.item;
    tree.one[node] = one.item;
    tree.weights[node] = zero.weight + one.weight;
    list.insert(tree.weights[node], kNodeBase + node);
    ++node;
  }
  list.take_last();
  return kNodeBase + node - 1;
}

bool assign_codes(const Tree& tree, uint32_t root, uint32_t* codes, uint8_t* lengths) {
  // Depth-first with an explicit stack: a walk deeper than kMaxCodeBits stops at once, so the
  // stack never holds more than one pending branch per level.
  struct Pending {
    uint32_t item, code, depth;
  };
  Pending stack[kMaxCodeBits + 2];
  uint32_t top = 0;
  stack[top++] = Pending{root, 0, 0};
  while (top) {
    Pending at = stack[--top];
    if (at.item < kNodeBase) {
      codes[at.item] = at.code;
      lengths[at.item] = static_cast<uint8_t>(at.depth);
      continue;
    }
    if (at.depth >= kMaxCodeBits) return false;  // its leaves would lie deeper
    uint32_t node = at.item - kNodeBase;
    stack[top++] = Pending{tree.one[node], at.code | (1u << at.depth), at.depth + 1};
    stack[top++] = Pending{tree.zero[node], at.code, at.depth + 1};
  }
  return true;
}

}  // namespace vidkit::huffman
