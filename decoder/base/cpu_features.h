// The processor feature word: detected once with CPUID and marked with bit 31 so that 0 can mean
// "not detected yet". The video kernels and the pixel converters pick their routines from the
// enabled word, which a caller may restrict.
#pragma once

#include <cstdint>

namespace zerva {

constexpr uint32_t kCpuMmx = 1u << 0;
constexpr uint32_t kCpu3DNow = 1u << 1;
constexpr uint32_t kCpuSse = 1u << 2;
constexpr uint32_t kCpuSse2 = 1u << 3;
// Later instruction sets, for routines beyond SSE2.
constexpr uint32_t kCpuSsse3 = 1u << 4;
constexpr uint32_t kCpuSse41 = 1u << 5;
constexpr uint32_t kCpuAvx2 = 1u << 6;
constexpr uint32_t kCpuDetected = 1u << 31;

// What the processor has, detected on the first call.
uint32_t detected_cpu_features();

// What the routines may use: the detected word until restricted.
uint32_t enabled_cpu_features();

// enabled := (enabled | (enable & detected)) & ~(disable & detected); answers the new word.
uint32_t control_cpu_features(uint32_t enable, uint32_t disable);

// Which deliverable the decoder serves. The library (vidkit) sets its profile once at start-up;
// the player never sets one. In the library profile a frame copy always converts the whole
// rectangle, only the 32-bit converter sets exist, and the vector ones also need MMX enabled.
enum class DecoderProfile : uint8_t { kPlayer, kLibrary };
void set_decoder_profile(DecoderProfile profile);
DecoderProfile decoder_profile();

}  // namespace zerva
