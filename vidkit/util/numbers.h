// Numbers in and out of text: decimal integers, exact fractions for frame rates, durations,
// grouped digits and frame-rate codes. Parsing accumulates in 64 bits and saturates, so no text
// makes a value wrap.
#pragma once

#include <cstdint>

namespace vidkit {

constexpr int64_t kLargestValue = 2147483647;      // integers saturate at +-(2^31 - 1)
constexpr int64_t kLargestDenominator = 1000000000; // fraction digits beyond are ignored

// Divides both by their greatest common divisor; signs are kept, and nothing happens when either
// is 0.
void reduce_fraction(int32_t* numerator, int32_t* denominator);

// "[-]digits[.digits][;digits[.digits]]" as an exact reduced fraction (never a zero
// denominator); text that does not start with a digit, '.' or '-' gives 0/1. Answers the first
// byte not consumed.
const char* parse_fraction(const char* text, int32_t* numerator, int32_t* denominator);

// Optional leading blanks and sign, then digits up to the first non-digit.
int32_t parse_integer(const char* text);

// Writes the value as a signed 32-bit decimal; answers the terminating NUL.
char* write_signed(char* destination, uint32_t value);

// Decimal with a ',' before every group of three digits from the right; answers destination.
char* write_grouped(char* destination, uint64_t value);

// "1 millisecond", "2 minutes 0 seconds", "1 hour 0 minutes": answers destination (at most 40
// bytes are written).
char* write_duration(char* destination, uint32_t milliseconds);

// Hundredths of a frame per second from a rate code: positive milliseconds per frame, -1 to
// -1500 whole frames per second, below that hundredths already; 0 stays 0, any other code gives
// at least 5.
uint32_t frame_rate_from_code(int32_t code);

}  // namespace vidkit
