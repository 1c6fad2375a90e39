// On Windows the start-up also starts the platform's AVI file layer, once per process, for the
// tools that call AVIFile themselves. It is never stopped: the tools' streams may live until the
// process ends.
#include <windows.h>
#include <vfw.h>

#include <atomic>
#include <mutex>

#include "vidkit/input/platform/avi_layer_start.h"

namespace vidkit::avi {

namespace {
std::once_flag g_once;
std::atomic<bool> g_started{false};
}  // namespace

void start_avi_layer() {
  std::call_once(g_once, [] {
    AVIFileInit();
    g_started.store(true);
  });
}

bool avi_layer_started() { return g_started.load(); }

}  // namespace vidkit::avi
