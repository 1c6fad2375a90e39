// The coefficient list that sends DCT coefficients and residues bit-plane by bit-plane. The walk
// is shared by the decoder, whose coder reads the decision bits, and the writer, whose coder
// derives them from the values and writes them, so both follow one list.
//
// A coder provides:
//   bool begin_pass(int pass)                   residue refinements; false stops the data
//   bool entry_bit(int mode, int index, int pass)
//   bool defer_bit(int index, int pass)         true: the coefficient gets its value later
//   bool give_value(int index, int pass)        false stops the data
// and, when giving a value can never stop the data, may provide the decisions and values in one
// step each, so that no branch depends on the decision bits:
//   bool defer_or_value(int index, int pass)    defer_bit, and give_value when it is false
//   bool single_value(int index, int pass)      a single entry's bit, and give_value when it is true
#pragma once

#include <cstdint>

namespace zerva::video {

enum ListMode : uint8_t {
  kListGroupThenRegion = 0,  // four coefficients, then the region after them
  kListRegion = 1,           // sixteen coefficients, split into four groups
  kListGroup = 2,            // four coefficients
  kListSingle = 3,           // one coefficient
  kListEmpty = 4,
};

// Coefficients a list entry stands for, from its index: the span its decision bit covers.
constexpr int list_entry_span(int mode) {
  return mode == kListGroupThenRegion ? 20 : mode == kListRegion ? 16 : mode == kListGroup ? 4 : 1;
}

struct ListEntry {
  uint8_t index;
  uint8_t mode;
};

// DCT coefficient 0 comes from the DC stream; residues code position 0 in the list.
constexpr ListEntry kDctListStart[6] = {{4, 0}, {24, 0}, {44, 0}, {1, 3}, {2, 3}, {3, 3}};
constexpr ListEntry kResidueListStart[4] = {{4, 0}, {24, 0}, {44, 0}, {0, 2}};

// Passes run from `passes` down to 1; pass i decides the bit of weight 2^(i-1).
template <typename Coder, int StartCount>
void walk_coefficient_list(const ListEntry (&start)[StartCount], int passes, Coder& coder) {
  // Every group of four is handled at most once, so fewer than 64 entries are ever pushed at the
  // front and at most 9 appended.
  constexpr int kFrontRoom = 72;
  ListEntry list[kFrontRoom + StartCount + 12];
  ListEntry* head = list + kFrontRoom;
  ListEntry* tail = head;
  for (const ListEntry& e : start) *tail++ = e;

  auto handle_group = [&](int first, int pass) -> bool {
    for (int j = first; j < first + 4; ++j) {
      if constexpr (requires { coder.defer_or_value(j, pass); }) {
        // The entry goes in front either way and is kept there only when deferred; the room
        // before the head is never in use.
        const bool defer = coder.defer_or_value(j, pass);
        head[-1] = {static_cast<uint8_t>(j), kListSingle};
        head -= defer;
      } else if (coder.defer_bit(j, pass)) {
        *--head = {static_cast<uint8_t>(j), kListSingle};
      } else if (!coder.give_value(j, pass)) {
        return false;
      }
    }
    return true;
  };

  for (int pass = passes; pass >= 1; --pass) {
    if (!coder.begin_pass(pass)) return;
    // Pointers rather than indices: one register fewer in the decoder's hottest loop.
    for (ListEntry* at = head; at < tail; ++at) {
      ListEntry& entry = *at;
      if constexpr (requires { coder.single_value(0, 0); }) {
        if (entry.mode == kListSingle) {
          entry.mode = coder.single_value(entry.index, pass) ? kListEmpty : kListSingle;
          continue;
        }
      }
      while (entry.mode != kListEmpty && coder.entry_bit(entry.mode, entry.index, pass)) {
        int j = entry.index;
        if (entry.mode == kListGroupThenRegion) {
          entry = {static_cast<uint8_t>(j + 4), kListRegion};
          if (!handle_group(j, pass)) return;
        } else if (entry.mode == kListRegion) {
          entry.mode = kListGroup;
          for (int k = 1; k <= 3; ++k) *tail++ = {static_cast<uint8_t>(j + 4 * k), kListGroup};
        } else if (entry.mode == kListGroup) {
          entry.mode = kListEmpty;
          if (!handle_group(j, pass)) return;
        } else {
          entry.mode = kListEmpty;
          if (!coder.give_value(j, pass)) return;
        }
      }
    }
  }
}

}  // namespace zerva::video
