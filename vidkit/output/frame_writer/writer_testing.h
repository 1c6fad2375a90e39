// Seams for the frame writer's tests: the frame codecs its AVI outputs compress with.
#pragma once

#include "vidkit/input/avi/frame_codecs.h"

namespace vidkit::frame_writer {

// The codec table of the AVI outputs created from now on; null goes back to the platform's.
void use_frame_codecs_for_testing(const avi::FrameCodecOps* codecs);

}  // namespace vidkit::frame_writer
