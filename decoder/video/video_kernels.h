// The 8x8 pixel routines of the block decoder, in a table chosen once from the processor feature
// word. Every routine writes its rows top to bottom and reads each source row whole before
// writing the destination row, so all versions agree even when a source overlaps the destination
// (a motion copy within the one picture of a key-frame movie).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerva::video {

struct VideoKernels {
  // Inverse transform of a coefficient block (pixel order) with a quantiser table.
  void (*idct_put)(const int16_t* coefficients, const int32_t* factors, uint8_t* destination, ptrdiff_t stride);
  void (*idct_put_doubled)(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                           ptrdiff_t stride);
  void (*idct_add)(const int16_t* coefficients, const int32_t* factors, uint8_t* destination, ptrdiff_t stride,
                   const uint8_t* reference, ptrdiff_t reference_stride);
  void (*copy_block)(uint8_t* destination, ptrdiff_t stride, const uint8_t* source, ptrdiff_t source_stride);
  // destination = reference + residue (pixel order), modulo 256.
  void (*residue_add)(uint8_t* destination, ptrdiff_t stride, const uint8_t* reference, ptrdiff_t reference_stride,
                      const int8_t* residue);
  // destination = reference + value, modulo 256: an inter block whose transform is one value.
  void (*add_constant)(uint8_t* destination, ptrdiff_t stride, const uint8_t* reference, ptrdiff_t reference_stride,
                       uint8_t value);
  void (*fill_block)(uint8_t* destination, ptrdiff_t stride, uint8_t value);
  void (*fill_doubled)(uint8_t* destination, ptrdiff_t stride, uint8_t value);
  // Bit k of patterns[r] set: pixel (r, k) takes colour2, else colour1.
  void (*pattern_block)(uint8_t* destination, ptrdiff_t stride, uint8_t colour1, uint8_t colour2,
                        const uint8_t* patterns);
  void (*pattern_doubled)(uint8_t* destination, ptrdiff_t stride, uint8_t colour1, uint8_t colour2,
                          const uint8_t* patterns);
  // 64 pixels in rows top to bottom.
  void (*put_block)(uint8_t* destination, ptrdiff_t stride, const uint8_t* pixels);
  void (*put_doubled)(uint8_t* destination, ptrdiff_t stride, const uint8_t* pixels);
  // pixels[order[i]] = values[i] for i = 0 to 63: a run block's values in run order into pixels.
  void (*expand_runs)(uint8_t* pixels, const uint8_t* values, const uint8_t* order);
};

void plain_video_kernels(VideoKernels* kernels);
// Replace the routines that have SSE2 (AVX2) versions; false when this build has none.
bool sse2_video_kernels(VideoKernels* kernels);
bool avx2_video_kernels(VideoKernels* kernels);

// The best table for a feature word.
VideoKernels select_video_kernels(uint32_t cpu_features);

// The table for this processor, chosen on first use from the enabled feature word.
const VideoKernels& video_kernels();

}  // namespace zerva::video
