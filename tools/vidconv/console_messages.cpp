/*
 * Keeps the console state in file-level variables shared by the callback and the free functions:
 * whether progress is drawn, whether a progress line is open and how wide it was, whether errors
 * were seen, and the flag the SIGINT handler sets. start_console_messages must run first, since it
 * decides whether progress is drawn and installs the handler.
 */
#include "tools/vidconv/console_messages.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define vidconv_isatty _isatty
#define vidconv_fileno _fileno
#else
#include <unistd.h>
#define vidconv_isatty isatty
#define vidconv_fileno fileno
#endif

namespace vidconv {

namespace {

volatile std::sig_atomic_t interrupted = 0;
bool progress_shown = false;
bool progress_line_open = false;
size_t progress_width = 0;
bool errors = false;

extern "C" void on_interrupt(int) {
  interrupted = 1;
  // A second Ctrl+C ends the program the usual way.
  std::signal(SIGINT, SIG_DFL);
}

uint32_t VIDKIT_CALLBACK on_message(const char* text, uint32_t severity) {
  if (text == nullptr) text = "";
  // Only the low byte of severity chooses the case.
  switch (severity & 0xFFu) {
    case VIDKIT_PROGRESS:
    case VIDKIT_FIRST_PROGRESS:
      if (progress_shown) {
        const size_t width = std::strlen(text);
        std::fprintf(stderr, "\r%s", text);
        // A shorter text is padded to the previous width: "9%" after "10%" gets one blank, so no
        // character of the longer text is left behind.
        for (size_t pad = width; pad < progress_width; ++pad) std::fputc(' ', stderr);
        std::fflush(stderr);
        progress_width = width;
        progress_line_open = true;
      }
      // After Ctrl+C, progress answers 1 even when it is not drawn; that answer is how the library
      // is told to cancel.
      return interrupted ? 1u : 0u;
    case VIDKIT_DECLINED_OVERWRITE:
      end_progress_line();
      std::fprintf(stderr, "Not overwritten.\n");
      errors = true;
      return 0;
    case VIDKIT_ERROR:
      errors = true;
      [[fallthrough]];
    default:
      end_progress_line();
      std::fprintf(stderr, "%s\n", text);
      std::fflush(stderr);
      return 0;
  }
}

}  // namespace

void start_console_messages(bool show_progress) {
  progress_shown = show_progress && vidconv_isatty(vidconv_fileno(stderr));
  std::signal(SIGINT, on_interrupt);
}

VidkitMessageCallback console_callback() { return on_message; }

bool error_reported() { return errors; }
bool cancelled() { return interrupted != 0; }

void end_progress_line() {
  if (!progress_line_open) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  progress_line_open = false;
  progress_width = 0;
}

}  // namespace vidconv
