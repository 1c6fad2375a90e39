// The pack-mode repack: at the end of each source read the frame reader may repack the visible
// rectangle of the chain's result as 24-bit rows (blue, green, red; visible width x 3 bytes per
// row, alpha dropped), thinning smooth areas to 16 levels per channel with an ordered dither so
// that a later palette reduction sees fewer distinct colours.
#pragma once

#include <cstdint>

#include "vidkit/input/picture/picture.h"
#include "vidkit/input/picture/picture_chain.h"

namespace vidkit::picture {

// Whether a pack mode repacks: mode 1 always; mode 0 for 8-bit output of a picture of more than
// 8 bits from a source of at least 10 frames; mode 2 never. Other modes act as 0.
bool pack_mode_repacks(int32_t pack_mode, bool eight_bit_output, int32_t picture_bits,
                       uint32_t source_frames);

// The dither thresholds, indexed by the counter.
extern const uint8_t kPackDitherThresholds[64];

// Repacks visible (its start the first visible pixel, its size the visible size, any fetchable
// depth) into dst, rows dst_step bytes apart. scratch holds 3 rows of visible.width pixels.
// The first and last rows and the first and last pixel of every other row are converted only;
// an interior pixel is thinned when its 3 x 3 neighbourhood is not dark (some channel reaches
// 32) and the sum over the channels of (largest - smallest) is from 5 to 15.
void repack_rows(const PictureView& visible, uint8_t* dst, intptr_t dst_step, uint32_t* scratch);

// Row routines: one row converted; one interior row converted and thinned with the counter.
void pack_row(const uint32_t* row, int32_t count, uint8_t* out);
void pack_thin_row(const uint32_t* above, const uint32_t* row, const uint32_t* below,
                   int32_t count, int32_t* counter, uint8_t* out);

// Repacks into the chain's repack buffer and points result at it (24 bits, row step
// width x 3). False, with result unchanged, when visible is empty or not fetchable or memory
// runs out.
bool repack_visible(PictureChain* chain, const PictureView& visible, PictureView* result);

}  // namespace vidkit::picture
