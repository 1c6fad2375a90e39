// The frame reader's movies appended to a player program: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_appended_movie_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
