// Every vector routine of the resampler against its plain twin, bit for bit, on random rows of
// every length around the vector widths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "vidkit/input/picture/picture_steps.h"
#include "vidkit/input/picture/resample_rows.h"

namespace vidkit::picture {
namespace {

// Compares the raw bytes rather than using ==, so the vector routines must match the plain ones
// exactly: -0.0 and 0.0 count as different, and identical NaN bit patterns count as equal. Vectors
// of equal size that are both empty are equal without calling memcmp, because their data()
// pointers may be null.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// For each vector entry this CPU can run, every routine the entry provides is fed the same random
// inputs as the plain table's routine, and the two outputs must agree.
TEST(ResampleVectorRows, EveryRoutineMatchesItsPlainTwin) {
  const ResampleRowsEntry* entries;
  // The call sets entries to point at the table and returns how many entries it holds.
  const int count = vector_resample_rows(&entries);
  const ResampleRows& plain = plain_resample_rows();
  const uint32_t cpu = zerva::detected_cpu_features();
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> weight(-0.3, 1.2);
  for (int e = 0; e < count; ++e) {
    const ResampleRowsEntry& entry = entries[e];
    // An entry is skipped unless every feature bit it needs is present. For example, if needs is
    // 0b110 and cpu is 0b010, the AND gives 0b010, which is not needs, so the entry is skipped.
    if ((cpu & entry.needs) != entry.needs) continue;
    // The lengths sit just below, at and just above several small powers of two, so that both the
    // full vector loops and the leftover tail of each routine run.
    for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100}) {
      std::vector<uint32_t> pixels(n);
      for (auto& p : pixels) p = rng();
      // Each pixel widens to 4 doubles. The plain widen output is the reference for widen and is
      // also the input row for the scale, accumulate and vertical checks below.
      std::vector<double> row(size_t(n) * 4);
      plain.widen(pixels.data(), n, row.data());
      // A null pointer in an entry means that entry does not provide that routine, so that check
      // is skipped.
      if (entry.rows.widen) {
        std::vector<double> got(row.size());
        entry.rows.widen(pixels.data(), n, got.data());
        ASSERT_TRUE(same_bits(got, row)) << entry.name << " widen, " << n;
      }
      // n must be positive because each tap's source pixel is rng() % n.
      if (entry.rows.horizontal && n > 0) {
        // Random lists of up to 6 taps per output pixel, some out of order, as mirroring makes.
        const int out_width = 1 + n % 11;
        // first holds prefix offsets into list: output pixel x uses list[first[x]] up to
        // list[first[x + 1]], so it starts at 0 and gains one entry per output pixel.
        std::vector<int32_t> first{0};
        std::vector<Contribution> list;
        for (int x = 0; x < out_width; ++x) {
          const int taps = 1 + int(rng() % 6);
          for (int t = 0; t < taps; ++t) list.push_back({int32_t(rng() % n), 0, weight(rng)});
          first.push_back(int32_t(list.size()));
        }
        std::vector<double> want(size_t(out_width) * 4), got(want.size());
        plain.horizontal(pixels.data(), first.data(), list.data(), out_width, want.data());
        entry.rows.horizontal(pixels.data(), first.data(), list.data(), out_width, got.data());
        ASSERT_TRUE(same_bits(got, want)) << entry.name << " horizontal, " << n;
      }
      // The weights run from -0.3 to 1.2, so negative weights and weights above one are both
      // covered.
      const double w = weight(rng);
      std::vector<double> sums(row.size());
      // The sums fall in [-110, 340), from -0.3 * 300 - 20 up to 1.2 * 300 - 20, so values below 0
      // and above 255 occur.
      for (auto& s : sums) s = weight(rng) * 300.0 - 20.0;
      if (entry.rows.scale) {
        std::vector<double> want(row.size()), got(row.size());
        // scale and accumulate take a count of doubles (4 per pixel), not a count of pixels.
        plain.scale(row.data(), w, row.size(), want.data());
        entry.rows.scale(row.data(), w, row.size(), got.data());
        ASSERT_TRUE(same_bits(got, want)) << entry.name << " scale, " << n;
      }
      if (entry.rows.accumulate) {
        // accumulate adds into its output, so both sides start from identical copies of sums.
        std::vector<double> want = sums, got = sums;
        plain.accumulate(row.data(), w, row.size(), want.data());
        entry.rows.accumulate(row.data(), w, row.size(), got.data());
        ASSERT_TRUE(same_bits(got, want)) << entry.name << " accumulate, " << n;
      }
      if (entry.rows.vertical && n > 0) {
        // Up to 9 rows of sums, some of them the same row twice.
        const int taps = 1 + int(rng() % 9);
        // Each row's values fall in [-60, 240).
        std::vector<std::vector<double>> rows(taps, std::vector<double>(row.size()));
        std::vector<const double*> pointers;
        std::vector<double> weights;
        for (int k = 0; k < taps; ++k) {
          for (auto& v : rows[k]) v = weight(rng) * 200.0;
          // After the first row, about one pointer in four repeats the previous row, so the
          // routine must handle the same input row appearing at two taps.
          pointers.push_back(k > 0 && rng() % 4 == 0 ? pointers[k - 1] : rows[k].data());
          weights.push_back(weight(rng));
        }
        // The output is one byte per double, plus one extra byte. Every byte starts at 0xEE, and
        // the whole vector is compared, so a stray write into that extra byte by only one side
        // shows up as a mismatch.
        std::vector<uint8_t> want(row.size() + 1, 0xEE), got = want;
        plain.vertical(pointers.data(), weights.data(), taps, row.size(), want.data());
        entry.rows.vertical(pointers.data(), weights.data(), taps, row.size(), got.data());
        ASSERT_EQ(got, want) << entry.name << " vertical, " << n << ", " << taps << " taps";
      }
      if (entry.rows.round) {
        // Random sums and the values at the edges of the rule.
        std::vector<double> edge = sums;
        const double special[] = {0.0, -0.0, -1.0, 254.5, 254.49999999, 0.5, 0.5000010133,
                                  1.5000010133, 2.5000010133, 1e-300, 1e300, -1e300, 127.0};
        for (size_t i = 0; i < edge.size(); ++i)
          if (i % 3 == 0) edge[i] = special[(i / 3) % std::size(special)];
        std::vector<uint8_t> want(edge.size() + 1, 0xEE), got = want;
        plain.round(edge.data(), edge.size(), want.data());
        entry.rows.round(edge.data(), edge.size(), got.data());
        ASSERT_EQ(got, want) << entry.name << " round, " << n;
      }
    }
  }
}

// Every supported median entry must equal median_row on three random rows, for each width from 0
// to 39 pixels.
TEST(MedianVectorRows, EveryRoutineMatchesThePlainRow) {
  const MedianRowEntry* entries;
  const int count = vector_median_rows(&entries);
  const uint32_t cpu = zerva::detected_cpu_features();
  std::mt19937 rng(78);
  for (int e = 0; e < count; ++e) {
    if ((cpu & entries[e].needs) != entries[e].needs) continue;
    for (int n = 0; n < 40; ++n) {
      // Values near the top often, so that the starting values 251 .. 255 decide some bytes.
      std::vector<uint32_t> rows[3];
      for (auto& r : rows) {
        r.resize(n);
        for (auto& p : r) {
          p = rng();
          // ORing with 0xF8F8F8F8 sets the top five bits of every byte, so for about half the
          // pixels each channel lies in 248..255.
          if (rng() % 2) p |= 0xF8F8F8F8u;
        }
      }
      // Both outputs get one extra element set to 0x5A5A5A5A, so a write past n pixels by only one
      // routine makes the vectors differ.
      std::vector<uint32_t> want(n + 1, 0x5A5A5A5Au), got = want;
      median_row(rows[0].data(), rows[1].data(), rows[2].data(), n, want.data());
      entries[e].row(rows[0].data(), rows[1].data(), rows[2].data(), n, got.data());
      ASSERT_EQ(got, want) << entries[e].name << ", " << n << " pixels";
    }
  }
}

}  // namespace
}  // namespace vidkit::picture
