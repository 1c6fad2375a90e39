// The frame reader's AVI files: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_avi_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
