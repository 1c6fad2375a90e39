/*
 * Gathers what every output writer needs before writing. That means testing the output name's
 * suffix, getting permission to replace the file, opening the input's sound with the sound group,
 * and reporting an input that failed to open.
 */
#include "tools/vidconv/output_support.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "tools/vidconv/console_messages.h"

namespace vidconv {

bool has_extension(const std::string& name, const char* extension) {
  const size_t length = std::strlen(extension);
  if (name.size() < length) return false;
  for (size_t at = 0; at < length; ++at) {
    // Only the name's characters are lowered, so the extension must already be lower case:
    // "CLIP.WAV" matches ".wav", but nothing matches ".WAV".
    if (std::tolower(static_cast<unsigned char>(name[name.size() - length + at])) != extension[at]) return false;
  }
  return true;
}

bool may_write(const Conversion& conversion, const std::string& name) {
  if (conversion.switches.overwrite) return true;
  // Ends the progress line so the overwrite question starts on a fresh line.
  end_progress_line();
  if (overwrite(name.c_str(), 0)) return true;
  console_callback()(nullptr, VIDKIT_DECLINED_OVERWRITE);
  return false;
}

SFile* open_sound(const Conversion& conversion) {
  const SoundArguments& a = conversion.sound;
  return SFileOpen(conversion.input.c_str(), a.rate, a.bits, a.channels, a.start, a.end, a.track, a.raw_sound_word,
                   a.raw_offset, 0, console_callback());
}

void report_unopened(const std::string& input) {
  end_progress_line();
  if (!error_reported()) std::fprintf(stderr, "Error opening: %s\n", input.c_str());
}

}  // namespace vidconv
