// The player's line from any embedded line, command line and remembered settings: assembling,
// switches, the screensaver's start-up code, walking the list and sizing its movies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "player/command_line.h"
#include "player/display_size.h"
#include "player/movie_list.h"
#include "player/screensaver.h"

namespace {

struct Sources {
  std::string parts[3];
  bool screensaver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the program's kind; NULs separate the three texts.
  Sources sources{};
  sources.screensaver = data[0] & 1;
  int part = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part < 2) ++part;
    else if (data[i] != 0) sources.parts[part] += static_cast<char>(data[i]);
  }
  player::PlayerEnvironment environment{
      &sources,
      [](void* c) { return static_cast<Sources*>(c)->parts[0]; },
      [](void* c) { return static_cast<Sources*>(c)->parts[1]; },
      [](void* c) { return static_cast<Sources*>(c)->parts[2]; },
      [](void* c) { return std::string(static_cast<Sources*>(c)->screensaver ? "saver.scr" : "zervaplay.exe"); },
      [](void*, int32_t* w, int32_t* h) {
        *w = 1024;
        *h = 768;
      }};
  player::ParsedLine parsed = player::parse_player_line(environment);
  // A preview sizes its movies to the parent's client area.
  player::adjust_for_screensaver(parsed.screensaver, 152, 112, &parsed.settings);

  player::MovieList movies(parsed.list, parsed.settings.loop_count);
  player::MovieItem item;
  for (int n = 0; n < 64 && movies.next(&item); ++n) {
    int32_t width = static_cast<int32_t>(item.offset % 5000), height = static_cast<int32_t>(item.name.size() * 7);
    player::size_movie(width, height, n & 1, &parsed.settings);
  }
  return 0;
}
