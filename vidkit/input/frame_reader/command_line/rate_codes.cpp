/*
 * Turns command-line fractions and switch numbers into GFileOpen arguments: frame times into
 * rates, fractions into size codes, and two switch numbers into flag bits. The functions share no
 * state; rates are kept within kLargestValue and reduced by reduce_fraction.
 */
#include "vidkit/input/frame_reader/command_line/rate_codes.h"

#include <cstdlib>

#include "vidkit/util/numbers.h"

namespace vidkit {

namespace {

int64_t greatest_common_divisor(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

int32_t saturate(int64_t value) {
  if (value > kLargestValue) return static_cast<int32_t>(kLargestValue);
  if (value < -kLargestValue) return static_cast<int32_t>(-kLargestValue);
  return static_cast<int32_t>(value);
}

}  // namespace

void convert_rate_code(int32_t* numerator, int32_t* denominator) {
  const int64_t n = *numerator;
  const int64_t d = *denominator;
  if (d == 0) return;
  const int64_t quotient = n / d;
  if (quotient >= 0) return;
  // For example, -40/1 has quotient -40, so it is milliseconds and 1000/40 reduces to 25/1;
  // -4000/1 lies below -1500, and 100000/4000 also gives 25/1.
  const int64_t units_per_second = quotient < -1500 ? 100000 : 1000;
  int64_t top = std::llabs(d) * units_per_second;
  int64_t bottom = std::llabs(n);
  const int64_t divisor = greatest_common_divisor(top, bottom);
  top /= divisor;
  bottom /= divisor;
  // Both parts positive; shrink them together until they fit, keeping the rate.
  while (top > kLargestValue || bottom > kLargestValue) {
    // Rounding up keeps bottom at 1 or more.
    top = (top + 1) / 2;
    bottom = (bottom + 1) / 2;
  }
  *numerator = static_cast<int32_t>(top);
  *denominator = static_cast<int32_t>(bottom);
  reduce_fraction(numerator, denominator);
}

int32_t size_code_from_fraction(int32_t numerator, int32_t denominator) {
  const int64_t n = numerator;
  const int64_t d = denominator;
  // -1/1 takes the plain branch and stays -1, while 3/-4 gives 3000 / -4 - 1000 = -1750.
  if ((n < 0 || d < 0) && d != -n) {
    if (d == 0) return 0;
    return saturate(n * 1000 / d - 1000);
  }
  if (n != 0 && d != 0) return saturate(n / d);
  return 0;
}

uint32_t open_flags_from_switches(int32_t palette_switch, int32_t field_switch) {
  uint32_t flags = 0;
  int32_t n = palette_switch;
  // For example, 1203 sets 0x100, then the remaining 203 sets 0x8000 and leaves palette mode 3,
  // giving 0x8103.
  if (n >= 1000) {
    flags |= 0x100;
    n %= 1000;
  }
  if (n >= 200) {
    flags |= 0x8000;
    n %= 200;
  } else if (n >= 100) {
    flags |= 0x4000;
    n -= 100;
  }
  flags |= static_cast<uint32_t>(n) & 7u;
  const uint32_t field = static_cast<uint32_t>(field_switch);
  if ((field & 7u) == 1) flags |= 0x800;
  if ((field & 7u) == 2) flags |= 0x1000;
  if (field & 8u) flags |= 0x2000;
  return flags;
}

}  // namespace vidkit
