// The help box's text, shown when the line holds an unknown switch or no movie.
#pragma once

#include <string>

namespace player {

constexpr const char kUsageTitle[] = "Zerva Video Player Help";

std::string usage_text();

}  // namespace player
