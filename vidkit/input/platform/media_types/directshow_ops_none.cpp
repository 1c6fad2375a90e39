// Builds without DirectShow: the kinds open nothing.
#include "vidkit/input/platform/media_types/directshow_ops.h"

namespace vidkit::media {

const DirectShowOps* directshow_ops() { return nullptr; }

}  // namespace vidkit::media
