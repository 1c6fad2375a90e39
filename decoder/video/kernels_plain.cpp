// The plain routines: the reference for every vector version.
#include <cstring>

#include "decoder/base/cpu_features.h"
#include "decoder/video/inverse_transform.h"
#include "decoder/video/video_kernels.h"

namespace zerva::video {
namespace {

// Every routine here goes through the shared integer transform, so vector versions must match its
// bytes exactly.
void transform_rows(const int16_t* coefficients, const int32_t* factors, uint8_t out[64]) {
  inverse_transform(coefficients, factors, out);
}

void idct_put(const int16_t* coefficients, const int32_t* factors, uint8_t* destination, ptrdiff_t stride) {
  uint8_t out[64];
  transform_rows(coefficients, factors, out);
  for (int r = 0; r < 8; ++r) std::memcpy(destination + r * stride, out + r * 8, 8);
}

// Row r of pixels fills destination rows 2r and 2r+1 with 16 bytes, each value twice. The call
// writes a 16 x 16 area.
void put_doubled(uint8_t* destination, ptrdiff_t stride, const uint8_t* pixels) {
  for (int r = 0; r < 8; ++r) {
    uint8_t row[16];
    for (int k = 0; k < 8; ++k) row[2 * k] = row[2 * k + 1] = pixels[r * 8 + k];
    std::memcpy(destination + 2 * r * stride, row, 16);
    std::memcpy(destination + (2 * r + 1) * stride, row, 16);
  }
}

void idct_put_doubled(const int16_t* coefficients, const int32_t* factors, uint8_t* destination,
                      ptrdiff_t stride) {
  uint8_t out[64];
  transform_rows(coefficients, factors, out);
  put_doubled(destination, stride, out);
}

// Each reference row is read in full before its destination row is written, the same order as the
// AVX2 version. The sum wraps modulo 256.
void idct_add(const int16_t* coefficients, const int32_t* factors, uint8_t* destination, ptrdiff_t stride,
              const uint8_t* reference, ptrdiff_t reference_stride) {
  uint8_t out[64];
  transform_rows(coefficients, factors, out);
  for (int r = 0; r < 8; ++r) {
    uint8_t row[8];
    std::memcpy(row, reference + r * reference_stride, 8);
    for (int k = 0; k < 8; ++k) row[k] = static_cast<uint8_t>(row[k] + out[r * 8 + k]);
    std::memcpy(destination + r * stride, row, 8);
  }
}

// Rows pass through a temporary, so each source row is read before the destination row is written.
void copy_block(uint8_t* destination, ptrdiff_t stride, const uint8_t* source, ptrdiff_t source_stride) {
  for (int r = 0; r < 8; ++r) {
    uint8_t row[8];
    std::memcpy(row, source + r * source_stride, 8);
    std::memcpy(destination + r * stride, row, 8);
  }
}

// The residue is signed and the sum wraps; for example, 250 + 10 gives 4 and 3 + -5 gives 254.
void residue_add(uint8_t* destination, ptrdiff_t stride, const uint8_t* reference, ptrdiff_t reference_stride,
                 const int8_t* residue) {
  for (int r = 0; r < 8; ++r) {
    uint8_t row[8];
    std::memcpy(row, reference + r * reference_stride, 8);
    for (int k = 0; k < 8; ++k) row[k] = static_cast<uint8_t>(row[k] + residue[r * 8 + k]);
    std::memcpy(destination + r * stride, row, 8);
  }
}

// The constant is added modulo 256, so a value of 255 lowers every pixel by one.
void add_constant(uint8_t* destination, ptrdiff_t stride, const uint8_t* reference, ptrdiff_t reference_stride,
                  uint8_t value) {
  for (int r = 0; r < 8; ++r) {
    uint8_t row[8];
    std::memcpy(row, reference + r * reference_stride, 8);
    for (int k = 0; k < 8; ++k) row[k] = static_cast<uint8_t>(row[k] + value);
    std::memcpy(destination + r * stride, row, 8);
  }
}

void fill_block(uint8_t* destination, ptrdiff_t stride, uint8_t value) {
  for (int r = 0; r < 8; ++r) std::memset(destination + r * stride, value, 8);
}

void fill_doubled(uint8_t* destination, ptrdiff_t stride, uint8_t value) {
  for (int r = 0; r < 16; ++r) std::memset(destination + r * stride, value, 16);
}

// Bit k of patterns[r] picks colour2 for column k, with the lowest bit leftmost. For example,
// patterns[r] = 0x01 puts colour2 in column 0 only.
void pattern_block(uint8_t* destination, ptrdiff_t stride, uint8_t colour1, uint8_t colour2,
                   const uint8_t* patterns) {
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) destination[r * stride + k] = (patterns[r] >> k) & 1 ? colour2 : colour1;
}

// Builds the 8 x 8 pattern in a temporary with stride 8, then doubles it into the 16 x 16 area.
void pattern_doubled(uint8_t* destination, ptrdiff_t stride, uint8_t colour1, uint8_t colour2,
                     const uint8_t* patterns) {
  uint8_t pixels[64];
  pattern_block(pixels, 8, colour1, colour2, patterns);
  put_doubled(destination, stride, pixels);
}

void put_block(uint8_t* destination, ptrdiff_t stride, const uint8_t* pixels) {
  for (int r = 0; r < 8; ++r) std::memcpy(destination + r * stride, pixels + r * 8, 8);
}

// order[i] is the pixel position of the i-th value in run order, so this scatters run order into
// rows.
void expand_runs(uint8_t* pixels, const uint8_t* values, const uint8_t* order) {
  for (int i = 0; i < 64; ++i) pixels[order[i]] = values[i];
}

}  // namespace

// Sets every entry, so the vector setups that follow replace only the routines they provide.
void plain_video_kernels(VideoKernels* k) {
  k->idct_put = idct_put;
  k->idct_put_doubled = idct_put_doubled;
  k->idct_add = idct_add;
  k->copy_block = copy_block;
  k->residue_add = residue_add;
  k->add_constant = add_constant;
  k->fill_block = fill_block;
  k->fill_doubled = fill_doubled;
  k->pattern_block = pattern_block;
  k->pattern_doubled = pattern_doubled;
  k->put_block = put_block;
  k->put_doubled = put_doubled;
  k->expand_runs = expand_runs;
}

// SSE2 and then AVX2 overwrite entries in turn, so where both provide a routine the AVX2 one is
// kept.
VideoKernels select_video_kernels(uint32_t cpu_features) {
  VideoKernels kernels;
  plain_video_kernels(&kernels);
  if (cpu_features & kCpuSse2) sse2_video_kernels(&kernels);
  if (cpu_features & kCpuAvx2) avx2_video_kernels(&kernels);
  return kernels;
}

const VideoKernels& video_kernels() {
  // The function-local static is initialised once, on the first call; later calls return the same
  // table.
  static const VideoKernels kernels = select_video_kernels(enabled_cpu_features());
  return kernels;
}

}  // namespace zerva::video
