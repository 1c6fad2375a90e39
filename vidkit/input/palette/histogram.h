// The colour histogram of an analysis: one saturating 32-bit count per colour key, allocated for
// one analysis and freed after it.
#pragma once

#include <cstdint>

#include "vidkit/input/palette/colour_keys.h"
#include "vidkit/input/palette/picture_view.h"

namespace vidkit::palette {

class Histogram {
 public:
  Histogram() = default;
  ~Histogram();
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;

  // Allocates the zeroed counts; false when there is no memory.
  bool allocate();
  bool allocated() const { return counts_ != nullptr; }
  void clear();

  // Counts every pixel of the picture (8-bit pixels by their palette colour). Counts stop at
  // 0xFFFFFFFF rather than wrap.
  void count_picture(const PictureView& picture);
  // Adds `pixels` to the count of key `key`, saturating.
  void add(uint32_t key, uint64_t pixels);

  uint32_t* counts() { return counts_; }
  const uint32_t* counts() const { return counts_; }

 private:
  uint32_t* counts_ = nullptr;
};

}  // namespace vidkit::palette
