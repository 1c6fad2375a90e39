// The displayed size of a movie from the /W and /H requests: how far the surface stretches, or
// which doubling mode the decoder can use instead.
#pragma once

#include <cstdint>

#include "player/player_settings.h"

namespace player {

struct DisplaySize {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t stretch_flags = 0;  // surface flags of the stretch classes
  uint32_t doubling_mode = 0;  // 0, or the scaling mode to ask of the decoder instead of stretching
  bool operator==(const DisplaySize&) const = default;
};

// movie_width and movie_height are the movie's reported size. A movie shown with a scaling mode
// already (its own or one asked for) is never switched to a doubling mode.
DisplaySize display_size(int32_t movie_width, int32_t movie_height, bool movie_has_scaling_mode,
                         Fraction width_request, Fraction height_request, int32_t screen_width,
                         int32_t screen_height);

// The size for a movie of the list with the settings' requests; when /W or /H was given the
// computed size replaces both requests, so the later movies of a list keep the first one's size.
DisplaySize size_movie(int32_t movie_width, int32_t movie_height, bool movie_has_scaling_mode,
                       PlayerSettings* settings);

}  // namespace player
