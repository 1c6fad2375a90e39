// The decoder build's exports. This file sees vidkit.h's declarations only: on 32-bit Windows
// vidkit's QELTimerRead uses the standard calling convention, the decoder's own the C one.
#include "decoder/base/cpu_features.h"
#include "decoder/core/timer_read.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/vidkit.h"

extern "C" uint32_t VIDKIT_API ZervaControlPlatformFeatures(uint32_t enable, uint32_t disable) {
  vidkit::start_decoder_build();
  if (!enable && !disable) return zerva::enabled_cpu_features();
  return zerva::control_cpu_features(enable, disable);
}

#if defined(_WIN32) && defined(__i386__)
// Elsewhere the decoder's QELTimerRead has the exported signature already.
extern "C" uint32_t VIDKIT_API QELTimerRead(void) { return zerva::read_timer(); }
#endif
