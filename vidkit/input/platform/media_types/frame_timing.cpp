/*
 * Exact 64-bit timing arithmetic for the movie readers. multiply, add and divide build a 128-bit a
 * × b / c from two 64-bit halves, and multiply_divide clamps the result to INT64_MAX. movie_timing
 * reduces the frame rate to a 32-bit fraction and derives the frame count from it.
 * frame_target_time maps a frame number to its time in 100 ns units, and sound_length turns a
 * duration into bytes of whole sample frames.
 */
#include "vidkit/input/platform/media_types/frame_timing.h"

#include <algorithm>
#include <numeric>

namespace vidkit::media {

namespace {

// 64 x 64 -> 128 bits as two halves, without a 128-bit type (the 32-bit compilers have none).
struct Wide {
  uint64_t high;
  uint64_t low;
};

Wide multiply(uint64_t a, uint64_t b) {
  // Splitting into 32-bit halves gives four partial products, each of which fits in 64 bits.
  const uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32, b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
  const uint64_t low_low = a_low * b_low, low_high = a_low * b_high, high_low = a_high * b_low,
                 high_high = a_high * b_high;
  // The sum of three values below 2^32 cannot overflow 64 bits, and its upper half is the carry
  // into the high word.
  const uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFFu) + (high_low & 0xFFFFFFFFu);
  Wide out;
  out.low = (middle << 32) | (low_low & 0xFFFFFFFFu);
  out.high = high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
  return out;
}

Wide add(Wide a, uint64_t b) {
  Wide out{a.high, a.low + b};
  // An unsigned sum smaller than an operand has wrapped, so one is carried into the high word.
  if (out.low < a.low) ++out.high;
  return out;
}

// Long division bit by bit; saturates when the quotient does not fit in 63 bits.
uint64_t divide(Wide n, uint64_t d) {
  // The check n.high < d is what keeps the quotient within 64 bits.
  if (n.high >= d) return UINT64_MAX;
  uint64_t remainder = n.high, quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // When d is above 2^63, the shift can push a bit out of remainder. That lost bit means the
    // true remainder exceeds d, so d is subtracted anyway, and the wrap-around leaves the correct
    // value.
    const bool carry = (remainder >> 63) != 0;
    remainder = (remainder << 1) | ((n.low >> bit) & 1);
    quotient <<= 1;
    if (carry || remainder >= d) {
      remainder -= d;
      quotient |= 1;
    }
  }
  return quotient;
}

}  // namespace

int64_t multiply_divide(int64_t a, int64_t b, int64_t c, bool round_to_nearest) {
  // Any operand that is not positive gives 0, not only a zero divisor.
  if (c <= 0 || a <= 0 || b <= 0) return 0;
  Wide product = multiply(uint64_t(a), uint64_t(b));
  // Adding half the divisor rounds halves up: 5 × 1 / 2 becomes 6 / 2 = 3.
  if (round_to_nearest) product = add(product, uint64_t(c) / 2);
  const uint64_t quotient = divide(product, uint64_t(c));
  return quotient > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(quotient);
}

MovieTiming movie_timing(int64_t average_frame_time, int64_t duration, int64_t frames) {
  MovieTiming timing;
  if (average_frame_time > 0) {
    uint64_t numerator = uint64_t(kUnitsPerSecond), denominator = uint64_t(average_frame_time);
    // Example: an average frame time of 400000 reduces 10000000/400000 to 25/1.
    const uint64_t common = std::gcd(numerator, denominator);
    numerator /= common;
    denominator /= common;
    while (denominator > UINT32_MAX) {  // frame times beyond seven minutes lose their last digits
      // Both parts shift together so the ratio stays close. The numerator is kept at 1 or more, so
      // the rate never becomes 0.
      numerator = std::max<uint64_t>(numerator >> 1, 1);
      denominator >>= 1;
    }
    timing.rate_numerator = uint32_t(numerator);
    timing.rate_denominator = uint32_t(denominator);
  }
  timing.duration = duration > 0 ? duration : kUnitsPerSecond;
  int64_t count = frames >= 0
                      ? frames
                      : multiply_divide(timing.duration, timing.rate_numerator,
                                        int64_t(timing.rate_denominator) * kUnitsPerSecond, true);
  timing.frame_count = uint32_t(std::clamp<int64_t>(count, 1, UINT32_MAX));
  return timing;
}

int64_t frame_target_time(uint32_t k, const MovieTiming& timing) {
  if (k == 0) return 0;
  const int64_t by_rate = multiply_divide(int64_t(k) * timing.rate_denominator, kUnitsPerSecond,
                                          std::max<int64_t>(timing.rate_numerator, 1), true);
  const int64_t by_duration = multiply_divide(k, timing.duration, std::max<int64_t>(timing.frame_count, 1), true);
  // Taking the larger time keeps the target from falling before either estimate of the frame's
  // start.
  return std::max(by_rate, by_duration);
}

uint64_t sound_length(uint32_t channels, uint32_t bits, uint32_t rate, int64_t duration) {
  // block is the bytes per sample frame; for example, 2 channels of 16 bits give 4.
  const uint32_t block = channels * bits / 8;
  if (block == 0) return 0;
  // Whole sample frames, to the nearest: a duration a unit short of the last sample keeps it.
  const int64_t samples = multiply_divide(rate, duration, kUnitsPerSecond, true);
  // A duration that is not positive gives 0 samples and so 0 bytes.
  const uint64_t bytes = uint64_t(samples) * block;
  // Example: 44100 Hz stereo 16-bit over one second gives 44100 × 4 = 176400 bytes. A product that
  // wraps is caught by dividing back, and the result then saturates at the largest whole number of
  // blocks.
  return bytes / block == uint64_t(samples) ? bytes : UINT64_MAX / block * block;
}

}  // namespace vidkit::media
