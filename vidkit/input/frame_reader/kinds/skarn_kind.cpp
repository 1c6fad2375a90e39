// The frame reader's Skarn movies: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_skarn_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
