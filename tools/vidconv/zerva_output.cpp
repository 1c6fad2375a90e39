// Converting into Zerva movies: not built yet.
#include <cstdio>

#include "tools/vidconv/conversion.h"

namespace vidconv {

int write_zerva_output(const Conversion& conversion) {
  std::fprintf(stderr, "vidconv: converting into %s is not available yet\n", conversion.output.c_str());
  return 1;
}

}  // namespace vidconv
