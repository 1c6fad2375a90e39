// vidconv dump: what the frame reader delivers, frame by frame, as files to compare from outside.
#pragma once

#include <string>
#include <vector>

namespace vidconv {

// The arguments after "dump". Answers the exit code: 0 done, 1 failure, 2 usage error.
int run_dump(const std::vector<std::string>& arguments);

}  // namespace vidconv
