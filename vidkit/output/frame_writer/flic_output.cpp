// FLIC output through the FLIC writer (QELOFlic...).
//
// GAP: the FLIC writer is not in this build yet. Until it is, ".FLC" outputs fail at creation
// with the FLIC creation error.
#include "vidkit/output/frame_writer/writer_state.h"

namespace vidkit::frame_writer {

struct FlicOutput {};

void FlicOutputDeleter::operator()(FlicOutput* output) const { delete output; }

bool create_flic(Writer& writer) {
  writer.report(kErrorCreatingFlic, VIDKIT_ERROR);
  return false;
}

}  // namespace vidkit::frame_writer
