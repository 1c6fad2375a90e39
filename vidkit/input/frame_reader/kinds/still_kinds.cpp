// The frame reader's still images through the kit: not read yet.
#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

KindOpen open_bmp_kind(const OpenRequest&) { return {}; }
KindOpen open_pcx_kind(const OpenRequest&) { return {}; }
KindOpen open_tga_kind(const OpenRequest&) { return {}; }
KindOpen open_gif_kind(const OpenRequest&) { return {}; }
KindOpen open_tif_kind(const OpenRequest&) { return {}; }
KindOpen open_jpeg_kind(const OpenRequest&) { return {}; }
KindOpen open_png_kind(const OpenRequest&) { return {}; }

}  // namespace vidkit::frames
