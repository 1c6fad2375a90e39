// The fast transforms against a direct evaluation of their sums, for every size the audio coding
// uses, with every kernel table the processor offers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "decoder/audio/audio_dsp.h"
#include "decoder/audio/fourier.h"
#include "decoder/base/cpu_features.h"

namespace zerva {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Transforms {
  explicit Transforms(uint32_t n, const AudioDsp& dsp)
      : memory(fourier_tables_bytes(n, true) / 4 + 8), re(n / 2), im(n / 2), scratch(n) {
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 31) & ~uintptr_t{31});
    fourier_tables_place(&tables, aligned, n, true, dsp);
  }
  std::vector<float> memory;
  FourierTables tables;
  std::vector<float> re, im, scratch;
};

// Callers seed with n plus a per-test offset, so each test and size gets different data.
std::vector<float> random_values(uint32_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  std::vector<float> v(n);
  for (float& x : v) x = value(random);
  return v;
}

// Largest difference relative to the largest magnitude of the expected values.
double relative_error(const std::vector<float>& got, const std::vector<double>& want) {
  // The scale starts at 1e-9 so an all-zero expectation never divides by zero.
  double worst = 0, scale = 1e-9;
  for (size_t i = 0; i < want.size(); ++i) {
    worst = std::max(worst, std::fabs(got[i] - want[i]));
    scale = std::max(scale, std::fabs(want[i]));
  }
  return worst / scale;
}

// The parameters are the transform size, and whether to use the table picked for the enabled
// features instead of the plain one.
class FourierTest : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {
 protected:
  uint32_t n() const { return std::get<0>(GetParam()); }
  const AudioDsp& dsp() const {
    return std::get<1>(GetParam()) ? audio_dsp_for(enabled_cpu_features()) : audio_dsp_plain();
  }
};

TEST_P(FourierTest, InverseRealMatchesTheDirectSum) {
  Transforms t(n(), dsp());
  std::vector<float> c = random_values(n(), n());
  std::vector<double> want(n());
  for (uint32_t s = 0; s < n(); ++s) {
    // Packed layout: c[0] is the zero-frequency term and c[1] the top-frequency term, both halved.
    // For odd s the top term is negated, since cos(πs) = −1. Pairs c[2k] and c[2k+1] hold the
    // cosine and sine weights.
    double sum = (c[0] + c[1] * (s % 2 ? -1.0 : 1.0)) / 2;
    for (uint32_t k = 1; k < n() / 2; ++k)
      sum += c[2 * k] * std::cos(2 * kPi * k * s / n()) + c[2 * k + 1] * std::sin(2 * kPi * k * s / n());
    want[s] = sum;
  }
  std::vector<float> got(n());
  inverse_real_fourier(t.tables, c.data(), t.re.data(), t.im.data(), got.data());
  EXPECT_LT(relative_error(got, want), 2e-6);
}

TEST_P(FourierTest, ForwardRealMatchesTheDirectSum) {
  Transforms t(n(), dsp());
  std::vector<float> x = random_values(n(), n() + 1);
  std::vector<double> want(n());
  for (uint32_t k = 0; k <= n() / 2; ++k) {
    double cs = 0, sn = 0;
    for (uint32_t s = 0; s < n(); ++s) {
      cs += x[s] * std::cos(2 * kPi * k * s / n());
      sn += x[s] * std::sin(2 * kPi * k * s / n());
    }
    // The sine sums at k = 0 and k = n/2 are zero, so the output packs both cosine sums into the
    // first two slots.
    if (k == 0) want[0] = cs;
    else if (k == n() / 2) want[1] = cs;
    else {
      want[2 * k] = cs;
      want[2 * k + 1] = sn;
    }
  }
  std::vector<float> got(n());
  forward_real_fourier(t.tables, x.data(), t.re.data(), t.im.data(), got.data());
  EXPECT_LT(relative_error(got, want), 2e-6);
}

TEST_P(FourierTest, InverseCosineMatchesTheDirectSumAtAnyStride) {
  Transforms t(n(), dsp());
  std::vector<float> c = random_values(n(), n() + 2);
  std::vector<double> want(n());
  for (uint32_t s = 0; s < n(); ++s) {
    double sum = 0;
    // A cosine sum with each sample index moved by half a sample.
    for (uint32_t k = 0; k < n(); ++k) sum += c[k] * std::cos(kPi * k * (s + 0.5) / n());
    want[s] = sum;
  }
  // The strided output starts full of −7. Stride 2 from offset 1 must write only odd slots, and
  // exactly the values of the plain-stride call.
  std::vector<float> got(n()), strided(2 * n(), -7.0f);
  inverse_cosine(t.tables, c.data(), t.re.data(), t.im.data(), t.scratch.data(), got.data());
  EXPECT_LT(relative_error(got, want), 2e-6);
  inverse_cosine(t.tables, c.data(), t.re.data(), t.im.data(), t.scratch.data(), strided.data() + 1, 2);
  for (uint32_t s = 0; s < n(); ++s) {
    ASSERT_EQ(strided[2 * s + 1], got[s]) << s;
    ASSERT_EQ(strided[2 * s], -7.0f) << "stride 2 wrote between the samples at " << s;
  }
}

TEST_P(FourierTest, ForwardCosineMatchesTheDirectSum) {
  Transforms t(n(), dsp());
  std::vector<float> x = random_values(n(), n() + 3);
  std::vector<double> want(n());
  for (uint32_t k = 0; k < n(); ++k) {
    double sum = 0;
    for (uint32_t s = 0; s < n(); ++s) sum += x[s] * std::cos(kPi * k * (s + 0.5) / n());
    want[k] = sum;
  }
  std::vector<float> got(n());
  forward_cosine(t.tables, x.data(), t.re.data(), t.im.data(), t.scratch.data(), got.data());
  EXPECT_LT(relative_error(got, want), 2e-6);
}

// Seven sizes times both kernel choices gives 14 instances of each test.
INSTANTIATE_TEST_SUITE_P(Sizes, FourierTest,
                         ::testing::Combine(::testing::Values(8u, 16u, 32u, 512u, 1024u, 2048u, 4096u),
                                            ::testing::Bool()));

}  // namespace
}  // namespace zerva
