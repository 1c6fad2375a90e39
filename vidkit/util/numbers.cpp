/*
 * Converts between text and integers, exact fractions, grouped digits and durations. Parsing
 * accumulates in int64_t and clamps at kLargestValue; parse_decimal turns each decimal into a
 * value over a power of ten, which reduce_wide shrinks by Euclid's greatest common divisor.
 * parse_fraction combines two such decimals for the "a;b" form. The writers collect digits
 * backwards in a small array and copy them out reversed, and append_count chains pieces because
 * each append answers the new NUL.
 */
#include "vidkit/util/numbers.h"

#include <cstring>

#include "vidkit/util/text.h"

namespace vidkit {

namespace {

// Negating in unsigned arithmetic keeps INT64_MIN from overflowing.
uint64_t magnitude(int64_t value) { return value < 0 ? 0 - static_cast<uint64_t>(value) : value; }

// Euclid's algorithm: 24 and 18 go to 18 and 6, then 6 and 0, answering 6.
uint64_t greatest_common_divisor(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// Reduces a 64-bit pair in place (signs kept, nothing for a zero term).
void reduce_wide(int64_t* numerator, int64_t* denominator) {
  // Skipping any zero term avoids the division by a zero divisor that 0/0 would give.
  if (*numerator == 0 || *denominator == 0) return;
  const uint64_t divisor = greatest_common_divisor(magnitude(*numerator), magnitude(*denominator));
  *numerator /= static_cast<int64_t>(divisor);
  *denominator /= static_cast<int64_t>(divisor);
}

// One unsigned decimal with optional fraction digits; the '.' is consumed when present.
const char* parse_decimal(const char* text, int64_t* numerator, int64_t* denominator) {
  int64_t whole = 0;
  while (is_digit(*text)) {
    whole = whole * 10 + (*text - '0');
    if (whole > kLargestValue) whole = kLargestValue;
    ++text;
  }
  int64_t scale = 1;
  if (*text == '.') {
    ++text;
    while (is_digit(*text)) {
      const int64_t longer = whole * 10 + (*text - '0');
      // Digits that would push the denominator past 10^9 or the value past the clamp are consumed
      // but ignored; "29.97" becomes 2997/100.
      if (scale * 10 <= kLargestDenominator && longer <= kLargestValue) {
        whole = longer;
        scale *= 10;
      }
      ++text;
    }
  }
  reduce_wide(&whole, &scale);
  *numerator = whole;
  *denominator = scale;
  return text;
}

char* append(char* at, const char* text) {
  const size_t length = std::strlen(text);
  std::memcpy(at, text, length + 1);
  return at + length;
}

// "<count><unit>" with an "s" unless count is 1; then a blank when another part follows.
char* append_count(char* at, uint32_t count, const char* unit, bool more) {
  at = write_signed(at, count);
  at = append(at, unit);
  // For example 2, " minute" and more give "2 minutes ".
  if (count != 1) at = append(at, "s");
  if (more) at = append(at, " ");
  return at;
}

}  // namespace

void reduce_fraction(int32_t* numerator, int32_t* denominator) {
  // Widened so the magnitude of -2^31 is representable during the reduction.
  int64_t top = *numerator, bottom = *denominator;
  reduce_wide(&top, &bottom);
  // Only -2^31 over itself can leave 32 bits (as +1 over +1 it cannot): both fit.
  *numerator = static_cast<int32_t>(top);
  *denominator = static_cast<int32_t>(bottom);
}

const char* parse_fraction(const char* text, int32_t* numerator, int32_t* denominator) {
  int64_t top = 0, bottom = 1;
  bool negative = false;
  if (is_digit(*text) || *text == '.' || *text == '-') {
    if (*text == '-') {
      negative = true;
      ++text;
    }
    text = parse_decimal(text, &top, &bottom);
    // A ';' counts only before a digit, so "30;.5" stops at the ';'. Dividing a/b by c/d gives
    // (a*d)/(b*c): "30000;1001" becomes 30000/1001.
    if (text[0] == ';' && is_digit(text[1])) {
      int64_t second_top = 0, second_bottom = 1;
      text = parse_decimal(text + 1, &second_top, &second_bottom);
      top *= second_bottom;
      bottom *= second_top;
      // Each product is below 2^62; halve both terms until they fit 32 bits.
      while (top > kLargestValue || bottom > kLargestValue) {
        top /= 2;
        bottom /= 2;
        // bottom reaches 0 only by halving from 1 while top is still past the clamp; a zero second
        // term makes bottom 0 from the start and is left to the check below.
        if (bottom == 0 && second_top != 0) {
          // The value itself is beyond 32 bits.
          top = kLargestValue;
          bottom = 1;
        }
      }
      reduce_wide(&top, &bottom);
    }
  }
  // Only a zero second term leaves bottom 0 here, so "5;0" gives 5/1.
  if (bottom == 0) bottom = 1;
  *numerator = static_cast<int32_t>(negative ? -top : top);
  *denominator = static_cast<int32_t>(bottom);
  return text;
}

int32_t parse_integer(const char* text) {
  while (is_blank(*text)) ++text;
  bool negative = false;
  // With no digits the answer is 0; "-99999999999" saturates to -2147483647, not -2^31.
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  while (is_digit(*text)) {
    value = value * 10 + (*text++ - '0');
    if (value > kLargestValue) value = kLargestValue;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

char* write_signed(char* destination, uint32_t value) {
  const auto signed_value = static_cast<int32_t>(value);
  uint32_t rest = value;
  if (signed_value < 0) {
    *destination++ = '-';
    // Unsigned negation gives the magnitude, so 0x80000000 prints as -2147483648 without overflow.
    rest = 0u - value;
  }
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  while (count) *destination++ = digits[--count];
  *destination = '\0';
  return destination;
}

char* write_grouped(char* destination, uint64_t value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  char* at = destination;
  while (count) {
    *at++ = digits[--count];
    // A comma follows whenever the digits still to come are a nonzero multiple of three: 1234567
    // gives "1,234,567".
    if (count && count % 3 == 0) *at++ = ',';
  }
  *at = '\0';
  return destination;
}

char* write_duration(char* destination, uint32_t milliseconds) {
  char* at = destination;
  if (milliseconds < 1000) {
    append_count(at, milliseconds, " millisecond", false);
  } else if (milliseconds < 60000) {
    append_count(at, milliseconds / 1000, " second", false);
  } else if (milliseconds >= 3600000) {
    at = append_count(at, milliseconds / 3600000, " hour", true);
    append_count(at, milliseconds % 3600000 / 60000, " minute", false);
  } else {
    at = append_count(at, milliseconds / 60000, " minute", true);
    append_count(at, milliseconds % 60000 / 1000, " second", false);
  }
  return destination;
}

uint32_t frame_rate_from_code(int32_t code) {
  if (code == 0) return 0;
  int64_t rate;
  // Computed in int64_t so negating INT32_MIN cannot overflow; 33 gives 3030, and 200000 gives 0,
  // raised to 5.
  if (code > 0) rate = 100000 / code;
  else if (code >= -1500) rate = -static_cast<int64_t>(code) * 100;
  else rate = -static_cast<int64_t>(code);
  return static_cast<uint32_t>(rate < 5 ? 5 : rate);
}

}  // namespace vidkit
