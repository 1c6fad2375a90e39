// viewimage where there is no GDI: nothing to draw into.
#include "vidkit/vidkit.h"

int32_t VIDKIT_API viewimage(VidkitDeviceContext, int32_t, int32_t, int32_t, int32_t, const KitImage*) {
  return KIT_UNSUPPORTED;
}
