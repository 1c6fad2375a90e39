// Natively the layer is ours alone: starting it only marks it started.
#include <atomic>

#include "vidkit/input/platform/avi_layer_start.h"

namespace vidkit::avi {

namespace {
std::atomic<bool> g_started{false};
}  // namespace

void start_avi_layer() { g_started.store(true); }

bool avi_layer_started() { return g_started.load(); }

}  // namespace vidkit::avi
