#include "decoder/video/block_reconstruction.h"

namespace zerva::video {
namespace {

void reconstruct_scaled(const VideoKernels& k, uint8_t* at, ptrdiff_t stride, const ParsedBlock& b) {
  const QuantiserTables& q = quantiser_tables();
  switch (b.sub_type) {
    case kBlockRun: {
      alignas(16) uint8_t pixels[64];
      k.expand_runs(pixels, b.run_values, b.run_order);
      k.put_doubled(at, stride, pixels);
      break;
    }
    case kBlockIntra: k.idct_put_doubled(b.coefficients, q.intra[b.quantiser].data(), at, stride); break;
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
  const uint8_t* moved = same + b.dy * stride + b.dx;
  const QuantiserTables& q = quantiser_tables();
  switch (b.type) {
    case kBlockSkip:
      if (plane.reference != plane.pixels) k.copy_block(at, stride, same, stride);
      break;
    case kBlockScaled: reconstruct_scaled(k, at, stride, b); break;
    case kBlockMotion: k.copy_block(at, stride, moved, stride); break;
    case kBlockRun: {
      alignas(16) uint8_t pixels[64];
      k.expand_runs(pixels, b.run_values, b.run_order);
      k.put_block(at, stride, pixels);
      break;
    }
    case kBlockResidue: k.residue_add(at, stride, moved, stride, b.residue); break;
    case kBlockIntra: k.idct_put(b.coefficients, q.intra[b.quantiser].data(), at, stride); break;
    case kBlockFill: k.fill_block(at, stride, b.colour1); break;
    case kBlockInter:
      k.idct_add(b.coefficients, q.inter[b.quantiser].data(), at, stride, moved, stride);
      break;
    case kBlockPattern: k.pattern_block(at, stride, b.colour1, b.colour2, b.patterns); break;
    case kBlockRaw: k.put_block(at, stride, b.pixels); break;
    default: break;
  }
}

}  // namespace zerva::video
