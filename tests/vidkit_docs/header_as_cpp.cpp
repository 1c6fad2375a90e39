// The public header compiles as C++ (extern "C", no C-only constructs outside the C-only checks).
#include "vidkit/vidkit.h"

int vidkit_header_as_cpp() {
  KitImage image{};
  return static_cast<int>(sizeof image) + VIDKIT_WARNING + static_cast<int>(GFILE_PALETTE_MODE(1));
}
