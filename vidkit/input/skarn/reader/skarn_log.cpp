/*
 * Keeps the reader's logging switch in one process-wide atomic, read from the profile on the first
 * call of skarn_log_read_setting. Each writer checks the switch and sends its pieces to the
 * debugger output.
 */
#include "vidkit/input/skarn/reader/skarn_log.h"

#include <atomic>
#include <cstdio>

#include "vidkit/input/skarn/reader/skarn_reader.h"
#include "vidkit/platform/debug_output.h"
#include "vidkit/platform/profile.h"

namespace vidkit::skarn {
namespace {

enum Setting : int { kUnread, kOff, kOn };
std::atomic<int> setting{kUnread};

}  // namespace

void skarn_log_read_setting() {
  if (setting.load() != kUnread) return;
  int debug = profile_int("Skarn", "Debug", 0);
  int expected = kUnread;
  // The exchange only succeeds from unread. If skarn_set_logging stored a value after the load
  // above, that value stays and the profile's is dropped.
  setting.compare_exchange_strong(expected, (debug & 0xFF) == 1 ? kOn : kOff);
}

bool skarn_logging() { return setting.load() == kOn; }

void skarn_set_logging(bool on) { setting.store(on ? kOn : kOff); }

void skarn_log_text(const char* text, const char* name) {
  if (!skarn_logging()) return;
  debug_output(text);
  debug_output(name);
  debug_output("\r\n");
}

void skarn_log_number(const char* text, uint64_t number) {
  if (!skarn_logging()) return;
  char digits[24];
  // 24 bytes hold any 64-bit decimal: at most 20 digits and the terminator.
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
  debug_output(text);
  debug_output(digits);
  debug_output("\r\n");
}

void skarn_log_failure(const char* text) {
  if (skarn_logging()) debug_output(text);
}

}  // namespace vidkit::skarn
