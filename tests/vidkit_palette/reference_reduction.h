// A direct reduction written from the description, key by key and candidate by candidate, to
// check the reduction's sums exactly on small histograms.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "vidkit/input/palette/colour_keys.h"

namespace palette_test {

using namespace vidkit::palette;

// A set of colour keys and their mean colour.
struct RefBox {
  std::vector<uint32_t> keys;
  uint8_t rgb[3] = {};
};

// Channels from key_red and the others are scaled by 4 and weighted by counts, so red keys 10 and
// 20 with count 1 give mean 60; the error compares each key with mean / 4, here 30 × (25 + 25) =
// 1500 for red.
inline void ref_mean_and_error(const std::vector<uint32_t>& keys, const std::map<uint32_t, uint32_t>& counts,
                               uint8_t rgb[3], uint64_t& error) {
  uint64_t total = 0, sums[3] = {};
  for (uint32_t k : keys) {
    const uint64_t c = counts.at(k);
    total += c;
    sums[0] += c * key_red(k) * 4;
    sums[1] += c * key_green(k) * 4;
    sums[2] += c * key_blue(k) * 4;
  }
  // total is the divisor, so keys must be non-empty; the mean is truncated.
  for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(sums[i] / total);
  error = 0;
  for (uint32_t k : keys) {
    const uint64_t c = counts.at(k);
    error += c * (30 * squared_difference(key_red(k), rgb[0] / 4u) + 58 * squared_difference(key_green(k), rgb[1] / 4u) +
                  12 * squared_difference(key_blue(k), rgb[2] / 4u));
  }
}

struct RefSplit {
  bool possible = false;
  int64_t gain = 0;
  RefBox halves[2];
};

inline RefSplit ref_best_split(const RefBox& box, const std::map<uint32_t, uint32_t>& counts) {
  RefSplit split;
  // Fewer than two keys cannot be split.
  if (box.keys.size() < 2) return split;
  uint8_t rgb[3];
  uint64_t box_error;
  ref_mean_and_error(box.keys, counts, rgb, box_error);
  // Two keys split into singletons, whose colours are expanded from the key, not taken from a
  // mean; the gain is the whole box error.
  if (box.keys.size() == 2) {
    split.possible = true;
    split.gain = int64_t(box_error);
    for (int h = 0; h < 2; ++h) {
      split.halves[h].keys = {box.keys[size_t(h)]};
      const uint32_t k = box.keys[size_t(h)];
      split.halves[h].rgb[0] = expand_channel(key_red(k));
      split.halves[h].rgb[1] = expand_channel(key_green(k));
      split.halves[h].rgb[2] = expand_channel(key_blue(k));
    }
    return split;
  }
  uint64_t best = 0;
  // 512 candidates: t is the threshold and bits 64, 128 and 256 lift red, green or blue to 63;
  // e.g. i = 70 puts keys with green ≤ 6 and blue ≤ 6 in half a.
  for (uint32_t i = 0; i < 512; ++i) {
    const uint32_t t = i % 64;
    const uint32_t lr = (i & 64) ? 63 : t, lg = (i & 128) ? 63 : t, lb = (i & 256) ? 63 : t;
    RefBox a, b;
    for (uint32_t k : box.keys)
      (key_red(k) <= lr && key_green(k) <= lg && key_blue(k) <= lb ? a : b).keys.push_back(k);
    // Candidates that leave a half empty are skipped, e.g. when all three thresholds are 63.
    if (a.keys.empty() || b.keys.empty()) continue;
    uint64_t ea, eb;
    ref_mean_and_error(a.keys, counts, a.rgb, ea);
    ref_mean_and_error(b.keys, counts, b.rgb, eb);
    // The strict < keeps the earliest of equal candidates.
    if (!split.possible || ea + eb < best) {
      split.possible = true;
      best = ea + eb;
      split.halves[0] = a;
      split.halves[1] = b;
    }
  }
  split.gain = int64_t(box_error) - int64_t(best);
  return split;
}

// The colours of the boxes, in box order.
inline std::vector<std::array<uint8_t, 3>> ref_reduce(const std::map<uint32_t, uint32_t>& counts, int n) {
  std::vector<std::array<uint8_t, 3>> colours;
  // With an empty histogram or n ≤ 0 there are no colours.
  if (counts.empty() || n <= 0) return colours;
  std::vector<RefBox> boxes(1);
  for (auto& [k, c] : counts) boxes[0].keys.push_back(k);
  uint64_t unused;
  ref_mean_and_error(boxes[0].keys, counts, boxes[0].rgb, unused);
  // The best split of a box depends on its keys only: found once per box.
  std::vector<RefSplit> splits = {ref_best_split(boxes[0], counts)};
  while (n > 1) {
    size_t best = 0;
    for (size_t b = 1; b < boxes.size(); ++b)
      if (splits[b].gain > splits[best].gain) best = b;
    // When no split gains, the loop ends early, so fewer than n colours can come back.
    if (splits[best].gain <= 0) break;
    const RefSplit chosen = splits[best];
    // The first half takes the split box's place and the second goes last, which sets the box
    // order of the result.
    boxes[best] = chosen.halves[0];
    boxes.push_back(chosen.halves[1]);
    splits[best] = ref_best_split(boxes[best], counts);
    splits.push_back(ref_best_split(boxes.back(), counts));
    if (int(boxes.size()) == n) break;
  }
  for (auto& b : boxes) colours.push_back({b.rgb[0], b.rgb[1], b.rgb[2]});
  return colours;
}

}  // namespace palette_test
