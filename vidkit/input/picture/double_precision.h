// The picture chain computes in IEEE double precision. On 32-bit x86 the doubles live in x87
// registers, whose precision follows the control word of the calling process (which may ask for
// 64-bit mantissas); the chain's entry points hold it at 53 bits for their duration so that
// every result equals the one of a 64-bit build.
#pragma once

#include <cstdint>

namespace vidkit::picture {

class DoublePrecisionScope {
 public:
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  DoublePrecisionScope() {
    __asm__ volatile("fnstcw %0" : "=m"(saved_));
    const uint16_t wanted = uint16_t((saved_ & ~0x0300u) | 0x0200u);  // precision control: 53 bits
    if (wanted != saved_) __asm__ volatile("fldcw %0" : : "m"(wanted));
  }
  ~DoublePrecisionScope() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }

 private:
  uint16_t saved_ = 0;
#else
  DoublePrecisionScope() {}
#endif
  DoublePrecisionScope(const DoublePrecisionScope&) = delete;
  DoublePrecisionScope& operator=(const DoublePrecisionScope&) = delete;
};

// The x87 precision control now in force: 0 24 bits, 2 53 bits, 3 64 bits; -1 where doubles are
// not computed in x87 registers.
inline int x87_precision_control() {
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return (word >> 8) & 3;
#else
  return -1;
#endif
}

}  // namespace vidkit::picture
