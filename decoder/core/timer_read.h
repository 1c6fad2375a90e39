// The millisecond clock under a C++ name, for code that cannot see QELTimerRead's C declaration
// (vidkit exports a QELTimerRead of its own calling convention on 32-bit Windows).
#pragma once

#include <cstdint>

namespace zerva {
uint32_t read_timer();
}
