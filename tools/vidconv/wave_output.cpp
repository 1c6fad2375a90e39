// Converting into a wave file: the input's sound as the sound reader delivers it (the sound
// group's rate, bits, channels, range and track), written as PCM.
#include <cstdio>
#include <memory>
#include <vector>

#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/conversion.h"
#include "tools/vidconv/output_support.h"
#include "tools/vidconv/wave_file_writer.h"

namespace vidconv {

namespace {

// Lets the sound reader be held in a unique_ptr, so it is closed on every return below, the early
// failures included.
struct SFileCloser {
  void operator()(SFile* file) const { SFileClose(file); }
};

}  // namespace

// Streams the input's sound into a wave file in 64 KB pieces until the reader reports its end,
// returns no bytes, the user cancels or the file would grow past what a wave file describes;
// returns 0 on success and 1 on any failure.
int write_wave_output(const Conversion& conversion) {
  const uint32_t started = QELTimerRead();
  std::unique_ptr<SFile, SFileCloser> sound(open_sound(conversion));
  if (!sound) {
    report_unopened(conversion.input);
    return 1;
  }
  // Checked only once the input's sound has opened, so an unreadable input is reported before any
  // question about the output.
  if (!may_write(conversion, conversion.output)) return 1;
  WaveFileWriter wave;
  if (!wave.create(conversion.output, sound->output_rate, sound->output_bits, sound->output_channels)) {
    end_progress_line();
    std::fprintf(stderr, "Cannot create %s\n", conversion.output.c_str());
    return 1;
  }
  std::vector<uint8_t> piece(65536);
  const char* failure = nullptr;
  while (!sound->at_end) {
    if (cancelled()) {
      failure = "Cancelled";
      break;
    }
    const uint32_t got = SFileGet(sound.get(), piece.data(), static_cast<uint32_t>(piece.size()));
    // A read of zero bytes ends the loop even when the reader has not set at_end, so a stalled
    // reader cannot spin forever.
    if (got == 0) break;
    if (!wave.put(piece.data(), got)) {
      failure = "The sound is too long for a wave file";
      break;
    }
  }
  end_progress_line();
  // The file is finished even after a cancel or an overlong sound, so its length words match the
  // bytes actually written.
  const bool written = wave.finish();
  // A cancel or overlong sound takes precedence over a write failure, which in turn takes
  // precedence over errors reported through the console.
  if (!failure && !written) failure = "Error writing";
  if (!failure && error_reported()) failure = "Errors were reported";
  if (failure) {
    std::fprintf(stderr, "%s: %s is incomplete (%llu bytes of sound written)\n", failure, conversion.output.c_str(),
                 static_cast<unsigned long long>(wave.data_bytes()));
    return 1;
  }
  char size[32];
  CommaNum(size, wave.data_bytes());
  char took[48];
  GetElapsedTime(took, QELTimerRead() - started);
  // The channel count picks the plural: 1 prints "channel", any other count prints "channels".
  std::printf("%s: %s bytes of %u Hz, %u bits, %u channel%s (%s)\n", conversion.output.c_str(), size,
              sound->output_rate, sound->output_bits, sound->output_channels, sound->output_channels == 1 ? "" : "s",
              took);
  return 0;
}

}  // namespace vidconv
