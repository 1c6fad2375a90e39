// Stable slots: new colours are placed into the free slots of the palette so that the slots the
// previous frame used most change least.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::palette {

// The cost of putting a colour into a slot: 100 x the distance to the slot's previous colour,
// rounded.
uint16_t slot_cost(const uint8_t* colour_rgb, const uint8_t* previous_rgb);

// Places `colour_count` colours (red, green, blue triples) into the slots listed in `slots`
// (palette indices) of `palette_rgb`, whose entries hold the previous palette; `use_counts`
// (per palette index) are the previous frame's index counts. Two greedy assignments choose pair
// by pair by the smallest cost x use count, then the larger use count, then the smaller cost,
// then the smaller distance between the slot's place in `slots` and the colour's number; the
// first scans colours then slots, the second slots then colours. The second is taken when its
// total of use count x cost is not larger. Slots left over keep their previous colour. With a
// callback, "Minimizing palette changes..." is sent first (severity 1). Answers false when there
// is no memory (the palette is then unchanged).
bool match_palette(uint8_t* palette_rgb, const uint8_t* slots, int slot_count, const uint8_t* colours_rgb,
                   int colour_count, const uint64_t use_counts[256], VidkitMessageCallback callback = nullptr);

}  // namespace vidkit::palette
