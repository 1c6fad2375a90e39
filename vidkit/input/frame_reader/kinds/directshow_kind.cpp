// The frame reader's DirectShow media: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_directshow_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
