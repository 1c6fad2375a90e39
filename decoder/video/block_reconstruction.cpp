/*
 * Writes one parsed block into a plane by switching on its type and calling routines from the
 * kernel table. An ordinary block is 8 x 8 pixels; a scaled block writes 16 x 16 through the
 * doubled kernels. Block positions become pointers into the current and reference planes, which
 * share one stride. Motion, residue and inter blocks read the reference shifted by dx and dy,
 * which the parser has kept inside the plane. reconstruct_skips copies a whole run of skip blocks
 * in one call.
 */
#include "decoder/video/block_reconstruction.h"

#include <cstring>

#include "decoder/video/inverse_transform.h"

namespace zerva::video {
namespace {

// Each sub-type builds an 8 x 8 result and a doubled kernel writes every value as a 2 x 2 square,
// covering 16 rows from this even row.
void reconstruct_scaled(const VideoKernels& k, const QuantiserTables& q, uint8_t* at, ptrdiff_t stride,
                        const ParsedBlock& b) {
  switch (b.sub_type) {
    case kBlockRun: {
      alignas(16) uint8_t pixels[64];
      k.expand_runs(pixels, b.run_values, b.run_order);
      k.put_doubled(at, stride, pixels);
      break;
    }
    case kBlockIntra:
      // dc_only means coefficients 1-63 hold no data, so the whole area is the one byte derived
      // from the dequantised DC value and the full transform is skipped.
      if (b.dc_only)
        k.fill_doubled(at, stride, inverse_transform_dc_only(b.coefficients[0], q.intra[b.quantiser][0]));
      else
        k.idct_put_doubled(b.coefficients, q.intra[b.quantiser].data(), at, stride);
      break;
    case kBlockFill: k.fill_doubled(at, stride, b.colour1); break;
    case kBlockPattern: k.pattern_doubled(at, stride, b.colour1, b.colour2, b.patterns); break;
    case kBlockRaw: k.put_doubled(at, stride, b.pixels); break;
    default: break;  // odd rows and undefined sub-types leave the area alone
  }
}

}  // namespace

void reconstruct_block(const VideoKernels& k, const PlaneTarget& plane, uint32_t x, uint32_t y,
                       const ParsedBlock& b) {
  const ptrdiff_t stride = plane.stride;
  uint8_t* at = plane.pixels + static_cast<ptrdiff_t>(y) * stride + x;
  const uint8_t* same = plane.reference + static_cast<ptrdiff_t>(y) * stride + x;
  // Only motion, residue and inter blocks read through this pointer.
  const uint8_t* moved = same + b.dy * stride + b.dx;
  const QuantiserTables& q = *plane.quantisers;
  switch (b.type) {
    case kBlockSkip:
      // With one buffer set the reference is this plane, so a skip block already holds its pixels.
      if (plane.reference != plane.pixels) k.copy_block(at, stride, same, stride);
      break;
    case kBlockScaled: reconstruct_scaled(k, q, at, stride, b); break;
    case kBlockMotion: k.copy_block(at, stride, moved, stride); break;
    case kBlockRun: {
      alignas(16) uint8_t pixels[64];
      k.expand_runs(pixels, b.run_values, b.run_order);
      k.put_block(at, stride, pixels);
      break;
    }
    // The signed residue is added to the moved reference pixels modulo 256.
    case kBlockResidue: k.residue_add(at, stride, moved, stride, b.residue); break;
    case kBlockIntra:
      if (b.dc_only)
        k.fill_block(at, stride, inverse_transform_dc_only(b.coefficients[0], q.intra[b.quantiser][0]));
      else
        k.idct_put(b.coefficients, q.intra[b.quantiser].data(), at, stride);
      break;
    case kBlockFill: k.fill_block(at, stride, b.colour1); break;
    case kBlockInter:
      // Inter blocks dequantise with the inter table and add the transform result to the moved
      // reference instead of replacing pixels.
      if (b.dc_only)
        k.add_constant(at, stride, moved, stride, inverse_transform_dc_only(b.coefficients[0], q.inter[b.quantiser][0]));
      else
        k.idct_add(b.coefficients, q.inter[b.quantiser].data(), at, stride, moved, stride);
      break;
    case kBlockPattern: k.pattern_block(at, stride, b.colour1, b.colour2, b.patterns); break;
    case kBlockRaw: k.put_block(at, stride, b.pixels); break;
    default: break;
  }
}

// Copies eight rows of count x 8 bytes each; for example, count 3 at x 16 copies pixels 16-39 of
// every row.
void reconstruct_skips(const PlaneTarget& plane, uint32_t x, uint32_t y, uint32_t count) {
  if (plane.reference == plane.pixels) return;
  const ptrdiff_t stride = plane.stride;
  const ptrdiff_t offset = static_cast<ptrdiff_t>(y) * stride + x;
  for (int r = 0; r < 8; ++r) std::memcpy(plane.pixels + offset + r * stride, plane.reference + offset + r * stride, size_t{count} * 8);
}

}  // namespace zerva::video
