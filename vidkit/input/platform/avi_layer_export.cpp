// QELAVIInit: the AVI layer's start-up for the tools.
#include "vidkit/input/platform/avi_layer_start.h"
#include "vidkit/vidkit.h"

extern "C" void VIDKIT_API QELAVIInit(void) { vidkit::avi::start_avi_layer(); }
