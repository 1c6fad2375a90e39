// The number rules behind GFileCommandLine's switches, apart from the parsing so that each rule
// can be checked on its own.
#pragma once

#include <cstdint>

namespace vidkit {

// A rate written as a frame time: a fraction n/d whose integer quotient lies below -1500 is a
// time in 10-microsecond units and becomes (|d| x 100000) / |n| frames per second; a quotient from
// -1500 to -1 is milliseconds and becomes (|d| x 1000) / |n|. Anything else (quotient 0 or more,
// or d = 0) is left alone. The result is reduced; one too large for 32 bits keeps its value as
// closely as 32-bit parts allow.
void convert_rate_code(int32_t* numerator, int32_t* denominator);

// A width or height code from the fraction n/d of "/(" or "/)": n x 1000 / d - 1000 when n or d
// is negative (except -1 exactly: keep the aspect), else n / d, 0 when either is 0. Saturates at
// +-(2^31 - 1).
int32_t size_code_from_fraction(int32_t numerator, int32_t denominator);

// GFileOpen's flags from "/Z"n and "/;"m: n from 1000 keeps alpha, 100 to 199 the triangle
// filter, 200 and above the box filter; the palette mode number left over is cut to its low three
// bits. m selects the field mode.
uint32_t open_flags_from_switches(int32_t palette_switch, int32_t field_switch);

}  // namespace vidkit
