// Vector twins of the audio kernels, for x86 processors.
#pragma once

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define ZERVA_AUDIO_X86 1
#else
#define ZERVA_AUDIO_X86 0
#endif

#if ZERVA_AUDIO_X86
namespace zerva {
struct AudioDsp;
const AudioDsp& audio_dsp_sse2();
const AudioDsp& audio_dsp_avx2();
}  // namespace zerva
#endif
