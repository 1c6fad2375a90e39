/*
 * Detects processor features once and keeps a restrictable enabled word plus the decoder profile,
 * both as relaxed atomics. An enabled word of 0 means no restriction has been set, so readers fall
 * back to the detected word.
 */
#include "decoder/base/cpu_features.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zerva {
namespace {

uint32_t detect() {
  uint32_t features = kCpuDetected;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    if (d & bit_MMX) features |= kCpuMmx;
    if (d & bit_SSE) features |= kCpuSse;
    if (d & bit_SSE2) features |= kCpuSse2;
    if (c & bit_SSSE3) features |= kCpuSsse3;
    if (c & bit_SSE4_1) features |= kCpuSse41;
    bool os_saves_ymm = false;
    // AVX2 counts only when the system saves both SSE and AVX register state (XCR0 bits 1 and 2)
    // as well as the processor reporting it.
    if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
      unsigned lo, hi;
      __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
      os_saves_ymm = (lo & 6) == 6;
    }
    if (os_saves_ymm && __get_cpuid_max(0, nullptr) >= 7) {
      __cpuid_count(7, 0, a, b, c, d);
      if (b & bit_AVX2) features |= kCpuAvx2;
    }
  }
  if (__get_cpuid(0x80000001, &a, &b, &c, &d) && (d & (1u << 31))) features |= kCpu3DNow;
#endif
  return features;
}

std::atomic<uint32_t> enabled_word{0};
std::atomic<DecoderProfile> profile{DecoderProfile::kPlayer};

}  // namespace

uint32_t detected_cpu_features() {
  static const uint32_t detected = detect();
  return detected;
}

uint32_t enabled_cpu_features() {
  uint32_t enabled = enabled_word.load(std::memory_order_relaxed);
  return enabled ? enabled : detected_cpu_features();
}

uint32_t control_cpu_features(uint32_t enable, uint32_t disable) {
  const uint32_t detected = detected_cpu_features();
  uint32_t old_word = enabled_word.load(std::memory_order_relaxed);
  uint32_t enabled;
  do {
    const uint32_t current = old_word ? old_word : detected;
    // Only detected features can be enabled or disabled, and a bit in both masks ends up disabled.
    // Bit 31 keeps the word nonzero. Disabling kCpuAvx2 on a processor that has it clears only
    // that bit; if another thread changed the word, the weak exchange reloads old_word and this is
    // recomputed.
    enabled = ((current | (enable & detected)) & ~(disable & detected)) | kCpuDetected;
  } while (!enabled_word.compare_exchange_weak(old_word, enabled, std::memory_order_relaxed));
  return enabled;
}

void set_decoder_profile(DecoderProfile chosen) { profile.store(chosen, std::memory_order_relaxed); }

DecoderProfile decoder_profile() { return profile.load(std::memory_order_relaxed); }

}  // namespace zerva
