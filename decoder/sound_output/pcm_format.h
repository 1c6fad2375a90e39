// The wave format both sound outputs open their devices with.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

namespace zerva {

inline WAVEFORMATEX pcm_format(uint32_t rate, uint32_t bits, uint32_t channels) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return format;
}

}  // namespace zerva
