/*
 * Holds the plain resampler row routines and builds the table of routines for a set of processor
 * features. resample_rows_for starts from the plain table and lets every listed vector entry whose
 * required feature bits are all enabled replace the routines it provides.
 */
#include "decoder/base/cpu_features.h"
#include "vidkit/input/picture/resample_rows.h"

namespace vidkit::picture {
namespace {

void widen_plain(const uint32_t* pixels, int32_t count, double* out) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t p = pixels[x];
    // The lowest byte goes first and the highest last: blue, green, red, then the fourth byte.
    out[0] = double(p & 0xFF);
    out[1] = double((p >> 8) & 0xFF);
    out[2] = double((p >> 16) & 0xFF);
    out[3] = double(p >> 24);
    out += 4;
  }
}

void horizontal_plain(const uint32_t* pixels, const int32_t* first, const Contribution* list,
                      int32_t out_width, double* out) {
  for (int32_t x = 0; x < out_width; ++x) {
    // The four channel sums start at 0, so an output with an empty contribution list becomes all
    // zeros. Entries are added in list order.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (const Contribution *c = list + first[x], *end = list + first[x + 1]; c < end; ++c) {
      const uint32_t p = pixels[c->index];
      const double w = c->weight;
      s0 += w * double(p & 0xFF);
      s1 += w * double((p >> 8) & 0xFF);
      s2 += w * double((p >> 16) & 0xFF);
      s3 += w * double(p >> 24);
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
    out += 4;
  }
}

void scale_plain(const double* row, double weight, size_t count, double* sums) {
  for (size_t i = 0; i < count; ++i) sums[i] = weight * row[i];
}

void accumulate_plain(const double* row, double weight, size_t count, double* sums) {
  for (size_t i = 0; i < count; ++i) sums[i] += weight * row[i];
}

void round_plain(const double* sums, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) out[i] = final_round(sums[i]);
}

void vertical_plain(const double* const* rows, const double* weights, int32_t taps, size_t count,
                    uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    double s = weights[0] * rows[0][i];
    for (int32_t k = 1; k < taps; ++k) s += weights[k] * rows[k][i];
    out[i] = final_round(s);
  }
}

}  // namespace

const ResampleRows& plain_resample_rows() {
  // A function-local static is built once, on the first call, and the language makes that first
  // initialisation thread-safe.
  static const ResampleRows rows{widen_plain,      horizontal_plain, scale_plain,
                                 accumulate_plain, round_plain,      vertical_plain};
  return rows;
}

ResampleRows resample_rows_for(uint32_t cpu_features) {
  ResampleRows rows = plain_resample_rows();
  const ResampleRowsEntry* entries;
  const int count = vector_resample_rows(&entries);
  for (int i = 0; i < count; ++i) {
    const ResampleRowsEntry& e = entries[i];
    // An entry applies only when all its needs bits are enabled: with needs 0b110 and features
    // 0b010 it is skipped. Its null routines leave the earlier choice in place, and later entries
    // override earlier ones.
    if ((cpu_features & e.needs) != e.needs) continue;
    if (e.rows.widen) rows.widen = e.rows.widen;
    if (e.rows.horizontal) rows.horizontal = e.rows.horizontal;
    if (e.rows.scale) rows.scale = e.rows.scale;
    if (e.rows.accumulate) rows.accumulate = e.rows.accumulate;
    if (e.rows.round) rows.round = e.rows.round;
    if (e.rows.vertical) rows.vertical = e.rows.vertical;
  }
  return rows;
}

}  // namespace vidkit::picture
