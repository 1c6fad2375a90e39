// The program's name and version as it reports them.
#pragma once

namespace player {

constexpr const char kProgramName[] = "ZervaPlay";
constexpr const char kVersionText[] = "1.0";
constexpr const char kBuildDate[] = "2005-06-21";  // "%04i-%02i-%02i", compared as text

}  // namespace player
