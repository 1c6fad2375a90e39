// A program built from the player's resources that reports how the player would read its line:
// the embedded line (string 16 up to its padding), and the list and loop count parsed from it
// together with this program's own command line.
#include <cstdio>
#include <string>

#include "player/platform_environment.h"

int main() {
  player::PlayerEnvironment environment = player::platform_environment();
  std::string embedded = environment.embedded_line(environment.context);
  std::printf("line: %s\n", embedded.substr(0, embedded.find(player::kEmbeddedLinePad)).c_str());
  std::printf("stored: %zu\n", embedded.size());
  player::ParsedLine parsed = player::parse_player_line(environment);
  if (parsed.show_usage) {
    std::printf("usage\n");
    return 1;
  }
  std::printf("list: %s\n", parsed.list.c_str());
  std::printf("loops: %d\n", parsed.settings.loop_count);
  std::printf("screensaver: %u\n", parsed.screensaver.active ? parsed.screensaver.code : 0u);
  return 0;
}
