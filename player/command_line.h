// Assembling the player's line from its three sources and parsing it into settings and a list of
// movies. The platform reads come in through a table of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/player_settings.h"

namespace player {

constexpr size_t kLineCapacity = 1023;        // characters of the line, terminator excluded
constexpr size_t kEmbeddedLineCapacity = 511; // characters read from string resource 16
constexpr size_t kRememberedCapacity = 256;   // characters of the remembered settings
constexpr char kEmbeddedLinePad = '~';        // string 16 is padded so it can be rewritten in place
constexpr int kEmbeddedLineId = 16;

// What the player reads from its platform at start-up.
struct PlayerEnvironment {
  void* context;
  // String resource 16 of the program as stored, padding included.
  std::string (*embedded_line)(void* context);
  // The arguments the process was started with: the command line after the program name.
  std::string (*command_line)(void* context);
  // The profile string "QEL Video Tools" / ZervaQuickPlay, empty when absent. Read only for /!.
  std::string (*remembered_settings)(void* context);
  // The program's own file name.
  std::string (*program_file_name)(void* context);
  // The display's size in pixels.
  void (*screen_size)(void* context, int32_t* width, int32_t* height);
};

// How the program was started as a screensaver (a program named *.scr, any case): the code is
// 1 run, 2 full screen, 3 configure, 0 nothing, or a preview's parent window (above 3).
struct ScreensaverMode {
  bool active = false;
  uint32_t code = 0;
};
constexpr uint32_t kScreensaverRun = 1;
constexpr uint32_t kScreensaverFullScreen = 2;
constexpr uint32_t kScreensaverConfigure = 3;

ScreensaverMode screensaver_mode(const std::string& program_file_name, const std::string& command_line);

struct ParsedLine {
  bool show_usage = false;  // unknown switch, no movie or a line too long: usage text, exit code 1
  ScreensaverMode screensaver{};
  PlayerSettings settings{};
  std::string list;         // the movies, trimmed
};

ParsedLine parse_player_line(const PlayerEnvironment& environment);

}  // namespace player
