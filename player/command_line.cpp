/*
 * Decides whether the program runs as a screensaver and builds the player's line from up to three
 * sources: the embedded resource string, the process arguments and, when the line carries the !
 * flag, the remembered settings. parse_player_line reads every source through the
 * PlayerEnvironment table. screensaver_mode runs first because an active screensaver keeps the
 * given command line out of the line. A line longer than 1023 characters, either before or after
 * the remembered settings are appended, asks for usage. Whatever the switches leave behind becomes
 * the movie list.
 */
#include "player/command_line.h"

#include <algorithm>

namespace player {

namespace {

// Lowers only ASCII A to Z in the last four characters before comparing, so "SAVER.SCR" matches. A
// name shorter than four characters never matches.
bool ends_with_screensaver_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return tail == ".scr";
}

}  // namespace

ScreensaverMode screensaver_mode(const std::string& program_file_name, const std::string& command_line) {
  ScreensaverMode mode;
  if (!ends_with_screensaver_extension(program_file_name)) return mode;
  mode.active = true;
  mode.code = kScreensaverRun;
  // The first "/" or "-" anywhere in the line marks the switch. A line with neither, or one that
  // ends right after it, keeps the run code 1.
  size_t at = command_line.find_first_of("/-");
  if (at == std::string::npos || at + 1 >= command_line.size()) return mode;
  switch (command_line[at + 1]) {
    case 'C': case 'c': mode.code = kScreensaverConfigure; break;
    case 'S': case 's': mode.code = kScreensaverFullScreen; break;
    case 'P': case 'p': {
      // The code is parsed from the first digit after the letter, so for "/p 1234" it is read from
      // "1234". With no digit the code is 0.
      size_t digits = command_line.find_first_of("0123456789", at + 2);
      mode.code = digits == std::string::npos ? 0 : parse_decimal(command_line.c_str() + digits, nullptr);
      break;
    }
    default: break;
  }
  return mode;
}

ParsedLine parse_player_line(const PlayerEnvironment& environment) {
  ParsedLine parsed;
  parsed.screensaver = screensaver_mode(environment.program_file_name(environment.context),
                                        environment.command_line(environment.context));

  std::string line = environment.embedded_line(environment.context);
  // find returns npos when there is no pad, so min falls back to the 511-character capacity.
  line = line.substr(0, std::min(line.find(kEmbeddedLinePad), kEmbeddedLineCapacity));
  // No separator: the embedded line decides where the given command line joins it.
  if (!parsed.screensaver.active) line += environment.command_line(environment.context);
  if (line.size() > kLineCapacity) {
    parsed.show_usage = true;
    return parsed;
  }

  apply_cancellations(&line);
  if (take_flag(&line, '!')) {
    std::string remembered = environment.remembered_settings(environment.context);
    line += ' ';
    line += remembered.substr(0, kRememberedCapacity);
    if (line.size() > kLineCapacity) {
      parsed.show_usage = true;
      return parsed;
    }
  }

  PlayerSettings& settings = parsed.settings;
  environment.screen_size(environment.context, &settings.screen_width, &settings.screen_height);
  take_switches(&line, parsed.screensaver.active, &settings);

  trim(&line);
  // An empty list means there is no movie, and a "/" that is still left is a switch that
  // take_switches did not take; both show the usage text.
  parsed.show_usage = line.empty() || line.find('/') != std::string::npos;
  parsed.list = line;
  return parsed;
}

}  // namespace player
