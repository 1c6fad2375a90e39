// The transforms of the audio coding, for N real values (a power of two, 8 or more), built on
// one inverse complex transform of N / 2 points on split real and imaginary arrays.
//
// Spectrum layout ("packed"): c[0] = X_0, c[1] = X_{N/2}, and for 1 <= k < N/2 c[2k] = X_k,
// c[2k + 1] = Y_k, where X_k = sum x[t] cos(2 pi k t / N) and Y_k = sum x[t] sin(2 pi k t / N).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/audio/audio_dsp.h"

namespace zerva {

struct FourierTables {
  uint32_t size = 0;                     // N
  const uint32_t* bit_reverse = nullptr; // N / 2 entries
  const float* pass_cos = nullptr;       // complex pass twiddles, N / 2 entries each
  const float* pass_sin = nullptr;
  const float* real_cos = nullptr;       // cos and sin of 2 pi k / N, k < N / 2
  const float* real_sin = nullptr;
  const float* cosine_cos = nullptr;     // cos and sin of pi k / (2N), k < N; null unless asked for
  const float* cosine_sin = nullptr;
  const AudioDsp* dsp = nullptr;
};

// Bytes of the tables for N, with or without the cosine transform's tables (32-byte pieces).
size_t fourier_tables_bytes(uint32_t n, bool cosine);

// Fills the tables in memory of fourier_tables_bytes(n, cosine) bytes, 32-byte aligned.
void fourier_tables_place(FourierTables* tables, void* memory, uint32_t n, bool cosine, const AudioDsp& dsp);

// Work areas below: re and im hold N / 2 floats each; other arrays N floats. No two overlap.

// s[t] = (c[0] + c[1] (-1)^t) / 2 + sum over 1 <= k < N/2 of (c[2k] cos(2 pi k t / N) +
// c[2k + 1] sin(2 pi k t / N)), left split: s[2t] = re[t], s[2t + 1] = im[t].
void inverse_real_fourier_split(const FourierTables& tables, const float* packed, float* re, float* im);

// The same with s written in order to out.
void inverse_real_fourier(const FourierTables& tables, const float* packed, float* re, float* im, float* out);

// The packed spectrum of x (see above).
void forward_real_fourier(const FourierTables& tables, const float* x, float* re, float* im, float* packed);

// s[t] = sum over k < N of c[k] cos(pi k (t + 1/2) / N), written to out[stride x t]. scratch
// holds N floats.
void inverse_cosine(const FourierTables& tables, const float* c, float* re, float* im, float* scratch, float* out,
                    uint32_t stride = 1);

// C[k] = sum over t < N of x[t] cos(pi k (t + 1/2) / N). scratch holds N floats.
void forward_cosine(const FourierTables& tables, const float* x, float* re, float* im, float* scratch, float* out);

// A bump carver over caller memory: with a null base it only counts.
class MemoryCarver {
 public:
  explicit MemoryCarver(void* base) : base_(static_cast<uint8_t*>(base)) {}
  template <typename T>
  T* take(size_t count) {
    size_t offset = used_;
    used_ += (count * sizeof(T) + 31) & ~size_t{31};
    return base_ ? reinterpret_cast<T*>(base_ + offset) : nullptr;
  }
  size_t used() const { return used_; }

 private:
  uint8_t* base_;
  size_t used_ = 0;
};

}  // namespace zerva
