// The frame reader's QuickTime media: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_quicktime_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
