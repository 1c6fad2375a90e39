// The frame reader's sound-only inputs: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_sound_only_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
