// The program's name and version as it reports them.
#pragma once

namespace player {

constexpr const char kProgramName[] = "ZervaPlay";
constexpr const char kVersionText[] = "1.0";
#ifndef ZERVA_BUILD_DATE
#define ZERVA_BUILD_DATE "2005-06-21"
#endif
constexpr const char kBuildDate[] = ZERVA_BUILD_DATE;  // "%04i-%02i-%02i", compared as text

}  // namespace player
