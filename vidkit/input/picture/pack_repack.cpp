/*
 * Decides when the frame reader repacks a picture and does the repack. repack_visible sizes the
 * chain's repack buffers, and repack_rows walks the visible rows with three scratch rows. Edge
 * rows go to pack_row, and every other row goes to pack_thin_row. A dither counter carries across
 * rows so that each row reads the threshold table at a different offset. The counter restarts at
 * kCounterStart for every picture, so identical frames repack identically.
 */
#include "vidkit/input/picture/pack_repack.h"

#include "decoder/base/allocator.h"

namespace vidkit::picture {

// Only exact modes 1 and 2 are forced; any other value falls through to the automatic rule.
bool pack_mode_repacks(int32_t pack_mode, bool eight_bit_output, int32_t picture_bits,
                       uint32_t source_frames) {
  if (pack_mode == 1) return true;
  if (pack_mode == 2) return false;
  return eight_bit_output && picture_bits > 8 && source_frames >= 10;
}

const uint8_t kPackDitherThresholds[64] = {
    0, 11, 3, 14, 1, 12, 3, 15, 8, 4, 11, 7, 8, 5, 11, 7,  //
    2, 13, 1, 12, 2, 14, 2, 13, 9, 6, 8, 5, 10, 6, 9, 5,   //
    0, 12, 3, 15, 0, 12, 3, 14, 8, 4, 11, 7, 8, 4, 11, 7,  //
    2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9, 5, 10, 6, 9, 5,
};

namespace {

// pack_thin_row lowers this to 63 before the first row, so the first thinned pixel reads entry 55.
constexpr int32_t kCounterStart = 56;

// Writes blue, green, red in that order and drops the fourth byte.
inline void put_pixel(uint32_t p, uint8_t* out) {
  out[0] = uint8_t(p);
  out[1] = uint8_t(p >> 8);
  out[2] = uint8_t(p >> 16);
}

// Snaps c to a multiple of 16, rounding up when the threshold is below the low nibble. Example: c
// = 55 (low nibble 7) gives 64 with threshold 3 and 48 with threshold 11. At c = 250, rounding up
// would give 256, so it clamps to 255.
inline uint32_t dithered(uint32_t c, uint32_t threshold) {
  if (threshold < (c & 15)) {
    const uint32_t up = 16 * ((c >> 4) + 1);
    return up > 255 ? 255 : up;
  }
  return 16 * (c >> 4);
}

}  // namespace

void pack_row(const uint32_t* row, int32_t count, uint8_t* out) {
  for (int32_t x = 0; x < count; ++x, out += 3) put_pixel(row[x], out);
}

namespace {

// The largest and smallest blue, green and red of one column of three pixels.
struct ColumnRange {
  uint32_t hi[3], lo[3];
};

// Each channel is taken from the same byte position (0 blue, 1 green, 2 red); the fourth byte is
// ignored.
inline ColumnRange column_range(uint32_t a, uint32_t b, uint32_t c) {
  ColumnRange r;
  for (int ch = 0; ch < 3; ++ch) {
    const uint32_t va = (a >> (8 * ch)) & 0xFF, vb = (b >> (8 * ch)) & 0xFF,
                   vc = (c >> (8 * ch)) & 0xFF;
    const uint32_t hi = va > vb ? va : vb, lo = va < vb ? va : vb;
    r.hi[ch] = hi > vc ? hi : vc;
    r.lo[ch] = lo < vc ? lo : vc;
  }
  return r;
}

}  // namespace

// above and below must hold count pixels, like row. Only the low three bits of the counter change
// from row to row.
void pack_thin_row(const uint32_t* above, const uint32_t* row, const uint32_t* below,
                   int32_t count, int32_t* counter, uint8_t* out) {
  int32_t k = *counter;
  // Per row, the low three bits step 7, 6, ... 0 and then wrap back to 7. The high bits step by -8
  // modulo 64 for each interior pixel.
  if ((k & 7) == 0) k += 8;
  k -= 1;
  if (count > 0) put_pixel(row[0], out);
  // Rows of one or two pixels have no interior, but the counter still advances for the row.
  if (count > 2) {
    // The 3 x 3 neighbourhood of pixel x is columns x - 1, x and x + 1.
    ColumnRange left = column_range(above[0], row[0], below[0]);
    ColumnRange middle = column_range(above[1], row[1], below[1]);
    for (int32_t x = 1; x + 1 < count; ++x) {
      const ColumnRange right = column_range(above[x + 1], row[x + 1], below[x + 1]);
      // Advances the counter even for pixels that are only converted, so a pixel's threshold
      // depends only on its position in the walk.
      k = (k - 8) & 63;
      uint32_t range = 0;
      bool dark = true;
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t hi = left.hi[ch] > middle.hi[ch] ? left.hi[ch] : middle.hi[ch];
        uint32_t lo = left.lo[ch] < middle.lo[ch] ? left.lo[ch] : middle.lo[ch];
        hi = hi > right.hi[ch] ? hi : right.hi[ch];
        lo = lo < right.lo[ch] ? lo : right.lo[ch];
        // The neighbourhood counts as dark only while every channel's largest value stays below
        // 32.
        if (hi >= 32) dark = false;
        range += hi - lo;
      }
      left = middle;
      middle = right;
      const uint32_t p = row[x];
      uint8_t* o = out + size_t(x) * 3;
      // Thins only a moderate summed range of 5 to 15; flat areas and strong edges keep their
      // exact colour.
      if (dark || range <= 4 || range >= 16) {
        put_pixel(p, o);
        continue;
      }
      const uint32_t t = kPackDitherThresholds[k];
      o[0] = uint8_t(dithered(p & 0xFF, t));
      o[1] = uint8_t(dithered((p >> 8) & 0xFF, t));
      o[2] = uint8_t(dithered((p >> 16) & 0xFF, t));
    }
  }
  // Written separately so that a one-pixel row is not written twice.
  if (count > 1) put_pixel(row[count - 1], out + size_t(count - 1) * 3);
  *counter = k;
}

// Rows 0 and h - 1 only convert. For h of 1 or 2, every row is an edge row and the counter stays
// unused.
void repack_rows(const PictureView& visible, uint8_t* dst, intptr_t dst_step, uint32_t* scratch) {
  const int32_t w = visible.width, h = visible.height;
  if (w < 1 || h < 1) return;
  // Rows y - 1, y and y + 1 land in distinct slots modulo 3, so fetching row y + 1 never
  // overwrites a row still in use. The fetch may also return the source row itself and leave the
  // slot untouched.
  uint32_t* rows[3] = {scratch, scratch + size_t(w), scratch + 2 * size_t(w)};
  int32_t counter = kCounterStart;
  // rows[0..2] hold source rows y - 1, y, y + 1 as the walk goes down.
  const uint32_t* above = nullptr;
  const uint32_t* row = fetch_picture_row(visible, 0, rows[0]);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst + intptr_t(y) * dst_step;
    // Each source row is fetched exactly once: `below` becomes `row` and then `above`.
    const uint32_t* below = y + 1 < h ? fetch_picture_row(visible, y + 1, rows[(y + 1) % 3]) : nullptr;
    if (y == 0 || y == h - 1) {
      pack_row(row, w, out);
    } else {
      pack_thin_row(above, row, below, w, &counter, out);
    }
    above = row;
    row = below;
  }
}

// result is assigned only on success, so every early false leaves it as it was.
bool repack_visible(PictureChain* chain, const PictureView& visible, PictureView* result) {
  if (!chain || visible.width < 1 || visible.height < 1 || !visible.start ||
      !is_supported_depth(visible.bits) || (visible.bits == 8 && !visible.palette))
    return false;
  const uint64_t row_bytes = uint64_t(visible.width) * 3;
  const uint64_t bytes = row_bytes * uint64_t(visible.height);
  const uint64_t pixels = uint64_t(visible.width) * 3;
  // Bounds the buffer at 2 GiB; the same bound keeps the scratch size of width x 3 x 4 bytes in
  // range.
  if (bytes > (uint64_t(1) << 31)) return false;
  // The buffer only grows. Its old contents are released before the new allocation, so a failed
  // allocation leaves no buffer and a recorded size of 0.
  if (!chain->repacked || chain->repacked_bytes < bytes) {
    zerva::release(chain->repacked);
    chain->repacked = static_cast<uint8_t*>(zerva::allocate(size_t(bytes)));
    chain->repacked_bytes = chain->repacked ? bytes : 0;
    if (!chain->repacked) return false;
  }
  if (!chain->repack_scratch || chain->repack_scratch_pixels < pixels) {
    zerva::release(chain->repack_scratch);
    chain->repack_scratch = static_cast<uint32_t*>(zerva::allocate(size_t(pixels) * 4));
    chain->repack_scratch_pixels = chain->repack_scratch ? pixels : 0;
    if (!chain->repack_scratch) return false;
  }
  // result points into the chain's buffer and holds only until the next repack or
  // destroy_picture_chain.
  repack_rows(visible, chain->repacked, intptr_t(row_bytes), chain->repack_scratch);
  *result = PictureView{chain->repacked, intptr_t(row_bytes), 24, nullptr, visible.width,
                        visible.height};
  return true;
}

}  // namespace vidkit::picture
