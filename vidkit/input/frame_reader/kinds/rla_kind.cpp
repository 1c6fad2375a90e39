// The frame reader's RLA images: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_rla_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
