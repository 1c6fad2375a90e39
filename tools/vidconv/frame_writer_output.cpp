// Converting into the frame writer's outputs: not built yet.
#include <cstdio>

#include "tools/vidconv/conversion.h"

namespace vidconv {

int convert_with_frame_writer(const Conversion& conversion) {
  std::fprintf(stderr, "vidconv: converting into %s is not available yet\n", conversion.output.c_str());
  return 1;
}

}  // namespace vidconv
