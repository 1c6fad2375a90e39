// The frame reader's Zerva movies: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_zerva_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
