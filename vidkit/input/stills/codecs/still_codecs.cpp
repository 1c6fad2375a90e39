/*
 * Holds a codec table that can be swapped atomically; still_codecs returns it when one is set,
 * otherwise the platform's table.
 */
#include "vidkit/input/stills/codecs/still_codecs.h"

#include <atomic>

namespace vidkit::stills {

namespace {

std::atomic<const StillCodecOps*> g_chosen{nullptr};

}  // namespace

const StillCodecOps& still_codecs() {
  const StillCodecOps* chosen = g_chosen.load();
  return chosen ? *chosen : platform_still_codecs();
}

void use_still_codecs(const StillCodecOps* chosen) { g_chosen = chosen; }

}  // namespace vidkit::stills
