/*
 * Places new colours into palette slots so that heavily used slots move least. match_palette fills
 * a cost table of every colour against each listed slot's previous colour. It runs
 * Matching::assign twice, once scanning colours first and once slots first, and writes the colours
 * of the cheaper assignment into their slots. Choice ranks candidate pairs; Matching shares the
 * cost table and the per-slot use counts between both passes. The cost table is the only
 * allocation and is released before answering true.
 */
#include "vidkit/input/palette/palette_matching.h"

#include <cmath>
#include <cstring>

#include "decoder/base/allocator.h"

namespace vidkit::palette {
namespace {

struct Choice {
  uint64_t product = 0;
  uint64_t use = 0;
  uint32_t cost = 0;
  uint32_t distance = 0;

  // Ranks pairs by lower cost x use, then higher use, then lower cost, then lower distance. Two
  // unused slots both have product 0 and use 0, so the one with cost 10 beats the one with cost
  // 50.
  bool better_than(const Choice& other) const {
    if (product != other.product) return product < other.product;
    if (use != other.use) return use > other.use;
    if (cost != other.cost) return cost < other.cost;
    return distance < other.distance;
  }
};

struct Matching {
  const uint16_t* costs;  // colour * slot_count + slot
  const uint64_t* slot_use;
  int colour_count;
  int slot_count;

  Choice choice(int colour, int slot) const {
    Choice c;
    c.cost = costs[colour * slot_count + slot];
    c.use = slot_use[slot];
    c.product = uint64_t{c.cost} * c.use;
    // The distance is between the colour's number and the slot's position in the slots list, not
    // its palette index.
    c.distance = uint32_t(colour > slot ? colour - slot : slot - colour);
    return c;
  }

  // One greedy assignment: slot_of[colour] receives a slot or -1. Answers the total use x cost.
  uint64_t assign(bool colours_outside, int16_t* slot_of, uint8_t* slot_taken) const {
    std::memset(slot_taken, 0, size_t(slot_count));
    for (int c = 0; c < colour_count; ++c) slot_of[c] = -1;
    uint64_t total = 0;
    // With 5 colours and 3 slots, three pairs are placed and two colours keep -1.
    const int placements = colour_count < slot_count ? colour_count : slot_count;
    const int outer_count = colours_outside ? colour_count : slot_count;
    const int inner_count = colours_outside ? slot_count : colour_count;
    for (int placed = 0; placed < placements; ++placed) {
      bool found = false;
      Choice best;
      int best_colour = 0, best_slot = 0;
      for (int outer = 0; outer < outer_count; ++outer) {
        for (int inner = 0; inner < inner_count; ++inner) {
          const int colour = colours_outside ? outer : inner;
          const int slot = colours_outside ? inner : outer;
          if (slot_of[colour] >= 0 || slot_taken[slot]) continue;
          const Choice candidate = choice(colour, slot);
          // Strictly better is required, so on a full tie the first pair in scan order stays; this
          // is why the two scan orders can give different results.
          if (!found || candidate.better_than(best)) {
            found = true;
            best = candidate;
            best_colour = colour;
            best_slot = slot;
          }
        }
      }
      slot_of[best_colour] = int16_t(best_slot);
      slot_taken[best_slot] = 1;
      total += best.product;
    }
    return total;
  }
};

}  // namespace

uint16_t slot_cost(const uint8_t* colour_rgb, const uint8_t* previous_rgb) {
  const int dr = colour_rgb[0] - previous_rgb[0], dg = colour_rgb[1] - previous_rgb[1], db = colour_rgb[2] - previous_rgb[2];
  // sqrt(d² x 10000) is 100 x the distance. With differences 3, 4, 0 the distance is 5, giving
  // 500. The largest distance, about 441.7, gives 44167, which fits 16 bits.
  return uint16_t(std::lround(std::sqrt(double(dr * dr + dg * dg + db * db) * 10000.0)));
}

bool match_palette(uint8_t* palette_rgb, const uint8_t* slots, int slot_count, const uint8_t* colours_rgb,
                   int colour_count, const uint64_t use_counts[256], VidkitMessageCallback callback) {
  if (callback != nullptr) callback("Minimizing palette changes...", VIDKIT_FIRST_PROGRESS);
  // The message is sent even when nothing is to be placed, and the empty case answers true.
  if (colour_count <= 0 || slot_count <= 0) return true;
  // Capped at 256 to fit the fixed arrays below.
  if (colour_count > 256) colour_count = 256;
  if (slot_count > 256) slot_count = 256;
  auto* costs = static_cast<uint16_t*>(zerva::allocate(size_t(colour_count) * size_t(slot_count) * sizeof(uint16_t)));
  if (costs == nullptr) return false;
  uint64_t slot_use[256];
  for (int s = 0; s < slot_count; ++s) {
    slot_use[s] = use_counts[slots[s]];
    for (int c = 0; c < colour_count; ++c) costs[c * slot_count + s] = slot_cost(colours_rgb + c * 3, palette_rgb + slots[s] * 3);
  }
  const Matching matching{costs, slot_use, colour_count, slot_count};
  int16_t first_slots[256], second_slots[256];
  uint8_t taken[256];
  const uint64_t first_total = matching.assign(true, first_slots, taken);
  const uint64_t second_total = matching.assign(false, second_slots, taken);
  // On equal totals the slots-first assignment wins.
  const int16_t* chosen = second_total <= first_total ? second_slots : first_slots;
  for (int c = 0; c < colour_count; ++c)
    if (chosen[c] >= 0) std::memcpy(palette_rgb + slots[chosen[c]] * 3, colours_rgb + c * 3, 3);
  zerva::release(costs);
  return true;
}

}  // namespace vidkit::palette
