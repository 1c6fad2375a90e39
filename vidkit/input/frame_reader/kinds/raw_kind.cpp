// The frame reader's raw frame files: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_raw_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
