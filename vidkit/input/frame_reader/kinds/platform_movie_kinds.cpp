// The frame reader's DirectShow and QuickTime media: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_directshow_kind(const OpenRequest&) { return {}; }
KindOpen open_quicktime_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
