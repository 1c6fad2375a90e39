#include "vidkit/input/palette/colour_reduction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decoder/base/allocator.h"
#include "vidkit/input/palette/colour_keys.h"
#include "vidkit/input/palette/histogram.h"

namespace vidkit::palette {
namespace {

constexpr uint16_t kSplitIntoKeys = 0xFFFF;

// Weighted sums of a set of keys. Sums of squares wrap in 64 bits: the error formed from them
// (sum of count x (v - m)^2) is exact whenever the error itself fits.
struct KeySums {
  uint64_t count = 0;
  uint64_t sum[3] = {};
  uint64_t squares[3] = {};

  void add_key(uint32_t key, uint64_t weight) {
    const uint64_t v[3] = {key_red(key), key_green(key), key_blue(key)};
    count += weight;
    for (int c = 0; c < 3; ++c) {
      sum[c] += weight * v[c];
      squares[c] += weight * v[c] * v[c];
    }
  }
  void add(const KeySums& other) {
    count += other.count;
    for (int c = 0; c < 3; ++c) {
      sum[c] += other.sum[c];
      squares[c] += other.squares[c];
    }
  }
  KeySums minus(const KeySums& other) const {
    KeySums result = *this;
    result.count -= other.count;
    for (int c = 0; c < 3; ++c) {
      result.sum[c] -= other.sum[c];
      result.squares[c] -= other.squares[c];
    }
    return result;
  }
};

struct BoxColour {
  uint8_t rgb[3] = {};
  uint64_t error = 0;
};

constexpr uint64_t kChannelWeight[3] = {30, 58, 12};

// The colour is the weighted mean of each 6-bit channel times 4; the error weighs each key's
// squared distance to that colour's 6-bit value.
BoxColour colour_of(const KeySums& sums) {
  BoxColour result;
  if (sums.count == 0) return result;
  for (int c = 0; c < 3; ++c) {
    result.rgb[c] = uint8_t(sums.sum[c] * 4 / sums.count);
    const uint64_t mean = sums.sum[c] / sums.count;  // the colour / 4
    const uint64_t error = sums.squares[c] - 2 * mean * sums.sum[c] + mean * mean * sums.count;
    result.error += kChannelWeight[c] * error;
  }
  return result;
}

struct Box {
  uint32_t begin = 0, end = 0;  // slice of the key list
  BoxColour colour;
  bool split_known = false;
  uint16_t candidate = 0;  // the best split: a candidate number or kSplitIntoKeys
  int64_t gain = 0;        // error removed by the best split; 0 when the box cannot split
  BoxColour halves[2];
};

// Candidate i keeps in its first half the keys whose channels are all within their limits: a
// channel takes part when bit 6 (red), 7 (green) or 8 (blue) of i is clear, with the limit
// i mod 64; otherwise its limit is 63. So the first half holds the keys whose largest
// participating channel is at most i mod 64.
inline uint32_t participating_maximum(uint32_t key, uint32_t channels_out) {
  uint32_t largest = 0;
  if (!(channels_out & 1)) largest = key_red(key);
  if (!(channels_out & 2)) largest = std::max(largest, key_green(key));
  if (!(channels_out & 4)) largest = std::max(largest, key_blue(key));
  return largest;
}

inline bool in_first_half(uint32_t key, uint16_t candidate) {
  return participating_maximum(key, candidate >> 6) <= (candidate & 63u);
}

void find_best_split(Box& box, const uint32_t* keys, const uint32_t* histogram) {
  box.split_known = true;
  box.gain = 0;
  const uint32_t size = box.end - box.begin;
  if (size < 2) return;  // a single key never splits
  if (size == 2) {
    box.candidate = kSplitIntoKeys;
    for (int h = 0; h < 2; ++h) {
      const uint32_t key = keys[box.begin + uint32_t(h)];
      box.halves[h].rgb[0] = expand_channel(key_red(key));
      box.halves[h].rgb[1] = expand_channel(key_green(key));
      box.halves[h].rgb[2] = expand_channel(key_blue(key));
      box.halves[h].error = 0;
    }
    box.gain = int64_t(box.colour.error);
    return;
  }
  // One pass per set of participating channels: sums per largest participating channel value,
  // whose running totals give the first half for every threshold at once.
  KeySums total;
  for (uint32_t k = box.begin; k < box.end; ++k) total.add_key(keys[k], histogram[keys[k]]);
  bool found = false;
  uint64_t best_error = 0;
  for (uint32_t channels_out = 0; channels_out < 7; ++channels_out) {
    KeySums by_maximum[64];
    for (uint32_t k = box.begin; k < box.end; ++k)
      by_maximum[participating_maximum(keys[k], channels_out)].add_key(keys[k], histogram[keys[k]]);
    KeySums first;
    for (uint32_t threshold = 0; threshold < 64; ++threshold) {
      first.add(by_maximum[threshold]);
      if (first.count == 0 || first.count == total.count) continue;  // a half would be empty
      const KeySums second = total.minus(first);
      const BoxColour a = colour_of(first), b = colour_of(second);
      const uint64_t error = a.error + b.error;
      if (!found || error < best_error) {
        found = true;
        best_error = error;
        box.candidate = uint16_t(channels_out << 6 | threshold);
        box.halves[0] = a;
        box.halves[1] = b;
      }
    }
  }
  if (found) box.gain = int64_t(box.colour.error) - int64_t(best_error);
}

// Owns the key list and the boxes of one reduction.
class Reduction {
 public:
  ~Reduction() {
    zerva::release(keys_);
    zerva::release(boxes_);
  }

  int run(const uint32_t* histogram, int colour_count, uint8_t* colours_rgb, VidkitMessageCallback callback) {
    if (colour_count <= 0) return 0;
    uint32_t key_count = 0;
    for (uint32_t key = 0; key < kKeyCount; ++key) key_count += histogram[key] != 0;
    if (key_count == 0) return 0;
    keys_ = static_cast<uint32_t*>(zerva::allocate(key_count * sizeof(uint32_t)));
    boxes_ = static_cast<Box*>(zerva::allocate(size_t(colour_count) * sizeof(Box)));
    if (keys_ == nullptr || boxes_ == nullptr) return 0;
    uint32_t next = 0;
    for (uint32_t key = 0; key < kKeyCount; ++key)
      if (histogram[key] != 0) keys_[next++] = key;

    int boxes = 1;
    boxes_[0] = Box{};
    boxes_[0].end = key_count;
    KeySums all;
    for (uint32_t k = 0; k < key_count; ++k) all.add_key(keys_[k], histogram[keys_[k]]);
    boxes_[0].colour = colour_of(all);

    if (colour_count > 1) {
      for (bool first_message = true;; first_message = false) {
        if (callback != nullptr) {
          char text[64];
          std::snprintf(text, sizeof text, "Reducing the number of colors (%i%%)...",
                        (boxes - 1) * 100 / colour_count + 1);
          if (uint8_t(callback(text, first_message ? VIDKIT_FIRST_PROGRESS : VIDKIT_PROGRESS)) != 0) break;
        }
        int best = -1;
        for (int b = 0; b < boxes; ++b) {
          if (!boxes_[b].split_known) find_best_split(boxes_[b], keys_, histogram);
          if (best < 0 || boxes_[b].gain > boxes_[best].gain) best = b;
        }
        if (boxes_[best].gain <= 0) break;
        split(boxes_[best], boxes_[boxes]);
        ++boxes;
        if (boxes == colour_count) break;
      }
    }
    for (int b = 0; b < boxes; ++b) std::memcpy(colours_rgb + b * 3, boxes_[b].colour.rgb, 3);
    return boxes;
  }

 private:
  // The box keeps its first half; the second half becomes `added`.
  void split(Box& box, Box& added) {
    uint32_t middle = box.begin + 1;
    if (box.candidate != kSplitIntoKeys) {
      const uint16_t candidate = box.candidate;
      middle = uint32_t(std::stable_partition(keys_ + box.begin, keys_ + box.end,
                                              [candidate](uint32_t key) { return in_first_half(key, candidate); }) -
                        keys_);
    }
    added = Box{};
    added.begin = middle;
    added.end = box.end;
    added.colour = box.halves[1];
    const BoxColour first = box.halves[0];
    const uint32_t begin = box.begin;
    box = Box{};
    box.begin = begin;
    box.end = middle;
    box.colour = first;
  }

  uint32_t* keys_ = nullptr;
  Box* boxes_ = nullptr;
};

}  // namespace

int reduce_colours(const uint32_t* histogram, int colour_count, uint8_t* colours_rgb,
                   VidkitMessageCallback callback) {
  if (histogram == nullptr || colours_rgb == nullptr) return 0;
  Reduction reduction;
  return reduction.run(histogram, colour_count, colours_rgb, callback);
}

int reduce_picture_colours(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t row_step,
                           int32_t bits, int colour_count, uint8_t* palette_rgb) {
  if (pixels == nullptr || palette_rgb == nullptr || width <= 0 || height <= 0 || (bits != 24 && bits != 32) ||
      colour_count < 1 || colour_count > 256)
    return 0;
  Histogram histogram;
  if (!histogram.allocate()) return 0;
  PictureView picture;
  picture.pixels = pixels;
  picture.row_step = row_step;
  picture.width = width;
  picture.height = height;
  picture.bits = bits;
  histogram.count_picture(picture);
  return reduce_colours(histogram.counts(), colour_count, palette_rgb);
}

}  // namespace vidkit::palette
