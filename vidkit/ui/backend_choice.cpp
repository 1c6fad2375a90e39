/*
 * A backend chosen through use_backend, shared across threads, wins; otherwise the platform
 * default answers.
 */
#include <atomic>

#include "vidkit/ui/ui_backend.h"

namespace vidkit::ui {

namespace {

std::atomic<const Backend*> g_chosen{nullptr};

}  // namespace

const Backend& backend() {
  const Backend* chosen = g_chosen.load();
  if (chosen) return *chosen;
#ifdef _WIN32
  return win32_backend();
#else
  return console_backend();
#endif
}

// nullptr returns to the platform default.
void use_backend(const Backend* chosen) { g_chosen = chosen; }

}  // namespace vidkit::ui
