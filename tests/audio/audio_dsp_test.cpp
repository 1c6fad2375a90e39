// Every vector audio kernel against its plain twin on random inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "decoder/audio/audio_dsp.h"
#include "decoder/audio/audio_dsp_x86.h"
#include "decoder/audio/fourier.h"
#include "decoder/base/cpu_features.h"

namespace zerva {
namespace {

struct Table {
  const char* name;
  uint32_t feature;
};

// Builds the list from the detected features only, so on a processor with neither feature the test
// below checks nothing. The AVX2 entry also carries the SSE2 bit, so the selector gets a mask that
// holds both.
std::vector<Table> vector_tables() {
  std::vector<Table> tables;
  uint32_t have = detected_cpu_features();
  if (have & kCpuSse2) tables.push_back({"sse2", kCpuSse2});
  if (have & kCpuAvx2) tables.push_back({"avx2", kCpuAvx2 | kCpuSse2});
  return tables;
}

// Values around and beyond the sample range, halves that must round to even, and NaN.
std::vector<float> conversion_inputs(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> wide(-70000.0f, 70000.0f);
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) {
    // The index modulo 7 picks the kind of value. Case 0 is a random whole number plus exactly one
    // half. Cases 1 and 2 lie just past the int16 limits. Case 3 gives NaN when i is not a
    // multiple of 3 and 1e30 when it is: i = 3 gives 1e30 and i = 10 gives NaN. Cases 4 to 6 are
    // plain uniform values.
    switch (i % 7) {
      case 0: v[i] = std::floor(wide(random)) + 0.5f; break;
      case 1: v[i] = 32767.5f; break;
      case 2: v[i] = -32768.5f; break;
      case 3: v[i] = i % 3 ? std::numeric_limits<float>::quiet_NaN() : 1e30f; break;
      default: v[i] = wide(random);
    }
  }
  return v;
}

TEST(AudioDspTest, VectorKernelsMatchThePlainOnes) {
  const AudioDsp& plain = audio_dsp_plain();
  for (const Table& t : vector_tables()) {
    SCOPED_TRACE(t.name);
    const AudioDsp& vector = audio_dsp_for(t.feature);
    // If the feature mask fell back to the plain table, every comparison below would pass
    // trivially.
    ASSERT_NE(&vector, &plain);
    // The counts 1, 7 and 33 are not multiples of 8, so they leave tails after any whole vector
    // steps.
    for (uint32_t count : {1u, 7u, 8u, 33u, 1024u}) {
      // Each count seeds its own streams. The imaginary parts use count + 9 so they differ from
      // the real parts.
      std::vector<float> re = conversion_inputs(count, count), im = conversion_inputs(count, count + 9);
      // The vector output has one extra element set to 77. It catches a store past the 2 * count
      // outputs the kernel may write.
      std::vector<int16_t> want(2 * count), got(2 * count + 1, 77);
      plain.pairs_to_int16(re.data(), im.data(), count, 0.75f, want.data());
      vector.pairs_to_int16(re.data(), im.data(), count, 0.75f, got.data());
      for (uint32_t i = 0; i < 2 * count; ++i) ASSERT_EQ(got[i], want[i]) << "pairs, " << count << " at " << i;
      ASSERT_EQ(got[2 * count], 77) << "pairs wrote past the end";
      std::vector<int16_t> want_flat(count), got_flat(count + 1, 77);
      // A scale of 1.0 passes the ±32767.5 and whole-plus-half inputs to the converter unchanged.
      plain.floats_to_int16(re.data(), count, 1.0f, want_flat.data());
      vector.floats_to_int16(re.data(), count, 1.0f, got_flat.data());
      for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(got_flat[i], want_flat[i]) << "floats, " << count << " at " << i;
      ASSERT_EQ(got_flat[count], 77) << "floats wrote past the end";
    }
    for (uint32_t m : {4u, 8u, 16u, 256u, 2048u}) {
      std::vector<uint8_t> memory(fourier_tables_bytes(2 * m, false) + 32);
      // Rounds the address up to a multiple of 32. The 32 spare bytes keep the tables inside the
      // buffer; an address ending in 0x05 becomes one ending in 0x20.
      void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 31) & ~uintptr_t{31});
      FourierTables tables;
      // Both kernels use the same tables, built by the plain table, so only the pass code differs.
      fourier_tables_place(&tables, aligned, 2 * m, false, plain);
      std::mt19937 random(m);
      std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
      std::vector<float> re(m), im(m);
      for (uint32_t i = 0; i < m; ++i) {
        re[i] = value(random);
        im[i] = value(random);
      }
      // complex_passes works in place, so the plain run gets its own copy of the same input.
      std::vector<float> want_re = re, want_im = im;
      plain.complex_passes(want_re.data(), want_im.data(), m, tables.pass_cos, tables.pass_sin);
      vector.complex_passes(re.data(), im.data(), m, tables.pass_cos, tables.pass_sin);
      for (uint32_t i = 0; i < m; ++i) {
        // The tolerance grows with m and the ±1000 input range; for m = 2048 it is about 2.05.
        ASSERT_NEAR(re[i], want_re[i], 1e-6 * 1000 * m) << m << " at " << i;
        ASSERT_NEAR(im[i], want_im[i], 1e-6 * 1000 * m) << m << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zerva
