// The running program's own environment: its string resource 16, its command line, its profile
// and its file name (Windows only).
#pragma once

#include "player/command_line.h"

namespace player {

PlayerEnvironment platform_environment();

}  // namespace player
