#include "decoder/audio/fourier.h"

#include <cmath>

namespace zerva {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TablePieces {
  uint32_t* bit_reverse;
  float* pass_cos;
  float* pass_sin;
  float* real_cos;
  float* real_sin;
  float* cosine_cos;
  float* cosine_sin;
};

TablePieces carve_tables(MemoryCarver& carver, uint32_t n, bool cosine) {
  uint32_t m = n / 2;
  TablePieces p{};
  p.bit_reverse = carver.take<uint32_t>(m);
  p.pass_cos = carver.take<float>(m);
  p.pass_sin = carver.take<float>(m);
  p.real_cos = carver.take<float>(m);
  p.real_sin = carver.take<float>(m);
  if (cosine) {
    p.cosine_cos = carver.take<float>(n);
    p.cosine_sin = carver.take<float>(n);
  }
  return p;
}

// The packed spectrum's complex value F_k = X_k - i Y_k for 0 <= k <= N/2.
inline void packed_bin(const float* c, uint32_t k, uint32_t m, float* re, float* im) {
  if (k == 0) {
    *re = c[0];
    *im = 0;
  } else if (k == m) {
    *re = c[1];
    *im = 0;
  } else {
    *re = c[2 * k];
    *im = -c[2 * k + 1];
  }
}

}  // namespace

size_t fourier_tables_bytes(uint32_t n, bool cosine) {
  MemoryCarver carver(nullptr);
  carve_tables(carver, n, cosine);
  return carver.used();
}

void fourier_tables_place(FourierTables* tables, void* memory, uint32_t n, bool cosine, const AudioDsp& dsp) {
  MemoryCarver carver(memory);
  TablePieces p = carve_tables(carver, n, cosine);
  uint32_t m = n / 2;
  uint32_t bits = 0;
  while ((1u << bits) < m) ++bits;
  for (uint32_t k = 0; k < m; ++k) {
    uint32_t r = 0;
    for (uint32_t b = 0; b < bits; ++b) r |= ((k >> b) & 1) << (bits - 1 - b);
    p.bit_reverse[k] = r;
  }
  p.pass_cos[0] = p.pass_cos[1] = p.pass_cos[2] = p.pass_cos[3] = 0;
  p.pass_sin[0] = p.pass_sin[1] = p.pass_sin[2] = p.pass_sin[3] = 0;
  for (uint32_t h = 4; h < m; h *= 2)
    for (uint32_t j = 0; j < h; ++j) {
      p.pass_cos[h + j] = static_cast<float>(std::cos(kPi * j / h));
      p.pass_sin[h + j] = static_cast<float>(std::sin(kPi * j / h));
    }
  for (uint32_t k = 0; k < m; ++k) {
    p.real_cos[k] = static_cast<float>(std::cos(2 * kPi * k / n));
    p.real_sin[k] = static_cast<float>(std::sin(2 * kPi * k / n));
  }
  if (cosine)
    for (uint32_t k = 0; k < n; ++k) {
      p.cosine_cos[k] = static_cast<float>(std::cos(kPi * k / (2.0 * n)));
      p.cosine_sin[k] = static_cast<float>(std::sin(kPi * k / (2.0 * n)));
    }
  tables->size = n;
  tables->bit_reverse = p.bit_reverse;
  tables->pass_cos = p.pass_cos;
  tables->pass_sin = p.pass_sin;
  tables->real_cos = p.real_cos;
  tables->real_sin = p.real_sin;
  tables->cosine_cos = p.cosine_cos;
  tables->cosine_sin = p.cosine_sin;
  tables->dsp = &dsp;
}

// With F the Hermitian spectrum of s (F_{N-k} = conj F_k), s[2t] + i s[2t+1] is the inverse
// transform of N/2 points of Z_k = (E_k + i O_k) / 2, where E_k = F_k + conj F_{N/2-k} and
// O_k = (F_k - conj F_{N/2-k}) e^{2 pi i k / N}.
void inverse_real_fourier_split(const FourierTables& tables, const float* packed, float* re, float* im) {
  uint32_t m = tables.size / 2;
  const uint32_t* reverse = tables.bit_reverse;
  for (uint32_t k = 0; k < m; ++k) {
    float fr, fi, gr, gi;
    packed_bin(packed, k, m, &fr, &fi);
    packed_bin(packed, m - k, m, &gr, &gi);
    gi = -gi;  // conj F_{M-k}
    float er = fr + gr, ei = fi + gi;
    float dr = fr - gr, di = fi - gi;
    float wc = tables.real_cos[k], ws = tables.real_sin[k];
    float or_ = dr * wc - di * ws, oi = dr * ws + di * wc;
    uint32_t r = reverse[k];
    re[r] = 0.5f * (er - oi);
    im[r] = 0.5f * (ei + or_);
  }
  tables.dsp->complex_passes(re, im, m, tables.pass_cos, tables.pass_sin);
}

void inverse_real_fourier(const FourierTables& tables, const float* packed, float* re, float* im, float* out) {
  inverse_real_fourier_split(tables, packed, re, im);
  uint32_t m = tables.size / 2;
  for (uint32_t t = 0; t < m; ++t) {
    out[2 * t] = re[t];
    out[2 * t + 1] = im[t];
  }
}

// The forward transform of N/2 points is the inverse one with real and imaginary parts
// exchanged on the way in and out. Its result Z_k then gives the N-point spectrum
// D_k = (Z_k + conj Z_{M-k}) / 2 - i (Z_k - conj Z_{M-k}) e^{-2 pi i k / N} / 2.
void forward_real_fourier(const FourierTables& tables, const float* x, float* re, float* im, float* packed) {
  uint32_t m = tables.size / 2;
  const uint32_t* reverse = tables.bit_reverse;
  for (uint32_t t = 0; t < m; ++t) {
    uint32_t r = reverse[t];
    re[r] = x[2 * t + 1];
    im[r] = x[2 * t];
  }
  tables.dsp->complex_passes(re, im, m, tables.pass_cos, tables.pass_sin);
  for (uint32_t k = 0; k <= m / 2; ++k) {
    uint32_t l = k == 0 ? 0 : m - k;
    // Z_k = (im[k], re[k]) after the exchange.
    float zr = im[k], zi = re[k];
    float yr = im[l], yi = -re[l];  // conj Z_{M-k}
    float ar = 0.5f * (zr + yr), ai = 0.5f * (zi + yi);
    float br = 0.5f * (zr - yr), bi = 0.5f * (zi - yi);
    // -i b e^{-i theta} = -i (br + i bi)(c - i s) = (bi c - br s) + i (-(br c + bi s))
    float c = tables.real_cos[k], s = tables.real_sin[k];
    float tr = bi * c - br * s, ti = -(br * c + bi * s);
    float dr = ar + tr, di = ai + ti;
    if (k == 0) {
      packed[0] = dr;
      // D_M: the twiddle is -1 there.
      packed[1] = ar - tr;
      continue;
    }
    packed[2 * k] = dr;
    packed[2 * k + 1] = -di;
    if (l != k) {
      // D_{M-k} from the same pair: Z_{M-k} and conj Z_k, twiddle e^{-i pi (M-k)/M} = -conj(e^{-i theta}).
      float ar2 = ar, ai2 = -ai;  // (Z_{M-k} + conj Z_k)/2 = conj(a)
      float br2 = -br, bi2 = bi;  // (Z_{M-k} - conj Z_k)/2 = -conj(b)
      float c2 = -c, s2 = s;      // e^{-i(pi - theta)} = -cos - i sin... cos(pi-theta) = -c, sin(pi-theta) = s
      float tr2 = bi2 * c2 - br2 * s2, ti2 = -(br2 * c2 + bi2 * s2);
      packed[2 * l] = ar2 + tr2;
      packed[2 * l + 1] = -(ai2 + ti2);
    }
  }
}

// s[2n] and s[2n+1] are the real inverse transform's r[n] and r[N-1-n] for the spectrum
// V_k = w^k (c_k - i c_{N-k}), w = e^{i pi / (2N)}, V_0 = 2 c_0; packed as X = Re V, Y = -Im V.
void inverse_cosine(const FourierTables& tables, const float* c, float* re, float* im, float* scratch, float* out,
                    uint32_t stride) {
  uint32_t n = tables.size, m = n / 2;
  scratch[0] = 2 * c[0];
  scratch[1] = 1.41421356237309505f * c[m];
  for (uint32_t k = 1; k < m; ++k) {
    float a = c[k], b = c[n - k];
    float wc = tables.cosine_cos[k], ws = tables.cosine_sin[k];
    // (wc + i ws)(a - i b) = (wc a + ws b) + i (ws a - wc b)
    scratch[2 * k] = wc * a + ws * b;
    scratch[2 * k + 1] = -(ws * a - wc * b);
  }
  inverse_real_fourier_split(tables, scratch, re, im);
  // r[2t] = re[t], r[2t+1] = im[t]; r[i] goes to s[2i] for i < N/2, else to s[2(N-1-i)+1].
  for (uint32_t t = 0; t < m / 2; ++t) {
    out[stride * (4 * t)] = re[t];
    out[stride * (4 * t + 2)] = im[t];
  }
  for (uint32_t t = m / 2; t < m; ++t) {
    out[stride * (2 * (n - 1 - 2 * t) + 1)] = re[t];
    out[stride * (2 * (n - 2 - 2 * t) + 1)] = im[t];
  }
}

// With v[n] = x[2n], v[N-1-n] = x[2n+1]: C_k = Re(e^{-i pi k / (2N)} V_k), V the transform of v.
void forward_cosine(const FourierTables& tables, const float* x, float* re, float* im, float* scratch, float* out) {
  uint32_t n = tables.size, m = n / 2;
  float* v = out;
  for (uint32_t t = 0; t < m; ++t) {
    v[t] = x[2 * t];
    v[n - 1 - t] = x[2 * t + 1];
  }
  forward_real_fourier(tables, v, re, im, scratch);
  // V_k = X_k - i Y_k; for k > M, V_k = conj V_{N-k}.
  out[0] = scratch[0];
  for (uint32_t k = 1; k < n; ++k) {
    float xr, xi;
    if (k < m) {
      xr = scratch[2 * k];
      xi = -scratch[2 * k + 1];
    } else if (k == m) {
      xr = scratch[1];
      xi = 0;
    } else {
      xr = scratch[2 * (n - k)];
      xi = scratch[2 * (n - k) + 1];
    }
    // Re((wc - i ws)(xr + i xi)) = wc xr + ws xi
    out[k] = tables.cosine_cos[k] * xr + tables.cosine_sin[k] * xi;
  }
}

}  // namespace zerva
