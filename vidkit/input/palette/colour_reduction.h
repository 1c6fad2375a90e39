// Colour reduction: the colours counted in a histogram are reduced to at most n colours by
// splitting boxes of colour keys, each split chosen as the one that lowers the weighted error
// (red 30, green 58, blue 12) the most. Also the kit's reduction of a true-colour picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::palette {

// Reduces the keys counted in `histogram` (262144 counts) to at most `colour_count` colours and
// writes them as red, green, blue triples to `colours_rgb` (3 x colour_count bytes), in the
// order the boxes were made. With a callback, "Reducing the number of colors (%i%%)..." is sent
// before every split (severity 1 the first time, 0 after); a nonzero answer stops with the boxes
// made so far. Answers the number of colours made: 0 with no key counted, with a colour count
// of 0, or when there is no memory for the key list.
int reduce_colours(const uint32_t* histogram, int colour_count, uint8_t* colours_rgb,
                   VidkitMessageCallback callback = nullptr);

// The kit's reduction: reduces a 24-bit (bits 24) or 32-bit (bits 32) picture of blue, green,
// red pixels to at most `colour_count` (1 to 256) colours, stored in order from entry 0 of
// `palette_rgb` (768 bytes, red, green, blue); entries after them are left as they are. No slot
// is reserved and no message is sent. Answers the number of colours, 0 on bad arguments or when
// there is no memory. Map the pixels with TrueColourLookup (true_colour_lookup.h).
int reduce_picture_colours(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t row_step,
                           int32_t bits, int colour_count, uint8_t* palette_rgb);

}  // namespace vidkit::palette
