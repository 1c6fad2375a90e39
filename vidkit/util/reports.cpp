/*
 * Holds the installed error display atomically; show_error calls it when one is set, else does
 * nothing.
 */
#include "vidkit/util/reports.h"

#include <atomic>

namespace vidkit {

namespace {
std::atomic<ShowError> installed{nullptr};
}

ShowError set_error_display(ShowError show) { return installed.exchange(show); }

void show_error(const char* text) {
  if (ShowError show = installed.load()) show(text);
}

}  // namespace vidkit
