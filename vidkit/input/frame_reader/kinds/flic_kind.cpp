// The frame reader's FLIC animations: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_flic_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
