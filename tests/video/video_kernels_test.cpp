// Every vector kernel against its plain twin on random inputs, byte for byte, including the
// destination bytes around the block (nothing may be written outside it).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/video/inverse_transform.h"
#include "decoder/video/video_format.h"
#include "decoder/video/video_kernels.h"

namespace {

using namespace zerva::video;

// Row pitch of both scratch buffers; 20 rows of 40 bytes leave bytes beside, above and below each
// block, and a kernel must leave those bytes as they were.
constexpr ptrdiff_t kStride = 40;

// One trial's inputs. The test copies the whole struct, so the plain and vector runs start from
// identical bytes, including the bytes around the block. The fixed arrays are 16-byte aligned,
// while the block pointers into the two vectors sit at odd offsets.
struct Buffers {
  std::vector<uint8_t> destination, reference;
  alignas(16) int16_t coefficients[64];
  alignas(16) uint8_t pixels[64];
  alignas(16) int8_t residue[64];
  uint8_t patterns[8];
  uint8_t order[64];
  uint8_t colour1, colour2;
};

// The trial number picks the input shape. trial % 3 sets the coefficient range (0: full 16-bit, 1:
// ±300, 2: ±20). Odd trials fill every coefficient, while even ones keep about one in four. Every
// fifth trial forces an extreme DC.
Buffers random_buffers(std::mt19937& rng, int trial) {
  Buffers b;
  std::uniform_int_distribution<int> byte(0, 255);
  b.destination.resize(kStride * 20);
  b.reference.resize(kStride * 20);
  for (auto& v : b.destination) v = static_cast<uint8_t>(byte(rng));
  for (auto& v : b.reference) v = static_cast<uint8_t>(byte(rng));
  // Coefficients from sparse and small to dense and extreme, so that the 32-bit products wrap.
  int range = trial % 3 == 0 ? 32767 : trial % 3 == 1 ? 300 : 20;
  std::uniform_int_distribution<int> coefficient(-range, range);
  for (int i = 0; i < 64; ++i)
    b.coefficients[i] = static_cast<int16_t>(trial % 2 || rng() % 4 == 0 ? coefficient(rng) : 0);
  // Trials 10, 20, ... get DC -32768, and trials 5, 15, ... get 32767, the two ends of int16.
  if (trial % 5 == 0) b.coefficients[0] = static_cast<int16_t>(trial % 10 == 0 ? -32768 : 32767);
  for (auto& v : b.pixels) v = static_cast<uint8_t>(byte(rng));
  for (auto& v : b.residue) v = static_cast<int8_t>(byte(rng));
  for (auto& v : b.patterns) v = static_cast<uint8_t>(byte(rng));
  // The scan order is row trial % 16 of kRunPatterns, so consecutive trials cycle through its
  // first sixteen rows.
  for (int i = 0; i < 64; ++i) b.order[i] = kRunPatterns[trial % 16][i];
  b.colour1 = static_cast<uint8_t>(byte(rng));
  b.colour2 = static_cast<uint8_t>(byte(rng));
  return b;
}

// Names an instruction set, the CPU feature bit it needs, and the function that puts its routines
// into a kernel table; that function returns false when the set has none.
struct VectorSet {
  const char* label;
  uint32_t feature;
  bool (*install)(VideoKernels*);
};

// Each instruction set's routines alone on top of the plain table, so that every routine it
// replaces is compared with its plain twin.
class VideoKernelsByInstructionSet : public testing::TestWithParam<VectorSet> {};

TEST_P(VideoKernelsByInstructionSet, EveryVectorKernelMatchesItsPlainTwin) {
  VideoKernels plain, vector;
  plain_video_kernels(&plain);
  plain_video_kernels(&vector);
  // Both tables start plain, so routines the set does not replace are compared plain against
  // plain. The test is skipped, not failed, when the CPU lacks the feature or the set installs
  // nothing.
  if (!(zerva::detected_cpu_features() & GetParam().feature) || !GetParam().install(&vector))
    GTEST_SKIP() << "no " << GetParam().label << " kernels here";

  const QuantiserTables& q = quantiser_tables();
  // The fixed seed keeps failures reproducible. The generator keeps running across kernels, so a
  // kernel's inputs depend on how many kernels come before it.
  std::mt19937 rng(2024);
  using Run = std::function<void(const VideoKernels&, Buffers&)>;
  // Quantiser rows are picked from random data masked with & 15, which keeps the index in 0 to 15.
  // The "onto itself" and "overlapping" entries take source and destination from the same buffer,
  // so the vector kernel must read and write in an order that yields the plain kernel's bytes.
  const std::vector<std::pair<const char*, Run>> kernels = {
      {"idct_put", [&](const VideoKernels& k, Buffers& b) { k.idct_put(b.coefficients, q.intra[b.coefficients[5] & 15].data(), &b.destination[kStride + 3], kStride); }},
      {"idct_put_doubled", [&](const VideoKernels& k, Buffers& b) { k.idct_put_doubled(b.coefficients, q.intra[b.colour1 & 15].data(), &b.destination[kStride + 3], kStride); }},
      {"idct_add", [&](const VideoKernels& k, Buffers& b) { k.idct_add(b.coefficients, q.inter[b.colour2 & 15].data(), &b.destination[kStride + 3], kStride, &b.reference[5], kStride); }},
      {"idct_add onto itself", [&](const VideoKernels& k, Buffers& b) { k.idct_add(b.coefficients, q.inter[3].data(), &b.destination[2 * kStride + 4], kStride, &b.destination[kStride + 7], kStride); }},
      {"copy_block", [](const VideoKernels& k, Buffers& b) { k.copy_block(&b.destination[kStride + 1], kStride, &b.reference[3 * kStride + 9], kStride); }},
      {"copy_block overlapping", [](const VideoKernels& k, Buffers& b) { k.copy_block(&b.destination[kStride + 1], kStride, &b.destination[2 * kStride + 4], kStride); }},
      {"residue_add", [](const VideoKernels& k, Buffers& b) { k.residue_add(&b.destination[kStride + 2], kStride, &b.reference[7], kStride, b.residue); }},
      {"add_constant", [](const VideoKernels& k, Buffers& b) { k.add_constant(&b.destination[kStride + 2], kStride, &b.reference[7], kStride, b.colour1); }},
      {"add_constant onto itself", [](const VideoKernels& k, Buffers& b) { k.add_constant(&b.destination[2 * kStride + 1], kStride, &b.destination[kStride + 6], kStride, b.colour2); }},
      {"fill_block", [](const VideoKernels& k, Buffers& b) { k.fill_block(&b.destination[kStride + 2], kStride, b.colour1); }},
      {"fill_doubled", [](const VideoKernels& k, Buffers& b) { k.fill_doubled(&b.destination[kStride + 2], kStride, b.colour1); }},
      {"pattern_block", [](const VideoKernels& k, Buffers& b) { k.pattern_block(&b.destination[kStride + 2], kStride, b.colour1, b.colour2, b.patterns); }},
      {"pattern_doubled", [](const VideoKernels& k, Buffers& b) { k.pattern_doubled(&b.destination[kStride + 2], kStride, b.colour1, b.colour2, b.patterns); }},
      {"put_block", [](const VideoKernels& k, Buffers& b) { k.put_block(&b.destination[kStride + 2], kStride, b.pixels); }},
      {"put_doubled", [](const VideoKernels& k, Buffers& b) { k.put_doubled(&b.destination[kStride + 2], kStride, b.pixels); }},
      {"expand_runs", [](const VideoKernels& k, Buffers& b) { k.expand_runs(&b.destination[0], b.pixels, b.order); }},
  };
  for (const auto& [name, run] : kernels) {
    for (int trial = 0; trial < 2000; ++trial) {
      Buffers a = random_buffers(rng, trial);
      // b is a copy of a, so both kernels see the same inputs; comparing the whole destination
      // vector also catches any byte written outside the block.
      Buffers b = a;
      run(plain, a);
      run(vector, b);
      ASSERT_EQ(a.destination, b.destination) << name << ", trial " << trial;
    }
  }
}

// Test names end in the set's label, for example /sse2 and /avx2.
INSTANTIATE_TEST_SUITE_P(VideoKernels, VideoKernelsByInstructionSet,
                         testing::Values(VectorSet{"sse2", zerva::kCpuSse2, sse2_video_kernels},
                                         VectorSet{"avx2", zerva::kCpuAvx2, avx2_video_kernels}),
                         [](const testing::TestParamInfo<VectorSet>& info) { return std::string(info.param.label); });

// Blocks that code no coefficient list skip the transform: the one value must be the full
// transform's every byte, for every DC value and quantiser, wrapping products included.
TEST(VideoKernels, DcOnlyTransformMatchesTheFullTransform) {
  const QuantiserTables& q = quantiser_tables();
  for (int kind = 0; kind < 2; ++kind)
    for (int quantiser = 0; quantiser < 16; ++quantiser) {
      const int32_t* factors = (kind == 0 ? q.intra : q.inter)[quantiser].data();
      // DC steps by 1 where |dc| < 600 and by 97 elsewhere. From -32768 it jumps through -661 to
      // -564, counts up one at a time to 600, then climbs by 97 to 32707.
      for (int dc = -32768; dc <= 32767; dc += dc > -600 && dc < 600 ? 1 : 97) {
        int16_t coefficients[64] = {};
        coefficients[0] = static_cast<int16_t>(dc);
        uint8_t full[64];
        inverse_transform(coefficients, factors, full);
        // The shortcut sees only the DC coefficient and the first factor, yet it must equal all 64
        // pixels of the full transform.
        const uint8_t value = inverse_transform_dc_only(coefficients[0], factors[0]);
        for (int i = 0; i < 64; ++i)
          ASSERT_EQ(full[i], value) << "kind " << kind << " quantiser " << quantiser << " dc " << dc << " pixel " << i;
      }
    }
}

}  // namespace
