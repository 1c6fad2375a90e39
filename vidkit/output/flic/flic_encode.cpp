// Encoders of the picture and palette sub-chunks that the reader decodes.
#include "vidkit/output/flic/flic_encode.h"

#include <algorithm>
#include <cstring>

namespace vidkit::flic {
namespace {

// Appends to out up to its limit; one byte too many marks the encoding as given up.
class Output {
 public:
  // Every store checks the limit first, so nothing lands past limit bytes; a refused write sets
  // full_, which the encoders' loops test to stop early.
  Output(uint8_t* out, size_t limit) : out_(out), limit_(limit) {}
  void byte(uint32_t v) {
    if (at_ >= limit_) {
      full_ = true;
      return;
    }
    out_[at_++] = static_cast<uint8_t>(v);
  }
  void word(uint32_t v) {
    byte(v);
    byte(v >> 8);
  }
  void bytes(const uint8_t* source, size_t count) {
    // Written as count > limit_ - at_: at_ never passes limit_, so the subtraction cannot wrap and
    // at_ + count cannot overflow.
    if (count > limit_ - at_) {
      full_ = true;
      return;
    }
    std::memcpy(out_ + at_, source, count);
    at_ += count;
  }
  size_t at() const { return at_; }
  uint8_t* at_pointer(size_t at) { return out_ + at; }
  bool full() const { return full_; }
  // Smaller than the limit, or given up.
  size_t result() const { return full_ || at_ >= limit_ ? kGaveUp : at_; }

 private:
  uint8_t* out_;
  size_t limit_;
  size_t at_ = 0;
  bool full_ = false;
};

// The changed run of a line: [0, end) holds every difference; end is 0 for an unchanged line.
size_t changed_end(const uint8_t* line, const uint8_t* previous, size_t width) {
  // Scans back from the end; width 6 with only pixel 2 changed gives end 3.
  size_t end = width;
  while (end > 0 && line[end - 1] == previous[end - 1]) --end;
  return end;
}

// The "next 4 bytes" windows, clipped at `end`.
bool window_unchanged(const uint8_t* line, const uint8_t* previous, size_t at, size_t end) {
  // True when at is already at or past end, since the clipped window is then empty.
  const size_t stop = std::min(at + 4, end);
  for (size_t i = at; i < stop; ++i)
    if (line[i] != previous[i]) return false;
  return true;
}

bool four_equal(const uint8_t* line, size_t at, size_t end) {
  return at + 4 <= end && line[at] == line[at + 1] && line[at] == line[at + 2] && line[at] == line[at + 3];
}

uint16_t pair_at(const uint8_t* line, size_t at) { return static_cast<uint16_t>(line[at] | line[at + 1] << 8); }

}  // namespace

size_t encode_palette(const uint8_t* palette, const uint8_t* previous, bool whole, uint8_t* out) {
  // A whole palette is one packet: skip 0, count 0 for 256 colours, then 768 bytes.
  Output o(out, kMaxPaletteData + 1);
  if (whole) {
    o.word(1);
    o.byte(0);
    o.byte(0);  // 256 colours
    o.bytes(palette, 768);
    return o.at();
  }
  o.word(0);
  uint32_t packets = 0, colour = 0, after_last = 0;
  auto same = [&](uint32_t c) { return std::memcmp(palette + c * 3, previous + c * 3, 3) == 0; };
  while (colour < 256) {
    if (same(colour)) {
      ++colour;
      continue;
    }
    const uint32_t start = colour;
    while (colour < 256 && !same(colour)) ++colour;
    // Skips count from the end of the previous packet: changed colours 3 to 4 and 10 give packets
    // (3, 2) and (5, 1).
    o.byte(start - after_last);
    o.byte(colour - start);  // 256 is stored as 0
    o.bytes(palette + start * 3, (colour - start) * 3);
    after_last = colour;
    ++packets;
  }
  out[0] = static_cast<uint8_t>(packets);
  out[1] = static_cast<uint8_t>(packets >> 8);
  return o.at();
}

// Each line starts with a zero count byte. A positive n is followed by one byte repeated n times,
// and a negative n by n literal bytes, with n at most 127.
size_t encode_byte_run(const uint8_t* picture, uint32_t width, uint32_t height, uint8_t* out, size_t limit) {
  Output o(out, limit);
  for (uint32_t y = 0; y < height && !o.full(); ++y) {
    const uint8_t* line = picture + size_t{y} * width;
    o.byte(0);  // the packet count, which readers ignore
    size_t x = 0;
    while (x < width && !o.full()) {
      // Any two equal bytes open a run, and a literal stops before such a pair: 5 5 5 7 8 gives
      // run (3, 5), then literal (-2, 7 8).
      if (x + 1 < width && line[x] == line[x + 1]) {
        size_t n = 2;
        while (x + n < width && n < 127 && line[x + n] == line[x]) ++n;
        o.byte(static_cast<uint32_t>(n));
        o.byte(line[x]);
        x += n;
      } else {
        size_t n = 1;
        while (x + n < width && n < 127 && !(x + n + 1 < width && line[x + n] == line[x + n + 1])) ++n;
        o.byte(static_cast<uint32_t>(-static_cast<int32_t>(n)));
        o.bytes(line + x, n);
        x += n;
      }
    }
  }
  // Output that reaches the limit exactly also counts as given up.
  return o.result();
}

size_t encode_byte_delta(const uint8_t* picture, const uint8_t* previous, uint32_t width, uint32_t height,
                         uint8_t* out, size_t limit) {
  auto line_changed = [&](uint32_t y) {
    return std::memcmp(picture + size_t{y} * width, previous + size_t{y} * width, width) != 0;
  };
  // With no changed line, first equals height and the line count word is 0.
  uint32_t first = 0;
  while (first < height && !line_changed(first)) ++first;
  uint32_t last = height;
  while (last > first && !line_changed(last - 1)) --last;
  Output o(out, limit);
  o.word(first);
  o.word(last - first);
  for (uint32_t y = first; y < last && !o.full(); ++y) {
    const uint8_t* line = picture + size_t{y} * width;
    const uint8_t* before = previous + size_t{y} * width;
    // Unchanged lines inside the range have end 0 and hold only their zero packet count.
    const size_t end = changed_end(line, before, width);
    const size_t count_at = o.at();
    o.byte(0);
    uint32_t packets = 0;
    size_t x = 0;
    while (x < end && !o.full()) {
      // Unchanged bytes before the packet, capped at 255 to fit its byte.
      size_t skip = 0;
      while (x < end && line[x] == before[x] && skip < 255) ++x, ++skip;
      o.byte(static_cast<uint32_t>(skip));
      // A run needs four equal bytes and stops before the next unchanged window, which the
      // following packet's skip can cover.
      if (four_equal(line, x, end)) {
        size_t n = 1;
        while (x + n < end && n < 127 && line[x + n] == line[x] && !window_unchanged(line, before, x + n, end)) ++n;
        o.byte(static_cast<uint32_t>(-static_cast<int32_t>(n)));
        o.byte(line[x]);
        x += n;
      } else {
        // A literal stops before an unchanged window or before four equal bytes, so either one can
        // start the next packet.
        size_t n = 1;
        while (x + n < end && n < 127 && !window_unchanged(line, before, x + n, end) && !four_equal(line, x + n, end))
          ++n;
        o.byte(static_cast<uint32_t>(n));
        o.bytes(line + x, n);
        x += n;
      }
      // The count byte holds at most 255 packets; one more returns kGaveUp for the whole frame.
      if (++packets > 255) return kGaveUp;
    }
    // Skipped once full, because count_at may then sit at the limit, where nothing was stored.
    if (!o.full()) *o.at_pointer(count_at) = static_cast<uint8_t>(packets);
  }
  return o.result();
}

size_t encode_word_delta(const uint8_t* picture, const uint8_t* previous, uint32_t width, uint32_t height,
                         uint8_t* out, size_t limit) {
  Output o(out, limit);
  o.word(0);
  uint32_t stored_lines = 0, skipped = 0;
  for (uint32_t y = 0; y < height && !o.full(); ++y) {
    const uint8_t* line = picture + size_t{y} * width;
    const uint8_t* before = previous + size_t{y} * width;
    // Whole pixel pairs: the end of the last changed pair.
    size_t end = changed_end(line, before, width);
    // Rounded up to whole pairs: end 5 becomes 6.
    end = (end + 1) & ~size_t{1};
    if (end == 0) {
      ++skipped;
      continue;
    }
    // A run of unchanged lines goes out as one negative word before the next stored line, so 3
    // lines become 0xFFFD; trailing unchanged lines write nothing.
    if (skipped > 0) o.word(0x10000 - skipped);
    skipped = 0;
    ++stored_lines;
    const size_t count_at = o.at();
    o.word(0);
    uint32_t packets = 0;
    size_t x = 0;
    while (x < end && !o.full()) {
      // Unchanged bytes counted in whole pairs, capped at 254.
      size_t skip = 0;
      while (x < end && pair_at(line, x) == pair_at(before, x) && skip < 254) x += 2, skip += 2;
      o.byte(static_cast<uint32_t>(skip));
      // A repeat packet is chosen when one pair is left or the next pair equals this one. For AB
      // AB AB followed by a change, extra is 2; it is stored as ~2, whose low byte is -3, followed
      // by one copy of AB.
      if (x + 2 == end || pair_at(line, x) == pair_at(line, x + 2)) {
        size_t extra = 0;
        while (x + 2 * (extra + 1) < end && extra < 127 && pair_at(line, x + 2 * (extra + 1)) == pair_at(line, x))
          ++extra;
        o.byte(~static_cast<uint32_t>(extra));
        o.bytes(line + x, 2);
        x += 2 * (extra + 1);
      } else {
        size_t n = 1;
        // A literal stops at 126 pairs, before an unchanged window, or before two equal pairs with
        // more than 4 bytes left.
        while (x + 2 * n < end && 2 * n < 252) {
          const size_t at = x + 2 * n;
          if (window_unchanged(line, before, at, end)) break;
          if (end - at > 4 && pair_at(line, at) == pair_at(line, at + 2)) break;
          ++n;
        }
        o.byte(static_cast<uint32_t>(n));
        o.bytes(line + x, 2 * n);
        x += 2 * n;
      }
      ++packets;
    }
    if (!o.full()) {
      *o.at_pointer(count_at) = static_cast<uint8_t>(packets);
      *o.at_pointer(count_at + 1) = static_cast<uint8_t>(packets >> 8);
    }
  }
  if (!o.full()) {
    out[0] = static_cast<uint8_t>(stored_lines);
    out[1] = static_cast<uint8_t>(stored_lines >> 8);
  }
  return o.result();
}

}  // namespace vidkit::flic
